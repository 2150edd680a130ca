// The plugin's records and answers as a host reads them: information,
// capabilities, the parameter table, and what it says to codes and calls it
// should refuse.
#include <cmath>
#include <cstring>
#include <set>

#include "CheckHost.h"

namespace validate {

namespace {

using ffgl::MixedPtr;
using ffgl::MixedU32;

// True when no byte is an ASCII control character. An empty text therefore passes, and callers
// that need one must test the length themselves. The cast matters where char is signed: the UTF-8
// bytes of an accented letter would be negative, fall below 0x20 and be refused.
bool Printable(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return false;
    return true;
}

// The plugin's description as one string, so that two readings taken at different moments can be
// compared with a plain !=.
std::string Metadata(CheckHost& s) { return hostcore::DescribePlugin(s.host); }

Outcome BeforeInitialise(CheckHost& s) {
    // The first calls of this process: a host reads the record before it
    // initialises anything.
    if (!s.host.Info()) return Fail("GET_INFO before initialise returned null");
    // This snapshot has to come ahead of INITIALISE_V2. Taken later, the comparison below would
    // set two initialised readings against each other and prove nothing.
    const std::string before = Metadata(s);
    const uint32_t r = s.host.CallU32(ffgl::kInitialiseV2, 0);
    if (r != ffgl::kSuccess) return Fail("INITIALISE_V2 answered " + std::to_string(r));
    if (Metadata(s) != before) return Fail("the parameter table read before initialise differs from the one after");
    return Pass();
}

Outcome Info(CheckHost& s) {
    const PluginInfoStruct* info = s.host.Info();
    if (!info) return Fail("GET_INFO returned null");
    // The major number must be exactly 2 and the minor at least 1: 2.1 and 2.3 pass, 2.0 and 3.1
    // fail.
    if (info->APIMajorVersion != 2 || info->APIMinorVersion < 1)
        return Fail("API version " + std::to_string(info->APIMajorVersion) + "." +
                    std::to_string(info->APIMinorVersion) + ", not 2.1 or later");
    // The ID is an array of 4 characters and the name one of 16, with no terminator when full, so
    // strnlen must bound the reading. An ID that uses all four characters gives 4 here and passes.
    const size_t idLength = strnlen(info->PluginUniqueID, 4);
    if (idLength == 0 || !Printable(info->PluginUniqueID, idLength)) return Fail("the unique ID is empty or not printable");
    const size_t nameLength = strnlen(info->PluginName, 16);
    if (nameLength == 0 || !Printable(info->PluginName, nameLength)) return Fail("the name is empty or not printable");
    if (info->PluginType > ffgl::kMixer) return Fail("plugin type " + std::to_string(info->PluginType) + " is unknown");
    return Pass();
}

Outcome ExtendedInfo(CheckHost& s) {
    const PluginExtendedInfoStruct* ext = s.host.ExtendedInfo();
    if (!ext) return Fail("GET_EXTENDED_INFO returned null");
    // Either text may be null, which counts as not given. Only a text that exists is held to the
    // rules below.
    for (const char* text : {ext->Description, ext->About}) {
        if (!text) continue;
        // The limit ends the scan of a text that has no terminator. strnlen returns 4096 only if
        // it met no zero in that many bytes, so 4095 characters and their terminator are the
        // longest text that passes.
        const size_t n = strnlen(text, 4096);
        if (n == 4096) return Fail("the description or about text is not terminated within 4096 bytes");
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Unlike a name, these texts may run over several lines, so newline, tab and carriage
            // return are let through.
            if (c < 0x20 && c != '\n' && c != '\t' && c != '\r')
                return Fail("the description or about text holds control character " + std::to_string(c));
        }
    }
    // A size of 0 passes with any pointer. What fails is a block that announces bytes but has no
    // address, which a host would read through null.
    if (ext->FreeFrameExtendedDataSize != 0 && !ext->FreeFrameExtendedDataBlock)
        return Fail("extra data of " + std::to_string(ext->FreeFrameExtendedDataSize) + " bytes at a null pointer");
    return Pass();
}

Outcome Capabilities(CheckHost& s) {
    const PluginInfoStruct* info = s.host.Info();
    if (!info) return Fail("GET_INFO returned null");
    const uint32_t lo = s.host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames);
    const uint32_t hi = s.host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames);
    if (lo == ffgl::kFail || hi == ffgl::kFail || lo > hi || hi > 16)
        return Fail("input frames min " + std::to_string(lo) + ", max " + std::to_string(hi));
    // An effect must ask for at least 1 input and a mixer for at least 2, while any other type
    // must have a minimum of 0. A mixer with minimum 1 therefore fails, and an effect with minimum
    // 2 passes.
    const uint32_t needed = info->PluginType == ffgl::kEffect ? 1 : info->PluginType == ffgl::kMixer ? 2 : 0;
    if ((needed == 0 && lo != 0) || (needed > 0 && lo < needed))
        return Fail("a plugin of type " + std::to_string(info->PluginType) + " asks for at least " + std::to_string(lo) +
                    " inputs");
    const uint32_t time = s.host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapSetTime);
    if (time != ffgl::kTrue && time != ffgl::kFalse) return Fail("SET_TIME capability answered " + std::to_string(time));
    // Just TRUE is wrong for these numbers, since it claims a support that has no meaning. FALSE
    // and FAIL both pass.
    for (uint32_t cap : {0u, 1u, 2u, 3u, 4u, 15u, 9999u, 0xFFFFFFFFu}) {
        const uint32_t r = s.host.CallU32(ffgl::kGetPluginCaps, cap);
        if (r == ffgl::kTrue) return Fail("capability " + std::to_string(cap) + " (retired or unknown) answered TRUE");
    }
    return Pass();
}

