// The host boundary, driven through plugMain exactly as a host drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"
#include "support/TestInstance.h"

using hostcore::PluginHost;
using testenv::Plugin;

namespace {

// One row of the expected parameter table. An empty label list marks a parameter that is not an
// option, and the element-count check relies on that.
struct ExpectedParam {
    const char* name;
    const char* display;
    uint32_t type;
    float min, max, def;
    std::vector<std::string> labels;
};

// "None", "Auto", then the material table's rows.
std::vector<std::string> MaterialOptions() {
    // The two fixed labels take values 0 and 1, so the first row of the material table becomes
    // option 2. With ten rows there are twelve labels, which is what the Material maximum of 11 in
    // the table below stands on.
    std::vector<std::string> labels = {"None", "Auto"};
    for (const std::string& label : testenv::MaterialLabels()) labels.push_back(label);
    return labels;
}

// A row's position is its parameter index, so the order here is part of what is tested. Tests
// further down also use bare indices that follow from it: 0 is Columns, 4 is Rate, 9 is
// Motion_Sens, 15 is Material, and 22 is the first index past the end.
const std::vector<ExpectedParam>& ExpectedParams() {
    // Built on the first call and kept, so the material labels are asked for while a test runs and
    // not during static initialisation.
    static const std::vector<ExpectedParam> table = {
        {"Columns", "Columns", ffgl::kTypeStandard, 30, 400, 160, {}},
        {"Glitch", "Glitch", ffgl::kTypeStandard, 0, 1, 0.5f, {}},
        {"Gold", "Gold", ffgl::kTypeStandard, 0, 1, 0.85f, {}},
        {"Blue", "Blue", ffgl::kTypeStandard, 0, 1, 0.4f, {}},
        {"Rate", "Rate", ffgl::kTypeStandard, 0, 30, 8, {}},
        {"Volume_3D", "Volume 3D", ffgl::kTypeStandard, 0, 1, 0, {}},
        {"Mix", "Mix", ffgl::kTypeStandard, 0, 1, 1, {}},
        {"Motion_Mode", "Motion Mode", ffgl::kTypeOption, 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", "Motion", ffgl::kTypeStandard, 0, 1, 1, {}},
        {"Motion_Sens", "Motion Sens", ffgl::kTypeStandard, 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", ffgl::kTypeStandard, 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", ffgl::kTypeStandard, 0, 1, 0, {}},
        {"Debris", "Debris", ffgl::kTypeStandard, 0, 1, 0.35f, {}},
        {"Collide", "Collide", ffgl::kTypeStandard, 0, 1, 1, {}},
        {"Ground", "Ground", ffgl::kTypeStandard, 0, 1, 1, {}},
        {"Material", "Material", ffgl::kTypeOption, 0, 11, 0,
         MaterialOptions()},
        {"Edge_Smooth", "Edge Smooth", ffgl::kTypeStandard, 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", ffgl::kTypeStandard, 0, 2, 1, {}},
        {"Scope", "Scope", ffgl::kTypeOption, 0, 1, 1, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", ffgl::kTypeOption, 0, 2, 0, {"Alpha (KyrAlpha)", "Luma Key", "Person Matte"}},
        {"Luma_Key", "Luma Key", ffgl::kTypeStandard, 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", ffgl::kTypeOption, 0, 3, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

// A valid, non-null address that did not come from Instantiate. It lets the tests check that an
// unknown instance pointer is refused, which a null check alone would not do.
void* NotAnInstance() {
    static int dummy = 0;
    return &dummy;
}

}  // namespace

// Metadata comes from the parameter-only instance: no GL context is made
// or needed by anything in this test.
TEST(Registration, RecordAndParametersWithoutGL) {
    PluginHost& host = Plugin();
    const PluginInfoStruct* info = host.Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The ID is four bytes without a terminator, so it is compared as memory and not as a string.
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, "KX3T", 4), 0);
    // The record's name field is 16 bytes and need not end in a NUL. The extra zeroed byte makes
    // the copy a proper string however full the field is.
    char name[17] = {0};
    std::memcpy(name, info->PluginName, 16);
    EXPECT_STREQ(name, "Kyr Strataflux");
    // The name has 14 characters, at positions 0 to 13, so the last two bytes of the field must be
    // zero padding.
    EXPECT_EQ(info->PluginName[14], '\0');
    EXPECT_EQ(info->PluginName[15], '\0');
    EXPECT_EQ(info->PluginType, ffgl::kEffect);

    const PluginExtendedInfoStruct* ext = host.ExtendedInfo();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    ASSERT_NE(ext->Description, nullptr);
    ASSERT_NE(ext->About, nullptr);
    EXPECT_STREQ(ext->Description, "");
    EXPECT_STREQ(ext->About, "");
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);

    // Pairs of capability code and expected answer. A code the plugin does not know, such as 99,
    // is answered with 0 and not with kFail.
    const std::pair<uint32_t, uint32_t> caps[] = {{5, 1}, {10, 1}, {11, 1}, {16, 0}, {0, 0}, {4, 0}, {15, 0}, {99, 0}};
    for (auto [code, answer] : caps) EXPECT_EQ(host.CallU32(ffgl::kGetPluginCaps, code), answer) << code;

    // This has to be a fatal check: the loop runs to the host's count but indexes the expected
    // table, so a longer parameter list would read past the table's end.
    ASSERT_EQ(host.NumParameters(), ExpectedParams().size());
    for (uint32_t i = 0; i < host.NumParameters(); ++i) {
        const ExpectedParam& e = ExpectedParams()[i];
        const hostcore::ParameterInfo p = host.Parameter(i);
        SCOPED_TRACE(e.name);
        EXPECT_EQ(p.name, e.name);
        EXPECT_EQ(p.type, e.type);
        EXPECT_FLOAT_EQ(p.defaultValue, e.def);
        EXPECT_FLOAT_EQ(p.range.min, e.min);
        EXPECT_FLOAT_EQ(p.range.max, e.max);
        EXPECT_EQ(p.elementNames, e.labels);
        // Option values are expected to equal their positions, so a default in the table can be
        // read as an index into the labels: Scope's default 1 is "Person".
        for (size_t k = 0; k < p.elementValues.size(); ++k) EXPECT_FLOAT_EQ(p.elementValues[k], static_cast<float>(k));
        EXPECT_EQ(host.CallU32(ffgl::kGetParameterUsage, i), 0u);
        EXPECT_EQ(host.CallU32(ffgl::kGetParameterVisibility, i), 1u);
        // A parameter without labels still counts as one element, not zero. Motion_Mode, with two
        // labels, must report 2.
        EXPECT_EQ(host.CallU32(ffgl::kGetNumParameterElements, i), e.labels.empty() ? 1u : e.labels.size());
    }
}

TEST(Registration, UnknownIndicesAndCodesGetDefinedResults) {
    PluginHost& host = Plugin();
    // Valid indices run from 0 to 21, so 22 catches an off-by-one check. The name query reports
    // failure as a null pointer, while the integer queries after it return kFail.
    EXPECT_EQ(host.Call(ffgl::kGetParameterName, ffgl::MixedU32(22)).PointerValue, nullptr);
    EXPECT_EQ(host.CallU32(ffgl::kGetParameterDefault, 22), ffgl::kFail);
    EXPECT_EQ(host.CallU32(ffgl::kGetParameterType, 0xFFFFFFFFu), ffgl::kFail);
    EXPECT_EQ(host.CallU32(ffgl::kGetParameterUsage, 40), ffgl::kFail);
    EXPECT_EQ(host.CallU32(ffgl::kGetNumParameterElements, 22), ffgl::kFail);
    EXPECT_EQ(host.CallU32(ffgl::kGetParameterVisibility, 22), ffgl::kFail);

    // Material has elements 0 to 11, so element 12 is the first one outside on an otherwise valid
    // option.
    ParamElementIndexStruct outside{15, 12};
    EXPECT_EQ(host.Call(ffgl::kGetParameterElementName, ffgl::MixedPtr(&outside)).PointerValue, nullptr);
    EXPECT_EQ(host.CallPtr(ffgl::kGetParameterElementValue, &outside), ffgl::kFail);
    // An unknown index is no failure for the range query: it succeeds and reports 0 to 1. The
    // record starts at 5 and 6 so that the check proves the call wrote to it.
    GetRangeStruct unknownRange{99, {5, 6}};
    EXPECT_EQ(host.CallPtr(ffgl::kGetRange, &unknownRange), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(unknownRange.range.min, 0.0f);
    EXPECT_FLOAT_EQ(unknownRange.range.max, 1.0f);

    // Null records wherever a struct is expected.
    for (uint32_t code : {35u, 36u, 41u, 42u, 44u, 48u, 50u}) {
        // Some of these codes answer with a pointer and others with an integer, so either form of
        // refusal is accepted.
        const FFMixed r = host.Call(code, ffgl::MixedPtr(nullptr));
        EXPECT_TRUE(r.PointerValue == nullptr || r.UIntValue == ffgl::kFail) << code;
    }
    // Instantiation signals failure with the special fail pointer and not with null, so a host has
    // to compare against that value.
    EXPECT_EQ(host.Call(ffgl::kInstantiateGL, ffgl::MixedPtr(nullptr)).PointerValue, ffgl::FailPointer().PointerValue);

    // Retired and unknown codes.
    for (uint32_t code : {1u, 3u, 11u, 12u, 14u, 24u, 30u, 52u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(host.CallU32(code, 0), ffgl::kFail) << code;

    // Instance codes with a null or a foreign instance pointer.
    double t = 1.0;
    // A well-formed request for a parameter that exists, with a value inside its range. A refusal
    // below can then come only from the instance pointer.
    SetParameterStruct set{0, ffgl::MixedFloat(100.0f)};
    for (void* id : {static_cast<void*>(nullptr), NotAnInstance()}) {
        EXPECT_EQ(host.Call(ffgl::kGetParameterDisplay, ffgl::MixedU32(0), id).PointerValue,
                  ffgl::FailPointer().PointerValue);
        EXPECT_EQ(host.CallPtr(ffgl::kSetParameter, &set, id), ffgl::kFail);
        EXPECT_EQ(host.CallPtr(ffgl::kSetTime, &t, id), ffgl::kFail);
        // These codes are called with a plain 0 as input. The instance pointer has to be checked
        // before the input is looked at, for null and foreign pointers alike.
        for (uint32_t code : {9u, 16u, 17u, 19u, 21u, 22u, 23u, 37u, 38u, 39u, 40u, 46u, 49u, 51u})
            EXPECT_EQ(host.CallU32(code, 0, id), ffgl::kFail) << code;
    }
    // For the two count queries "none" is a valid answer, so they return 0 where an unsupported
    // request such as the thumbnail returns kFail.
    EXPECT_EQ(host.CallU32(ffgl::kGetNumFileParameterExtensions, 0), 0u);
    EXPECT_EQ(host.CallU32(ffgl::kGetNumElementSeparators, 15), 0u);
    EXPECT_EQ(host.Call(ffgl::kGetPluginShortName, ffgl::MixedU32(0)).PointerValue, nullptr);
    GetThumbnailStruct thumb{0, 0, nullptr};
    EXPECT_EQ(host.CallPtr(ffgl::kGetThumbnail, &thumb), ffgl::kFail);
}

TEST(Registration, InitialiseAndDeinitialiseInAnyOrder) {
    PluginHost& host = Plugin();
    // Deinitialising twice in a row must succeed, and so must initialising twice below. The
    // parameter count after each pair shows that the metadata is still available.
    EXPECT_EQ(host.CallU32(ffgl::kDeinitialise, 0), ffgl::kSuccess);
    EXPECT_EQ(host.CallU32(ffgl::kDeinitialise, 0), ffgl::kSuccess);
    EXPECT_EQ(host.NumParameters(), 22u);  // recreated on demand
    EXPECT_EQ(host.CallU32(ffgl::kInitialiseV2, 0), ffgl::kSuccess);
    EXPECT_EQ(host.CallU32(ffgl::kInitialiseV2, 0), ffgl::kSuccess);
    EXPECT_EQ(host.NumParameters(), 22u);
    EXPECT_EQ(host.CallU32(ffgl::kDeinitialise, 0), ffgl::kSuccess);
    // The log callback is only stored; null and repeated calls are harmless.
    EXPECT_TRUE(host.SetLogCallback(nullptr));
    // A lambda without captures converts to the plain function pointer the call takes. If the
    // plugin logs through it, the test fails at once.
    EXPECT_TRUE(host.SetLogCallback([](char*) { ADD_FAILURE() << "the plugin must not log"; }));
    EXPECT_TRUE(host.SetLogCallback([](char*) { ADD_FAILURE() << "the plugin must not log"; }));
    EXPECT_EQ(host.NumParameters(), 22u);
    // Clears the callback again, so that a message logged during a later test cannot be reported
    // through this one.
    EXPECT_TRUE(host.SetLogCallback(nullptr));
}

// Gives each test its own 640 by 360 instance and releases it afterwards, so values set by one
// test do not reach the next.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context comes first because instantiating compiles GL programs, which needs a
        // current context.
        testenv::Context();
        instance = Plugin().Instantiate(640, 360);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use the
        // pointer without checking it again.
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp has failed, and then there may be no instance to release.
        if (instance) {
            EXPECT_EQ(Plugin().Deinstantiate(instance), ffgl::kSuccess);
        }
    }
    void* instance = nullptr;
};

TEST_F(InstanceTest, DefaultsDisplayNamesAndDisplayText) {
    PluginHost& host = Plugin();
    for (uint32_t i = 0; i < ExpectedParams().size(); ++i) {
        const ExpectedParam& e = ExpectedParams()[i];
        EXPECT_FLOAT_EQ(host.GetFloat(instance, i), e.def) << e.name;
        char buffer[32];
        std::memset(buffer, 0, sizeof buffer);
        // The limit is one less than the buffer size. Since the plugin writes no terminator, the
        // last zeroed byte is what ends the string.
        GetStringStruct request{i, {buffer, 31}};
        EXPECT_EQ(host.CallPtr(ffgl::kGetParamDisplayName, &request, instance), ffgl::kSuccess);
        EXPECT_STREQ(buffer, e.display);
    }
    // No NUL is written: a short buffer gets the first bytes only.
    char shortBuffer[8];
    // The filler shows which bytes were touched. "Motion Sens" cut to 4 bytes gives "Moti", and
    // the four bytes after it must still be '#'.
    std::memset(shortBuffer, '#', sizeof shortBuffer);
    GetStringStruct shortRequest{9, {shortBuffer, 4}};
    EXPECT_EQ(host.CallPtr(ffgl::kGetParamDisplayName, &shortRequest, instance), ffgl::kSuccess);
    EXPECT_EQ(std::string(shortBuffer, 8), "Moti####");
    // Room for no bytes at all is refused, whereas room for too few is a success with a shortened
    // name.
    GetStringStruct zero{9, {shortBuffer, 0}};
    EXPECT_EQ(host.CallPtr(ffgl::kGetParamDisplayName, &zero, instance), ffgl::kFail);
    // The group query is sent without an instance and must still succeed. Only the result code is
    // checked, not what was written.
    GetStringStruct group{9, {shortBuffer, 4}};
    EXPECT_EQ(host.CallPtr(ffgl::kGetParamGroup, &group), ffgl::kSuccess);

    // Display text: "%f" for ordinary values, bounded and terminated for any.
    struct Case {
        float value;
        const char* text;
    } cases[] = {{160.0f, "160.000000"},
                 {0.5f, "0.500000"},
                 {123456.5f, "123456.500000"},
                 {1e30f, "1e+30"},
                 {-1e30f, "-1e+30"},
                 {-1e9f, "-1e+09"},
                 {std::numeric_limits<float>::quiet_NaN(), "nan"},
                 {std::numeric_limits<float>::infinity(), "inf"}};
    // Each value goes through parameter 0, whose range is 30 to 400. Values outside it, infinity
    // and NaN included, must be stored as given, since the text has to show them unclamped.
    for (const Case& c : cases) {
        ASSERT_EQ(host.SetFloat(instance, 0, c.value), ffgl::kSuccess);
        const char* text = static_cast<const char*>(host.Call(ffgl::kGetParameterDisplay, ffgl::MixedU32(0), instance).PointerValue);
        ASSERT_NE(text, nullptr);
        // The text and its terminator must fit in 16 bytes. "123456.500000" has 13 characters and
        // fits, but -1e9 written with "%f" would be "-1000000000.000000", 18 characters, which is
        // why it is expected in the short exponent form. strnlen keeps the check itself from
        // running on if the terminator is absent.
        EXPECT_LT(strnlen(text, 16), 16u);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(host.Call(ffgl::kGetParameterDisplay, ffgl::MixedU32(22), instance).PointerValue,
              ffgl::FailPointer().PointerValue);
}

// What `kyrhost info` prints.
TEST_F(InstanceTest, DescriptionAsAHostShowsIt) {
    // The lines are searched for one by one, so the description may gain other lines without
    // breaking this test. Within a line the match is exact, column padding included.
    const std::string text = hostcore::DescribePlugin(Plugin(), instance);
    for (const char* line :
         {"Name:        Kyr Strataflux\n", "ID:          KX3T\n", "Type:        effect\n", "API:         2.1\n",
          "Version:     1.0\n", "Description: \"\"\n",
          "Capabilities: set time 1, min inputs 1, max inputs 1, top-left orientation 0\n", "Parameters:  22\n",
          "  0  Columns        \"Columns\"        standard 30 .. 400  default 160\n",
          " 10  Motion_Decay   \"Motion Decay\"   standard 0 .. 0.99  default 0.92\n",
          " 18  Scope          \"Scope\"          option   [0=\"Full Frame\", 1=\"Person\"]  default 1 \"Person\"\n",
          " 21  Render_Scale   \"Render Scale\"   option   [0=\"Auto\", 1=\"Full\", 2=\"75%\", 3=\"50%\"]  default 0 \"Auto\"\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

// An option's default is named by its value, not by its position: the
// probe's values are 0.5, 1, 2, 4 and 16, its default 4.
TEST(Description, NamesAnOptionsDefaultByItsValue) {
    // A host of its own for the probe library, separate from the shared one that Plugin() returns.
    PluginHost probe;
    std::string error;
    ASSERT_TRUE(probe.Load(PROBE_OPTION_VALUES_PATH, &error)) << error;
    const std::string text = hostcore::DescribePlugin(probe);
    // The default 4 sits at position 3, counted from 0. Taking it as a position would name the
    // fifth element, "Sixteen Times", so the expected text tells the two readings apart.
    EXPECT_NE(text.find("[0.5=\"Half\", 1=\"Once\", 2=\"Twice\", 4=\"Four Times\", 16=\"Sixteen Times\"]  "
                        "default 4 \"Four Times\"\n"),
              std::string::npos)
        << text;
    // A local copy whose default can be changed without touching the probe.
    hostcore::ParameterInfo p = probe.Parameter(1);
    // 3 lies between two existing values, NaN compares unequal to everything, 1e30 is too large to
    // convert to an integer index, and -1 must not be confused with the "not found" result.
    for (const float odd : {3.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1.0f}) {
        p.defaultValue = odd;  // no element has it: no name
        EXPECT_EQ(hostcore::DefaultElement(p), -1) << odd;
    }
}

TEST_F(InstanceTest, SettersStoreAndRefuseWhatTheyShould) {
    PluginHost& host = Plugin();
    EXPECT_EQ(host.SetFloat(instance, 4, 12.5f), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(host.GetFloat(instance, 4), 12.5f);
    // Index 22 is one past the end: writing is refused, and reading it gives 0 and not a stale or
    // neighbouring value.
    EXPECT_EQ(host.SetFloat(instance, 22, 1.0f), ffgl::kFail);
    EXPECT_FLOAT_EQ(host.GetFloat(instance, 22), 0.0f);
    EXPECT_EQ(host.CallPtr(ffgl::kSetParameter, nullptr, instance), ffgl::kFail);

    double t = 2.5;
    EXPECT_EQ(host.CallPtr(ffgl::kSetTime, &t, instance), ffgl::kSuccess);
    EXPECT_EQ(host.CallPtr(ffgl::kSetTime, nullptr, instance), ffgl::kFail);
    // A time that is not a number is refused even though the pointer is valid. The beat calls
    // below follow the same rule: one non-finite field, tempo or bar phase, is enough to refuse
    // the record.
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(host.CallPtr(ffgl::kSetTime, &nan, instance), ffgl::kFail);
    EXPECT_EQ(host.SetBeat(instance, 128.0f, 0.25f), ffgl::kSuccess);
    EXPECT_EQ(host.CallPtr(ffgl::kSetBeatInfo, nullptr, instance), ffgl::kFail);
    EXPECT_EQ(host.SetBeat(instance, std::numeric_limits<float>::quiet_NaN(), 0.5f), ffgl::kFail);
    EXPECT_EQ(host.SetBeat(instance, 120.0f, std::numeric_limits<float>::infinity()), ffgl::kFail);
    SetHostinfoStruct hostInfo{"Test Host", nullptr};
    EXPECT_EQ(host.CallPtr(ffgl::kSetHostInfo, &hostInfo, instance), ffgl::kSuccess);
    EXPECT_EQ(host.CallU32(ffgl::kSetSampleRate, 48000, instance), ffgl::kSuccess);
    EXPECT_EQ(host.Resize(instance, 1280, 720), ffgl::kSuccess);
    EXPECT_EQ(host.CallPtr(ffgl::kResize, nullptr, instance), ffgl::kFail);
    // Input 0 reports as in use before a connect call has been made. Input 1 does not exist, as
    // the effect takes exactly one input.
    EXPECT_EQ(host.CallU32(ffgl::kGetInputStatus, 0, instance), 1u);
    EXPECT_EQ(host.CallU32(ffgl::kGetInputStatus, 1, instance), ffgl::kFail);
    EXPECT_EQ(host.CallU32(ffgl::kConnect, 0, instance), ffgl::kSuccess);
    EXPECT_EQ(host.CallU32(ffgl::kDisconnect, 0, instance), ffgl::kSuccess);
    // Agrees with the capability answers: top-left orientation is reported as 0, so turning it on
    // must fail.
    EXPECT_EQ(host.CallU32(ffgl::kEnablePluginCap, ffgl::kCapTopLeftTextureOrientation, instance), ffgl::kFail);
    // Parameter 15 and its element 0 both exist, so the refusal is about changing an option's
    // element values at all.
    SetParameterElementValueStruct element{15, 0, ffgl::MixedFloat(1.0f)};
    EXPECT_EQ(host.CallPtr(ffgl::kSetParameterElementValue, &element, instance), ffgl::kFail);

    // A null event buffer is fine as long as the record offers room for zero events. A null record
    // is still refused.
    GetParamEventsStruct count{0, nullptr};
    EXPECT_EQ(host.CallPtr(ffgl::kGetParameterEvents, &count, instance), ffgl::kSuccess);
    EXPECT_EQ(count.numEvents, 0u);
    EXPECT_EQ(host.CallPtr(ffgl::kGetParameterEvents, nullptr, instance), ffgl::kFail);
}

TEST_F(InstanceTest, ProcessFrameRefusesBrokenRecords) {
    PluginHost& host = Plugin();
    EXPECT_EQ(host.CallPtr(ffgl::kProcessOpenGL, nullptr, instance), ffgl::kFail);
    // Three ways a record can lack its input: no textures at all, a list whose single entry is
    // null, and a count of 1 with no list behind it. The last would crash a plugin that trusts the
    // count.
    ProcessOpenGLStruct none{0, nullptr, 0};
    EXPECT_EQ(host.CallPtr(ffgl::kProcessOpenGL, &none, instance), ffgl::kFail);
    FFGLTextureStruct* nullEntry[1] = {nullptr};
    ProcessOpenGLStruct missing{1, nullEntry, 0};
    EXPECT_EQ(host.CallPtr(ffgl::kProcessOpenGL, &missing, instance), ffgl::kFail);
    ProcessOpenGLStruct nullList{1, nullptr, 0};
    EXPECT_EQ(host.CallPtr(ffgl::kProcessOpenGL, &nullList, instance), ffgl::kFail);
    // The instance stays usable.
    EXPECT_EQ(host.SetFloat(instance, 0, 200.0f), ffgl::kSuccess);
}

// Every program is shared by reference count per context.
TEST(Programs, SharedBetweenInstancesAndReleasedByTheLast) {
    testenv::Context();
    PluginHost& host = Plugin();
    // The context is shared with other tests, so the counts are taken relative to what is already
    // alive in it.
    const size_t before = testenv::LivePrograms().size();
    void* a = host.Instantiate(1920, 1080);
    ASSERT_NE(a, nullptr);
    const size_t withOne = testenv::LivePrograms().size();
    // main and its starting variant, the look's reach (blocks and tiles),
    // mask and motion field, blur, physics terms, step and its float copy,
    // two stabilisers and the input's by tiles (with its tiles and the
    // blocks of what it drew), inertia low-pass, taps and regions, and the
    // field regions' blocks (of one field and of three) and flags
    EXPECT_EQ(withOne - before, 20u);

    // A second size is used on purpose: the instance must add no programs even though its viewport
    // differs from the first one's.
    void* b = host.Instantiate(1280, 720);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(testenv::LivePrograms().size(), withOne);
    EXPECT_EQ(host.Deinstantiate(a), ffgl::kSuccess);
    // The instance that caused the compilation goes first, and the programs must survive it
    // because the other one still holds them.
    EXPECT_EQ(testenv::LivePrograms().size(), withOne);
    EXPECT_NE(testenv::ProgramWithUniform("Columns"), 0u);
    EXPECT_EQ(host.Deinstantiate(b), ffgl::kSuccess);
    EXPECT_EQ(testenv::LivePrograms().size(), before);
}

TEST(Programs, CompiledInTheStatedOrder) {
    testenv::Context();
    PluginHost& host = Plugin();
    // Programs already alive are skipped below, so the list holds just those made by this
    // instance. The order is the one in which LivePrograms returns them.
    const std::vector<GLuint> before = testenv::LivePrograms();
    void* a = host.Instantiate(640, 480);
    ASSERT_NE(a, nullptr);
    std::vector<std::string> order;
    for (GLuint p : testenv::LivePrograms()) {
        if (std::find(before.begin(), before.end(), p) != before.end()) continue;
        // GL returns -1 for a uniform that is not active in the linked program. A uniform that is
        // declared but unused therefore does not count, and an edit to a shader can change how it
        // is labelled here.
        auto has = [p](const char* u) { return glGetUniformLocation(p, u) >= 0; };
        // Programs are told apart by their uniforms, and the order of the tests matters. "mask and
        // motion" has both maskMode and sens, so maskMode is asked for before sens alone; physTex
        // occurs in two programs, so the pair with fieldTex comes before it alone. A program that
        // fits no test becomes "?" and fails the comparison.
        if (has("Columns")) order.push_back("main");
        else if (has("maskMode")) order.push_back(has("sens") ? "mask and motion" : "mask");
        else if (has("passIndex")) order.push_back("blur");
        else if (has("sens")) order.push_back("motion");
        else if (has("termsTex")) order.push_back("physics");
        else if (has("fieldTex") && has("physTex")) order.push_back("physicsTaps");
        else if (has("physVTex")) order.push_back("physicsTerms");
        else if (has("curTex")) order.push_back("fieldStab");
        else if (has("amin")) order.push_back(has("regionBase") ? "inputStabTiles" : "inputStab");
        else if (has("aspYX")) order.push_back("inertia");
        else if (has("physTex")) order.push_back("inertiaTaps");
        else if (has("quietBound")) order.push_back("inertiaRegions");
        else if (has("blockSource1"))
            order.push_back(has("blockSize") ? "blocks3" : has("inputTexture") ? "drawnBlocks" : "stabTiles");
        else if (has("blockSource")) order.push_back("blocks");
        else if (has("reachR")) order.push_back("fieldRegions");
        else if (has("tilePixels") && has("loudRegions")) order.push_back("reachTiles");
        else if (has("inputTexture")) order.push_back("reachBlocks");
        else order.push_back("?");
    }
    // "main" stands at both ends because the main program and its starting variant both have the
    // Columns uniform and get the same label. The list has 20 entries, matching the count in the
    // test above.
    EXPECT_EQ(order, (std::vector<std::string>{"main", "reachBlocks", "reachTiles", "mask and motion", "blur", "physicsTerms", "physics", "physicsTaps", "inputStab", "drawnBlocks", "stabTiles", "inputStabTiles",
                                               "fieldStab", "inertia", "inertiaTaps", "inertiaRegions", "blocks", "blocks3",
                                               "fieldRegions", "main"}));
    host.Deinstantiate(a);
}

TEST(Programs, SeparateContextsCompileTheirOwn) {
    testenv::Context();
    PluginHost& host = Plugin();
    void* a = host.Instantiate(640, 480);
    ASSERT_NE(a, nullptr);
    const GLuint mainInFirst = testenv::ProgramWithUniform("Columns");
    std::string error;
    // Creating the second context also leaves it current, and the check for zero live programs
    // that follows depends on this.
    auto second = hostcore::HeadlessGL::Create(&error);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(testenv::LivePrograms().empty());
    void* b = host.Instantiate(640, 480);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(testenv::LivePrograms().size(), 20u);
    // Released while its own context is still current, so that the deletions reach the programs of
    // that context.
    EXPECT_EQ(host.Deinstantiate(b), ffgl::kSuccess);
    EXPECT_TRUE(testenv::LivePrograms().empty());
    // The first context has to be made current again before its program is queried, because
    // program names mean something only within their own context.
    second.reset();
    testenv::Context();
    // The last release in the second context must not have touched this one. The name disappears
    // only when the first instance goes, too.
    EXPECT_EQ(glIsProgram(mainInFirst), GL_TRUE);
    EXPECT_EQ(host.Deinstantiate(a), ffgl::kSuccess);
    EXPECT_EQ(glIsProgram(mainInFirst), GL_FALSE);
}

TEST(Programs, LeavesNoGLErrorAndNoBindingsBehind) {
    testenv::Context();
    // glGetError hands out one recorded error per call, so errors left by earlier tests are
    // drained in a loop. Otherwise the check at the end could fail for something this test did not
    // do.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A vertex array bound by the host makes the check meaningful: a plugin that simply binds 0
    // when it is done would lose the host's binding, and the comparison below would show it.
    GLuint hostVao = 0;
    glGenVertexArrays(1, &hostVao);
    glBindVertexArray(hostVao);
    void* a = Plugin().Instantiate(320, 240);
    ASSERT_NE(a, nullptr);
    GLint vao = 0, buffer = 0, program = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<GLuint>(vao), hostVao);
    // The host bound no buffer or program in this test, so 0 is the state expected to be left
    // behind.
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(program, 0);
    Plugin().Deinstantiate(a);
    // Read after the release, so it covers errors from both creating and destroying the instance.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostVao);
}
