/*
 * Drives a plugin through its one entry function and turns the answers into C++ values. Load must
 * succeed first, since Call uses the entry pointer without a check. The methods build their
 * protocol structs on the stack and go through Call, directly or by CallU32 and CallPtr, so the
 * observer hears of each plugin call made there. Calls on an instance take the pointer that
 * Instantiate returned, until Deinstantiate. The functions at the end use these queries to write
 * text about a plugin.
 */
#include "PluginHost.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>

namespace hostcore {

using ffgl::MixedPtr;
using ffgl::MixedU32;

// Instances are not ended here, so callers must call Deinstantiate before the host goes: their
// code leaves with the library.
PluginHost::~PluginHost() { platform::UnloadLibrary(library); }

bool PluginHost::Load(const std::string& path, std::string* error) {
    library = platform::LoadLibraryAt(path, error);
    if (!library) return false;
    plugMain = reinterpret_cast<FFGLPlugMainFunc>(platform::LibrarySymbol(library, "plugMain"));
    if (!plugMain) {
        if (error) *error = "no plugMain in " + path + ": not an FFGL plugin";
        platform::UnloadLibrary(library);
        // The handle is reset because the destructor unloads whatever it holds; the library would
        // otherwise be unloaded twice.
        library = platform::LibraryHandle();
        return false;
    }
    return true;
}

bool PluginHost::SetLogCallback(FFGLLogFunc log) const {
    auto set = reinterpret_cast<FFGLSetLogCallbackFunc>(platform::LibrarySymbol(library, "SetLogCallback"));
    if (!set) return false;
    set(log);
    return true;
}

void* PluginHost::Symbol(const char* name) const {
    // A set plugMain means that a library is loaded, so before Load or after a failed one the
    // answer is null.
    return plugMain ? platform::LibrarySymbol(library, name) : nullptr;
}

FFMixed PluginHost::Call(uint32_t code, FFMixed input, void* instance) const {
    if (observer.before) observer.before(code, input, instance);
    const FFMixed result = plugMain(code, input, instance);
    if (observer.after) observer.after();
    return result;
}

uint32_t PluginHost::CallU32(uint32_t code, uint32_t value, void* instance) const {
    return Call(code, MixedU32(value), instance).UIntValue;
}

// Reads the answer as a number, so it suits codes that return a status. Codes that return a
// pointer go through Call and PointerValue instead. The input need only live until the call
// returns.
uint32_t PluginHost::CallPtr(uint32_t code, const void* input, void* instance) const {
    return Call(code, MixedPtr(input), instance).UIntValue;
}

// The record belongs to the plugin: don't free it, and don't use it once this host has unloaded
// the library.
const PluginInfoStruct* PluginHost::Info() const {
    return static_cast<const PluginInfoStruct*>(Call(ffgl::kGetInfo, MixedU32(0)).PointerValue);
}

const PluginExtendedInfoStruct* PluginHost::ExtendedInfo() const {
    return static_cast<const PluginExtendedInfoStruct*>(Call(ffgl::kGetExtendedInfo, MixedU32(0)).PointerValue);
}

uint32_t PluginHost::NumParameters() const {
    const uint32_t n = CallU32(ffgl::kGetNumParameters, 0);
    // A failed query counts as no parameters. Taken as a number, the fail code would send the
    // loops over indices that don't exist.
    return n == ffgl::kFail ? 0 : n;
}

ParameterInfo PluginHost::Parameter(uint32_t index, void* instance) const {
    ParameterInfo p;
    p.index = index;
    const char* name = static_cast<const char*>(Call(ffgl::kGetParameterName, MixedU32(index)).PointerValue);
    // A name may fill all 16 bytes with no NUL after it, so the read is bounded; a longer name is
    // cut to 16 characters.
    p.name = name ? std::string(name, strnlen(name, 16)) : std::string();
    p.type = CallU32(ffgl::kGetParameterType, index);
    const FFMixed defaultValue = Call(ffgl::kGetParameterDefault, MixedU32(index));
    if (p.type == ffgl::kTypeText) {
        // A text parameter's default is a pointer to its text, not a number.
        const char* text = static_cast<const char*>(defaultValue.PointerValue);
        p.defaultText = text ? std::string(text, strnlen(text, 4096)) : std::string();
    } else {
        p.defaultValue = ffgl::FloatFromMixed(defaultValue);
    }
    // The struct starts at 0 .. 1 and the call's status is not looked at, so a plugin that leaves
    // it untouched gets that range.
    GetRangeStruct range{index, {0.0f, 1.0f}};
    CallPtr(ffgl::kGetRange, &range);
    p.range = range.range;
    if (p.type == ffgl::kTypeOption) {
        const uint32_t n = CallU32(ffgl::kGetNumParameterElements, index);
        // The test for the fail code sits in the loop condition, so a failed count gives an option
        // with no elements.
        for (uint32_t e = 0; n != ffgl::kFail && e < n; ++e) {
            ParamElementIndexStruct which{index, e};
            const char* label = static_cast<const char*>(Call(ffgl::kGetParameterElementName, MixedPtr(&which)).PointerValue);
            // Label and value are added in the same round, so one index serves both lists. A
            // missing label becomes an empty string to keep them in step.
            p.elementNames.push_back(label ? label : "");
            p.elementValues.push_back(ffgl::FloatFromMixed(Call(ffgl::kGetParameterElementValue, MixedPtr(&which))));
        }
    }
    p.displayName = p.name;
    if (instance) {
        char buffer[64] = {0};
        // The plugin is told of 63 bytes, not 64. The last one stays zero, so the text ends even
        // when the plugin fills all it was offered.
        GetStringStruct request{index, {buffer, sizeof buffer - 1}};
        // A refused or empty display name leaves the registered name in place.
        if (CallPtr(ffgl::kGetParamDisplayName, &request, instance) == ffgl::kSuccess && buffer[0] != '\0')
            p.displayName = buffer;
    }
    return p;
}

std::vector<ParameterInfo> PluginHost::Parameters(void* instance) const {
    std::vector<ParameterInfo> all;
    const uint32_t n = NumParameters();
    // The parameter with index i lands at position i, and ResolveSetting relies on that when it
    // uses an index as a position.
    for (uint32_t i = 0; i < n; ++i) all.push_back(Parameter(i, instance));
    return all;
}

int PluginHost::FindParameter(const std::string& name) const {
    const uint32_t n = NumParameters();
    for (uint32_t i = 0; i < n; ++i) {
        const char* p = static_cast<const char*>(Call(ffgl::kGetParameterName, MixedU32(i)).PointerValue);
        // Compares case and all, over the same 16 characters that Parameter keeps, so a longer
        // name given here never matches. The first of two equal names wins.
        if (p && name == std::string(p, strnlen(p, 16))) return static_cast<int>(i);
    }
    return -1;
}

void* PluginHost::Instantiate(uint32_t width, uint32_t height) const {
    FFGLViewportStruct viewport{0, 0, width, height};
    FFMixed r = Call(ffgl::kInstantiateGL, MixedPtr(&viewport));
    // A refusal comes back as a special pointer value. It is turned into null so that callers have
    // one simple test.
    if (r.PointerValue == ffgl::FailPointer().PointerValue) return nullptr;
    return r.PointerValue;
}

uint32_t PluginHost::Deinstantiate(void* instance) const {
    return CallU32(ffgl::kDeinstantiateGL, 0, instance);
}

uint32_t PluginHost::SetFloat(void* instance, uint32_t index, float value) const {
    SetParameterStruct s{index, ffgl::MixedFloat(value)};
    return CallPtr(ffgl::kSetParameter, &s, instance);
}

uint32_t PluginHost::SetText(void* instance, uint32_t index, const std::string& text) const {
    SetParameterStruct s{index, MixedPtr(const_cast<char*>(text.c_str()))};
    return CallPtr(ffgl::kSetParameter, &s, instance);
}

float PluginHost::GetFloat(void* instance, uint32_t index) const {
    return ffgl::FloatFromMixed(Call(ffgl::kGetParameter, MixedU32(index), instance));
}

uint32_t PluginHost::SetTime(void* instance, double seconds) const {
    // The time goes by address. It points at this function's own copy, which is gone after the
    // call.
    return CallPtr(ffgl::kSetTime, &seconds, instance);
}

uint32_t PluginHost::SetBeat(void* instance, float bpm, float barPhase) const {
    SetBeatinfoStruct s{bpm, barPhase};
    return CallPtr(ffgl::kSetBeatInfo, &s, instance);
}

uint32_t PluginHost::Resize(void* instance, uint32_t width, uint32_t height) const {
    FFGLViewportStruct viewport{0, 0, width, height};
    return CallPtr(ffgl::kResize, &viewport, instance);
}

uint32_t PluginHost::ProcessFrame(void* instance, const FFGLTextureStruct& input, uint32_t hostFbo) const {
    return ProcessFrame(instance, &input, 1, hostFbo);
}

uint32_t PluginHost::ProcessFrame(void* instance, const FFGLTextureStruct* inputs, uint32_t count,
                                  uint32_t hostFbo) const {
    // Must come before the copying, since both arrays below have room for just kMaxFrameInputs
    // entries. With a count of 0, `inputs` is never read and may be null.
    if (count > kMaxFrameInputs) return ffgl::kFail;
    // The plugin is handed copies: what it writes into a record stays its
    // own. A list exists even with no input in it, as hosts send one.
    std::array<FFGLTextureStruct, kMaxFrameInputs> records{};
    std::array<FFGLTextureStruct*, kMaxFrameInputs> pointers{};
    for (uint32_t k = 0; k < count; ++k) {
        records[k] = inputs[k];
        pointers[k] = &records[k];
    }
    // The frame points to the pointer list, and the list to the copies. All three are locals and
    // stay alive until CallPtr returns.
    ProcessOpenGLStruct frame{count, pointers.data(), hostFbo};
    return CallPtr(ffgl::kProcessOpenGL, &frame, instance);
}

uint32_t PluginHost::InputCount() const {
    const uint32_t minimum = CallU32(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames);
    const uint32_t maximum = CallU32(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames);
    const uint32_t lo = minimum == ffgl::kFail ? 1 : minimum;
    const uint32_t hi = maximum == ffgl::kFail ? lo : maximum;
    // Prefers one input, then keeps to the plugin's minimum and the cap of two. A range of 0 to 0
    // gives 0, 0 to 2 gives 1, 2 to 2 gives 2, and 3 to 4 gives 2. When both queries fail, lo and
    // hi are 1 and the result is 1.
    return std::min<uint32_t>(2, std::max(lo, std::min<uint32_t>(hi, 1)));
}

// Compares the floats exactly and takes the first match. With values 0, 0.5, 1 and a default of
// 0.5 it returns 1. A default that equals none of the values gives -1, so test the result before
// using it as an index.
int DefaultElement(const ParameterInfo& p) {
    // The element whose value is the default: an option's values need not be its indices.
    for (size_t e = 0; e < p.elementValues.size() && e < p.elementNames.size(); ++e)
        if (p.elementValues[e] == p.defaultValue) return static_cast<int>(e);
    return -1;
}

const char* ParameterTypeName(uint32_t type) {
    switch (type) {
    case ffgl::kTypeBoolean: return "boolean";
    case ffgl::kTypeEvent: return "event";
    case ffgl::kTypeRed: return "red";
    case ffgl::kTypeGreen: return "green";
    case ffgl::kTypeBlue: return "blue";
    case ffgl::kTypeXPos: return "x";
    case ffgl::kTypeYPos: return "y";
    case ffgl::kTypeStandard: return "standard";
    case ffgl::kTypeOption: return "option";
    case ffgl::kTypeBuffer: return "buffer";
    case ffgl::kTypeInteger: return "integer";
    case ffgl::kTypeFile: return "file";
    case ffgl::kTypeText: return "text";
    case ffgl::kTypeHue: return "hue";
    case ffgl::kTypeSaturation: return "saturation";
    case ffgl::kTypeBrightness: return "brightness";
    case ffgl::kTypeAlpha: return "alpha";
    default: return "unknown";
    }
}

// The size bounds the search because a full field has no NUL: four characters in a field of four
// all come back.
std::string FixedField(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    return std::string(field, n);
}
const char* PluginTypeName(uint32_t type) {
    return type == ffgl::kEffect ? "effect" : type == ffgl::kSource ? "source" : type == ffgl::kMixer ? "mixer" : "?";
}

namespace {
std::string Number(float v) {
    char buffer[32];
    // %g drops trailing zeros, so 1.0 prints as 1 and 0.25 as 0.25.
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}
}  // namespace

// Loads the library just for this call; the local host unloads it on return. If loading fails or
// there is no plugin record, the bare file name is the answer and the error text is dropped.
// Either kind of slash ends the folder part.
std::string PluginInTerms(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    PluginHost host;
    std::string error;
    if (!host.Load(path, &error) || !host.Info()) return file;
    const uint32_t n = host.InputCount();
    return file + ", " +
           (n == 0 ? std::string("a source given no input")
                   : n == 1 ? std::string("an effect given 1 input") : "a mixer given " + std::to_string(n) + " inputs");
}

std::string DescribePlugin(const PluginHost& host, void* instance) {
    std::ostringstream out;
    const PluginInfoStruct* info = host.Info();
    const PluginExtendedInfoStruct* ext = host.ExtendedInfo();
    if (!info) return "no plugin information\n";
    out << "Name:        " << FixedField(info->PluginName, sizeof info->PluginName) << "\n";
    out << "ID:          " << FixedField(info->PluginUniqueID, sizeof info->PluginUniqueID) << "\n";
    out << "Type:        " << PluginTypeName(info->PluginType) << "\n";
    out << "API:         " << info->APIMajorVersion << "." << info->APIMinorVersion << "\n";
    if (ext) {
        out << "Version:     " << ext->PluginMajorVersion << "." << ext->PluginMinorVersion << "\n";
        // A null text is printed as empty, because streaming a null char pointer is undefined.
        out << "Description: \"" << (ext->Description ? ext->Description : "") << "\"\n";
        out << "About:       \"" << (ext->About ? ext->About : "") << "\"\n";
    }
    // These are the plugin's raw answers, not the count that InputCount works out from them.
    out << "Capabilities: set time " << host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapSetTime)
        << ", min inputs " << host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames)
        << ", max inputs " << host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames)
        << ", top-left orientation " << host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapTopLeftTextureOrientation)
        << "\n";
    const std::vector<ParameterInfo> params = host.Parameters(instance);
    out << "Parameters:  " << params.size() << "\n";
    // Each column as wide as its longest entry.
    size_t nameWidth = 14, displayWidth = 16, typeWidth = 8;
    // The starting widths are minimums. The 2 added to a display name is for its quotes: 20
    // characters need a column of 22.
    for (const ParameterInfo& p : params) {
        nameWidth = std::max(nameWidth, p.name.size());
        displayWidth = std::max(displayWidth, p.displayName.size() + 2);
        typeWidth = std::max(typeWidth, std::string(ParameterTypeName(p.type)).size());
    }
    for (const ParameterInfo& p : params) {
        char index[16];
        std::snprintf(index, sizeof index, "%3u  ", p.index);
        std::string name = p.name, display = "\"" + p.displayName + "\"", type = ParameterTypeName(p.type);
        // Pads with blanks and never cuts, since each width is at least that of the longest entry.
        name.resize(nameWidth, ' ');
        display.resize(displayWidth, ' ');
        type.resize(typeWidth, ' ');
        out << index << name << ' ' << display << ' ' << type << ' ';
        if (p.type == ffgl::kTypeOption) {
            out << "[";
            for (size_t e = 0; e < p.elementNames.size(); ++e)
                out << (e ? ", " : "") << Number(p.elementValues[e]) << "=\"" << p.elementNames[e] << "\"";
            out << "]  default " << Number(p.defaultValue);
            const int d = DefaultElement(p);
            // When no element has the default value, the number stands without a label.
            if (d >= 0) out << " \"" << p.elementNames[static_cast<size_t>(d)] << "\"";
        } else if (p.type == ffgl::kTypeText) {
            out << "default \"" << p.defaultText << "\"";
        } else {
            out << Number(p.range.min) << " .. " << Number(p.range.max) << "  default " << Number(p.defaultValue);
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace hostcore