Outcome ParameterIndex(CheckHost& s) {
    const uint32_t n = s.host.CallU32(ffgl::kGetNumParameters, 0);
    if (n == ffgl::kFail || n > 1024) return Fail("GET_NUM_PARAMETERS answered " + std::to_string(n));
    // Valid indices run from 0 to n - 1, so n is the first one past the end: with 3 parameters the
    // probes are 3, 4 and the two large values. The last value would be -1 to a plugin that
    // compares indices as signed numbers, and so slip under an upper bound. The limit of 1024
    // above also keeps n + 1 from wrapping round to 0.
    for (uint32_t index : {n, n + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string which = "unknown parameter " + std::to_string(index);
        // A name is answered as a pointer, so its refusal is null, while the codes below answer a
        // number and refuse with FAIL.
        if (s.host.Call(ffgl::kGetParameterName, MixedU32(index)).PointerValue != nullptr)
            return Fail(which + ": GET_PARAMETER_NAME is not null");
        if (s.host.CallU32(ffgl::kGetParameterType, index) != ffgl::kFail)
            return Fail(which + ": GET_PARAMETER_TYPE is not FAIL");
        if (s.host.CallU32(ffgl::kGetParameterDefault, index) != ffgl::kFail)
            return Fail(which + ": GET_PARAMETER_DEFAULT is not FAIL");
        if (s.host.CallU32(ffgl::kGetNumParameterElements, index) != ffgl::kFail)
            return Fail(which + ": GET_NUM_PARAMETER_ELEMENTS is not FAIL");
        GetRangeStruct range{index, {0.0f, 0.0f}};
        s.host.CallPtr(ffgl::kGetRange, &range);  // SUCCESS with {0,1} or FAIL: both are heard
    }
    return Pass();
}

Outcome ParameterNames(CheckHost& s) {
    const uint32_t n = s.host.NumParameters();
    std::set<std::string> seen;
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = static_cast<const char*>(s.host.Call(ffgl::kGetParameterName, MixedU32(i)).PointerValue);
        if (!name) return Fail("parameter " + std::to_string(i) + " has no name");
        // The name is an array of 16 characters, terminated only when
        // shorter: nothing past it is the plugin's to give.
        const size_t length = strnlen(name, 16);
        // Built with an explicit length, because a name of the full 16 characters has no
        // terminator to stop at.
        const std::string text(name, length);
        if (length == 0) return Fail("parameter " + std::to_string(i) + " has an empty name");
        if (!Printable(name, length)) return Fail("parameter " + std::to_string(i) + " has control characters in its name");
        // insert reports false when the text is already in the set. As names are cut at 16
        // characters, two that differ only after that count as the same.
        if (!seen.insert(text).second)
            return Fail("parameters share the name \"" + text + "\" (hosts key saved settings by name)");
    }
    return Pass();
}

// The known types form separate blocks with gaps between them, so one upper limit would not do. A
// type added to the API has to be added here too, or ParameterTypes refuses plugins that use it.
bool KnownType(uint32_t t) {
    return t <= ffgl::kTypeYPos || (t >= ffgl::kTypeStandard && t <= ffgl::kTypeFile) || t == ffgl::kTypeText ||
           (t >= ffgl::kTypeHue && t <= ffgl::kTypeAlpha);
}

Outcome ParameterTypes(CheckHost& s) {
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        if (!KnownType(p.type)) return Fail("parameter " + Describe(p) + " has unknown type " + std::to_string(p.type));
        const uint32_t usage = s.host.CallU32(ffgl::kGetParameterUsage, p.index);
        // FAIL is accepted as well as 0 and 1: a plugin does not have to answer the usage code.
        if (usage != 0 && usage != 1 && usage != ffgl::kFail)
            return Fail("parameter " + Describe(p) + " has usage " + std::to_string(usage));
    }
    return Pass();
}

Outcome ParameterRanges(CheckHost& s) {
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        // An option is left out because its legal values are its listed elements, which
        // ParameterOptions checks.
        if (!TakesFloat(p) || p.type == ffgl::kTypeOption) continue;
        // The record starts as 0 .. 0, so a plugin that answers SUCCESS without filling it in is
        // caught by the min < max test below.
        GetRangeStruct range{p.index, {0.0f, 0.0f}};
        if (s.host.CallPtr(ffgl::kGetRange, &range) != ffgl::kSuccess) {
            // Hosts take a failed GET_RANGE as 0..1; an integer has a range of its own.
            if (p.type != ffgl::kTypeInteger) continue;
            return Fail("integer parameter " + Describe(p) + ": GET_RANGE failed, and an integer has no assumed range");
        }
        // The minimum must lie strictly below the maximum: -1 .. 1 passes, while 0 .. 0 and 1 .. 0
        // fail.
        if (!std::isfinite(range.range.min) || !std::isfinite(range.range.max) || !(range.range.min < range.range.max))
            return Fail("parameter " + Describe(p) + " has range " + Number(range.range.min) + " .. " +
                        Number(range.range.max));
    }
    return Pass();
}

Outcome ParameterDefaults(CheckHost& s) {
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        if (!TakesFloat(p)) continue;
        const float d = p.defaultValue;
        const std::string who = "parameter " + Describe(p) + ": default " + Number(d);
        // This test has to come first. Comparisons with NaN are false, so the range test `d < min
        // || d > max` further down would let a NaN through.
        if (!std::isfinite(d)) return Fail(who + " is not finite");
        if (p.type == ffgl::kTypeOption) {
            bool listed = false;
            // The match is exact, with no tolerance. With option values 0, 1 and 2, a default of 1
            // is found and one of 1.5 is not.
            for (float v : p.elementValues) listed = listed || v == d;
            if (!listed) return Fail(who + " is not one of its option values");
            continue;
        }
        if (p.type == ffgl::kTypeBoolean || p.type == ffgl::kTypeEvent) {
            if (d != 0.0f && d != 1.0f) return Fail(who + " is neither 0 nor 1");
            continue;
        }
        // Both ends belong to the range, so a default equal to the minimum or the maximum passes.
        if (d < p.range.min || d > p.range.max)
            return Fail(who + " outside its range " + Number(p.range.min) + " .. " + Number(p.range.max));
        // For an integer in 0 .. 10, a default of 3 passes and 2.5 fails, because its floor is 2.
        if (p.type == ffgl::kTypeInteger && d != std::floor(d)) return Fail(who + " is not a whole number");
    }
    return Pass();
}

Outcome ParameterOptions(CheckHost& s) {
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        if (p.type != ffgl::kTypeOption) continue;
        const uint32_t n = s.host.CallU32(ffgl::kGetNumParameterElements, p.index);
        if (n == 0 || n == ffgl::kFail || n > 4096)
            return Fail("option parameter " + Describe(p) + " has " + std::to_string(n) + " elements");
        for (size_t e = 0; e < p.elementNames.size(); ++e) {
            if (p.elementNames[e].empty())
                return Fail("option parameter " + Describe(p) + ": element " + std::to_string(e) + " has no label");
            if (!std::isfinite(p.elementValues[e]))
                return Fail("option parameter " + Describe(p) + ": element " + std::to_string(e) + " has a value that is not finite");
            // Values must rise strictly, so 0, 1, 1 fails at element 2. The e > 0 guard keeps e -
            // 1, an unsigned subtraction, from wrapping at the first element.
            if (e > 0 && !(p.elementValues[e] > p.elementValues[e - 1]))
                return Fail("option parameter " + Describe(p) + ": values not in increasing order at element " +
                            std::to_string(e) + " (" + Number(p.elementValues[e - 1]) + ", " +
                            Number(p.elementValues[e]) + ")");
        }
        // Elements are numbered from 0 to n - 1, which makes n the first index past the end. Its
        // label must come back as null and its value as FAIL.
        ParamElementIndexStruct past{p.index, n};
        if (s.host.Call(ffgl::kGetParameterElementName, MixedPtr(&past)).PointerValue != nullptr)
            return Fail("option parameter " + Describe(p) + ": a name for element " + std::to_string(n) + " past the end");
        if (s.host.CallPtr(ffgl::kGetParameterElementValue, &past) != ffgl::kFail)
            return Fail("option parameter " + Describe(p) + ": a value for element " + std::to_string(n) + " past the end");
    }
    return Pass();
}

// Code 50 or 51 into a small buffer: nothing may land past maxToWrite.
Outcome StringIntoSmallBuffer(CheckHost& s, uint32_t code, void* instance, const hostcore::ParameterInfo& p) {
    const char* what = code == ffgl::kGetParamDisplayName ? "GET_PARAM_DISPLAY_NAME" : "GET_PARAM_GROUP";
    char buffer[64];
    // The whole buffer gets a known pattern, but the request offers only its first 3 bytes. The
    // other 61 are there to catch an overrun: a changed byte among them shows that the plugin
    // wrote too far.
    std::memset(buffer, 0x5A, sizeof buffer);
    std::memset(buffer, 0, 3);
    GetStringStruct request{p.index, {buffer, 3}};
    const uint32_t r = s.host.CallPtr(code, &request, instance);
    if (r != ffgl::kSuccess) return Fail(std::string(what) + " failed for parameter " + Describe(p));
    // Bytes 0 to 2 may hold anything. For a name such as "Speed", even a terminator written at
    // index 3 is one byte too many and fails.
    for (size_t i = 3; i < sizeof buffer; ++i)
        if (buffer[i] != 0x5A)
            return Fail(std::string(what) + " for parameter " + Describe(p) + " wrote past maxToWrite 3 (byte " +
                        std::to_string(i) + ")");
    // The buffer pointer is still a real one, so the size of 0 is the reason to refuse.
    GetStringStruct none{p.index, {buffer, 0}};
    if (s.host.CallPtr(code, &none, instance) != ffgl::kFail)
        return Fail(std::string(what) + " with maxToWrite 0 did not fail");
    if (s.host.CallPtr(code, nullptr, instance) != ffgl::kFail) return Fail(std::string(what) + " with a null record did not fail");
    return Pass();
}

// Whether GET_PARAM_GROUP answers for `p` with a buffer of room.
bool GroupAnswered(CheckHost& s, const hostcore::ParameterInfo& p) {
    char buffer[64] = {0};
    GetStringStruct request{p.index, {buffer, sizeof buffer - 1}};
    // The group is asked for without an instance. That is why its code is absent from the list in
    // NullInstance and appears in NullRecords instead.
    return s.host.CallPtr(ffgl::kGetParamGroup, &request, nullptr) == ffgl::kSuccess;
}

// Opens a small instance because the display name is asked of an instance, then puts each
// parameter through both string codes. The first failure ends the loop and is the outcome; with no
// parameters at all, the outcome keeps its initial value.
Outcome DisplayNames(CheckHost& s) {
    std::string error;
    hostcore::Instance hosted;
    if (!s.Open(hosted, 64, 64, &error)) return Fail(error + " at 64x64");
    void* instance = hosted.Id();
    Outcome outcome;
    // The group code came with API 2.2 and the display name with 2.3: a
    // plugin of an earlier API may fail them, and hosts then use the name.
    const bool groupOptional = s.ApiVersion() < 202;
    // 202 stands for API 2.2 and 203 for 2.3. A 2.1 plugin may fail both codes, a 2.2 plugin must
    // answer the group but may fail the display name, and from 2.3 on both are required.
    const bool displayOptional = s.ApiVersion() < 203;
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        char buffer[256] = {0};
        // One byte is held back from the plugin. It stays zero, so strlen below finds an end even
        // when all 255 offered bytes are filled.
        GetStringStruct request{p.index, {buffer, sizeof buffer - 1}};
        // Where the group is required, this is true without asking, so that StringIntoSmallBuffer
        // reports a failure. An older plugin is asked first, and a group it does not answer is
        // simply not tested.
        const bool groupAnswered = !groupOptional || GroupAnswered(s, p);
        if (s.host.CallPtr(ffgl::kGetParamDisplayName, &request, instance) != ffgl::kSuccess) {
            if (displayOptional) {
                // Without a display name the group is still tested. If that is skipped too,
                // `outcome` keeps the result of the parameter before, which must have passed or
                // the loop would have ended.
                if (groupAnswered) outcome = StringIntoSmallBuffer(s, ffgl::kGetParamGroup, nullptr, p);
                if (!outcome.passed) break;
                continue;
            }
            outcome = Fail("GET_PARAM_DISPLAY_NAME failed for parameter " + Describe(p));
            break;
        }
        if (!Printable(buffer, strlen(buffer))) {
            outcome = Fail("the display name of parameter " + Describe(p) + " has control characters");
            break;
        }
        outcome = StringIntoSmallBuffer(s, ffgl::kGetParamDisplayName, instance, p);
        if (!outcome.passed) break;
        if (groupAnswered) outcome = StringIntoSmallBuffer(s, ffgl::kGetParamGroup, nullptr, p);
        if (!outcome.passed) break;
    }
    return outcome;
}

std::string Hex(uint32_t v) {
    // The longest result is "0xFFFFFFFF", 10 characters and a terminator, so 16 bytes are enough.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

Outcome UnknownCodes(CheckHost& s) {
    // 52 and 53 directly follow the two string codes, 50 and 51. A number that gains a meaning in
    // the API has to leave this list, or a plugin that rightly answers it would fail.
    const uint32_t codes[] = {24, 25, 26, 27, 28, 29, 30, 52, 53, 60, 64, 100, 255, 1000, 0x10000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    for (uint32_t code : codes) {
        const uint32_t r = s.host.CallU32(code, 0);
        if (r != ffgl::kFail) return Fail("unknown code " + Hex(code) + " answered " + Hex(r) + ", not FAIL");
    }
    return Pass();
}

Outcome RetiredCodes(CheckHost& s) {
    // Any answer other than FAIL is wrong here, SUCCESS included.
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u}) {
        const uint32_t r = s.host.CallU32(code, 0);
        if (r != ffgl::kFail) return Fail("retired code " + std::to_string(code) + " answered " + Hex(r) + ", not FAIL");
    }
    return Pass();
}

// The records are complete so that the missing instance is the one reason to refuse. A plugin that
// uses the instance before testing it would crash here rather than answer.
Outcome NullInstance(CheckHost& s) {
    // Every code that needs an instance, with a well-formed record but none.
    SetParameterStruct set{0, MixedU32(0)};
    double seconds = 1.0;
    FFGLViewportStruct viewport{0, 0, 64, 64};
    FFGLTextureStruct texture{64, 64, 64, 64, 0};
    FFGLTextureStruct* textures[1] = {&texture};
    ProcessOpenGLStruct frame{1, textures, 0};
    SetParameterElementValueStruct element{0, 0, MixedU32(0)};
    SetBeatinfoStruct beat{120.0f, 0.0f};
    SetHostinfoStruct hostInfo{"kyrhost", "1"};
    ParamEventStruct events[4] = {};
    GetParamEventsStruct eventRequest{4, events};
    char buffer[32] = {0};
    GetStringStruct name{0, {buffer, sizeof buffer - 1}};
    // Each row pairs a code with the kind of input it takes, a number or a pointer to a record.
    // The pointers lead to the locals above, which must stay alive until the loop below has run.
    const struct {
        uint32_t code;
        FFMixed input;
    } calls[] = {
        {ffgl::kGetParameterDisplay, MixedU32(0)},  {ffgl::kSetParameter, MixedPtr(&set)},
        {ffgl::kGetParameter, MixedU32(0)},         {ffgl::kGetInputStatus, MixedU32(0)},
        {ffgl::kProcessOpenGL, MixedPtr(&frame)},   {ffgl::kDeinstantiateGL, MixedU32(0)},
        {ffgl::kSetTime, MixedPtr(&seconds)},       {ffgl::kConnect, MixedU32(0)},
        {ffgl::kDisconnect, MixedU32(0)},           {ffgl::kResize, MixedPtr(&viewport)},
        {ffgl::kSetParameterElementValue, MixedPtr(&element)}, {ffgl::kSetBeatInfo, MixedPtr(&beat)},
        {ffgl::kSetHostInfo, MixedPtr(&hostInfo)},  {ffgl::kSetSampleRate, MixedU32(48000)},
        {ffgl::kGetParameterEvents, MixedPtr(&eventRequest)}, {ffgl::kEnablePluginCap, MixedU32(16)},
        {ffgl::kGetParamDisplayName, MixedPtr(&name)},
    };
    for (const auto& c : calls) {
        const uint32_t r = s.host.Call(c.code, c.input, nullptr).UIntValue;
        if (r != ffgl::kFail) return Fail("code " + std::to_string(c.code) + " without an instance answered " + Hex(r) + ", not FAIL");
    }
    return Pass();
}

Outcome NullRecords(CheckHost& s) {
    for (uint32_t code : {ffgl::kGetParameterElementName, ffgl::kGetParameterElementValue, ffgl::kGetRange,
                          ffgl::kGetThumbnail, ffgl::kGetFileParameterExtension, ffgl::kGetSeparatorElementIndex,
                          ffgl::kGetParamGroup}) {
        const FFMixed r = s.host.Call(code, MixedPtr(nullptr));
        // These two codes answer with a pointer, so null is their refusal. The others answer with
        // a number and must give FAIL.
        const bool nullName = code == ffgl::kGetParameterElementName || code == ffgl::kGetFileParameterExtension;
        if (nullName ? r.PointerValue != nullptr : r.UIntValue != ffgl::kFail)
            return Fail("code " + std::to_string(code) + " with a null record answered " + Hex(r.UIntValue) +
                        (nullName ? ", not null" : ", not FAIL"));
    }
    return Pass();
}

Outcome AfterDeinitialise(CheckHost& s) {
    const std::string before = Metadata(s);
    // DEINITIALISE is sent twice in a row, and the second call must succeed as well although
    // nothing is left to release.
    for (int round = 0; round < 2; ++round) {
        const uint32_t r = s.host.CallU32(ffgl::kDeinitialise, 0);
        if (r != ffgl::kSuccess) return Fail("DEINITIALISE answered " + Hex(r) + " (round " + std::to_string(round + 1) + ")");
    }
    // Read while the plugin is deinitialised: its description must not depend on anything that
    // DEINITIALISE frees.
    if (Metadata(s) != before) return Fail("the parameter table read after DEINITIALISE differs");
    if (s.host.CallU32(ffgl::kInitialiseV2, 0) != ffgl::kSuccess) return Fail("INITIALISE_V2 after DEINITIALISE failed");
    // Undoes the INITIALISE_V2 just tested, so a passing check leaves the plugin deinitialised.
    // The answer is not looked at, as the loop above already tested this call.
    s.host.CallU32(ffgl::kDeinitialise, 0);
    return Pass();
}

}  // namespace

// The table through which these checks are found: name, strictness, function and, where given,
// grade and needs. Rows that stop after the function take the defaults of Check. DisplayNames asks
// for a GL context because it opens an instance. BeforeInitialise relies on no earlier
// INITIALISE_V2 in its process, so a check that initialises must not run there ahead of it.
std::vector<Check> BoundaryChecks() {
    return {
        {"before-initialise", 1, BeforeInitialise},
        {"info", 1, Info},
        {"extended-info", 1, ExtendedInfo},
        {"capabilities", 1, Capabilities},
        {"parameter-index", 1, ParameterIndex},
        {"parameter-names", 1, ParameterNames},
        {"parameter-types", 1, ParameterTypes},
        {"parameter-ranges", 1, ParameterRanges},
        {"parameter-defaults", 1, ParameterDefaults},
        {"parameter-options", 1, ParameterOptions},
        {"display-names", 1, DisplayNames, Grade::Conformance, Needs::GLContext},
        {"unknown-codes", 1, UnknownCodes},
        {"retired-codes", 1, RetiredCodes},
        {"null-instance", kRobustnessStrictness, NullInstance, Grade::Robustness},
        {"null-records", kRobustnessStrictness, NullRecords, Grade::Robustness},
        {"after-deinitialise", 1, AfterDeinitialise},
    };
}

}  // namespace validate
