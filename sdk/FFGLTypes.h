// Binary protocol of FFGL 2.1: function codes, result values and the
// structs hosts pass across plugMain. Layouts are fixed by the protocol;
// the static_asserts at the end keep them honest on every compiler.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// C linkage keeps the exported name unmangled, so a host can look it up by its plain name.
#define FFGL_EXPORT extern "C" __declspec(dllexport)
#define FFGL_CALL __stdcall
#else
// Default visibility keeps the entry exported even in a build that hides its symbols with
// -fvisibility=hidden.
#define FFGL_EXPORT extern "C" __attribute__((visibility("default")))
#define FFGL_CALL
#endif

typedef unsigned int FFGLuint;  // GLuint, without pulling in GL headers

// An untagged eight-byte value: nothing in it says which member is in use. The function code
// decides, and for parameter values the parameter's type as well. A float has no member of its own
// and travels as its bits in UIntValue (MixedFloat, FloatFromMixed).
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

typedef FFMixed(FFGL_CALL* FFGLPlugMainFunc)(uint32_t code, FFMixed input, void* instanceID);
typedef void(FFGL_CALL* FFGLLogFunc)(char* message);
typedef void(FFGL_CALL* FFGLSetLogCallbackFunc)(FFGLLogFunc log);

namespace ffgl {

constexpr uint32_t kSuccess = 0;
// All 32 bits set. Read as a float this pattern is a NaN, so a finite float result cannot be
// mistaken for a failure.
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;

// These numbers are what hosts send, so a value must not be renumbered. The fixed underlying type
// lets an arbitrary uint32_t be compared or cast without undefined behaviour. A new code also
// needs a row in kCallCodes, or FindCallCode reports it as unknown.
enum FunctionCode : uint32_t {
    kGetInfo = 0,
    // Retired codes keep their numbers and table rows: FindCallCode(1) still gives a named row,
    // while 24, which lies in the gap after kResize, gives null.
    kInitialiseRetired = 1,
    kDeinitialise = 2,
    kProcessFrameRetired = 3,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kInstantiateRetired = 11,
    kDeinstantiateRetired = 12,
    kGetExtendedInfo = 13,
    kProcessFrameCopyRetired = 14,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParamGroup = 50,
    kGetParamDisplayName = 51,
};

// What a call's input carries: nothing, a number in its low half, or a
// pointer to a record.
enum class CallInput { None, Number, Record };

// Every function code by its protocol name, with what its input carries.
struct CallCode {
    FunctionCode code;
    const char* name;
    // Number means UIntValue is to be read, Record means PointerValue. None concerns the input
    // alone: DEINSTANTIATE_GL still needs its instance, which comes as the separate instanceID
    // argument.
    CallInput input;
};
constexpr CallCode kCallCodes[] = {
    {kGetInfo, "GET_INFO", CallInput::None},
    {kInitialiseRetired, "INITIALISE (retired)", CallInput::None},
    {kDeinitialise, "DEINITIALISE", CallInput::None},
    {kProcessFrameRetired, "PROCESS_FRAME (retired)", CallInput::None},
    {kGetNumParameters, "GET_NUM_PARAMETERS", CallInput::None},
    {kGetParameterName, "GET_PARAMETER_NAME", CallInput::Number},
    {kGetParameterDefault, "GET_PARAMETER_DEFAULT", CallInput::Number},
    {kGetParameterDisplay, "GET_PARAMETER_DISPLAY", CallInput::Number},
    {kSetParameter, "SET_PARAMETER", CallInput::Record},
    {kGetParameter, "GET_PARAMETER", CallInput::Number},
    {kGetPluginCaps, "GET_PLUGIN_CAPS", CallInput::Number},
    {kInstantiateRetired, "INSTANTIATE (retired)", CallInput::None},
    {kDeinstantiateRetired, "DEINSTANTIATE (retired)", CallInput::None},
    {kGetExtendedInfo, "GET_EXTENDED_INFO", CallInput::None},
    {kProcessFrameCopyRetired, "PROCESS_FRAME_COPY (retired)", CallInput::None},
    {kGetParameterType, "GET_PARAMETER_TYPE", CallInput::Number},
    {kGetInputStatus, "GET_INPUT_STATUS", CallInput::Number},
    {kProcessOpenGL, "PROCESS_OPENGL", CallInput::Record},
    {kInstantiateGL, "INSTANTIATE_GL", CallInput::Record},
    {kDeinstantiateGL, "DEINSTANTIATE_GL", CallInput::None},
    {kSetTime, "SET_TIME", CallInput::Record},
    {kConnect, "CONNECT", CallInput::None},
    {kDisconnect, "DISCONNECT", CallInput::None},
    {kResize, "RESIZE", CallInput::Record},
    {kGetNumParameterElements, "GET_NUM_PARAMETER_ELEMENTS", CallInput::Number},
    {kGetParameterUsage, "GET_PARAMETER_USAGE", CallInput::Number},
    {kGetPluginShortName, "GET_PLUGIN_SHORT_NAME", CallInput::None},
    {kInitialiseV2, "INITIALISE_V2", CallInput::None},
    {kGetParameterElementName, "GET_PARAMETER_ELEMENT_NAME", CallInput::Record},
    {kGetParameterElementValue, "GET_PARAMETER_ELEMENT_VALUE", CallInput::Record},
    {kSetParameterElementValue, "SET_PARAMETER_ELEMENT_VALUE", CallInput::Record},
    {kSetBeatInfo, "SET_BEATINFO", CallInput::Record},
    {kSetHostInfo, "SET_HOSTINFO", CallInput::Record},
    {kSetSampleRate, "SET_SAMPLERATE", CallInput::Number},
    {kGetRange, "GET_RANGE", CallInput::Record},
    {kGetThumbnail, "GET_THUMBNAIL", CallInput::Record},
    {kGetNumFileParameterExtensions, "GET_NUM_FILE_PARAMETER_EXTENSIONS", CallInput::Number},
    {kGetFileParameterExtension, "GET_FILE_PARAMETER_EXTENSION", CallInput::Record},
    {kGetParameterVisibility, "GET_PARAMETER_VISIBILITY", CallInput::Number},
    {kGetParameterEvents, "GET_PARAMETER_EVENTS", CallInput::Record},
    {kGetNumElementSeparators, "GET_NUM_ELEMENT_SEPARATORS", CallInput::Number},
    {kGetSeparatorElementIndex, "GET_SEPARATOR_ELEMENT_INDEX", CallInput::Record},
    {kEnablePluginCap, "ENABLE_PLUGIN_CAP", CallInput::Number},
    {kGetParamGroup, "GET_PARAM_GROUP", CallInput::Record},
    {kGetParamDisplayName, "GET_PARAM_DISPLAY_NAME", CallInput::Record},
};

// The row of `code`; null for a code the protocol does not have.
constexpr const CallCode* FindCallCode(uint32_t code) {
    // The codes have gaps, so a code is not its row's index: 31 sits at index 24. Searching by
    // value also frees the table from any order.
    for (const CallCode& c : kCallCodes)
        if (c.code == code) return &c;
    return nullptr;
}

enum PluginType : uint32_t { kEffect = 0, kSource = 1, kMixer = 2 };

// Asked for through kGetPluginCaps, in a number space apart from the function codes:
// kCapMinInputFrames and kGetPluginCaps are both 10.
enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinInputFrames = 10,
    kCapMaxInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

enum ParamType : uint32_t {
    kTypeBoolean = 0,
    kTypeEvent = 1,
    kTypeRed = 2,
    kTypeGreen = 3,
    kTypeBlue = 4,
    kTypeXPos = 5,
    kTypeYPos = 6,
    kTypeStandard = 10,
    kTypeOption = 11,
    kTypeBuffer = 12,
    kTypeInteger = 13,
    kTypeFile = 14,
    kTypeText = 100,
    kTypeHue = 200,
    kTypeSaturation = 201,
    kTypeBrightness = 202,
    kTypeAlpha = 203,
};

// One bit per kind of change, so several fit in one eventFlags: a new display name and a new value
// together are 0x02 | 0x04 = 0x06.
constexpr uint64_t kEventVisibility = 0x01;
constexpr uint64_t kEventDisplayName = 0x02;
constexpr uint64_t kEventValue = 0x04;
constexpr uint64_t kEventElements = 0x08;

}  // namespace ffgl

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    // Exactly four characters with no room for a terminator, so it must not be read as a C string.
    char PluginUniqueID[4];
    // A name of 16 characters fills the field and leaves no terminating zero; readers have to stop
    // at 16.
    char PluginName[16];
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    // Four bytes of padding follow, to align the pointer: 4 + 4 + 8 + 8 + 4 + 4 + 8 = 40, the size
    // asserted below.
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    // Numeric types carry float bits here, text types a pointer to characters. Reading the wrong
    // member gives a meaningless number or an invalid pointer.
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

// Carries data both ways: the caller names the parameter, the answer is written into range.
struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

struct StringBufferStruct {
    char* address;
    // Limits what may be written at address; the buffer belongs to the caller.
    uint32_t maxToWrite;
};

struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    void* rgbaPixelBuffer;
};

struct FFGLViewportStruct {
    FFGLuint x;
    FFGLuint y;
    FFGLuint width;
    FFGLuint height;
};

// Width and Height measure the picture, the Hardware sizes the allocation around it. Their ratio
// is the largest texture coordinate in use: a picture 6 wide in an allocation of 8 ends at u =
// 0.75.
struct FFGLTextureStruct {
    uint32_t Width;
    uint32_t Height;
    uint32_t HardwareWidth;
    uint32_t HardwareHeight;
    FFGLuint Handle;
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    // An array of numInputTextures pointers, not of structs, so the array and the entry are two
    // separate pointers to check before a texture is read.
    FFGLTextureStruct** inputTextures;
    // A plugin that binds framebuffers of its own needs this name to return to the host's target.
    FFGLuint HostFBO;
};

struct ParamElementIndexStruct {  // element name/value, extension, separator
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    // The 64-bit flags force eight-byte alignment, so each event takes 4 + 4 (padding) + 8 = 16
    // bytes, which is also the stride of the events array.
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents;
    ParamEventStruct* events;
};

// Holds only with eight-byte pointers, so a 32-bit build stops here. The asserts check sizes, not
// member order: swapping Width and HardwareWidth would still give 20 and pass.
static_assert(sizeof(FFMixed) == 8, "FFMixed");
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct");
static_assert(sizeof(PluginExtendedInfoStruct) == 40, "PluginExtendedInfoStruct");
static_assert(sizeof(SetParameterStruct) == 16, "SetParameterStruct");
static_assert(sizeof(SetBeatinfoStruct) == 8, "SetBeatinfoStruct");
static_assert(sizeof(SetHostinfoStruct) == 16, "SetHostinfoStruct");
static_assert(sizeof(GetRangeStruct) == 12, "GetRangeStruct");
static_assert(sizeof(StringBufferStruct) == 16, "StringBufferStruct");
static_assert(sizeof(GetStringStruct) == 24, "GetStringStruct");
static_assert(sizeof(GetThumbnailStruct) == 16, "GetThumbnailStruct");
static_assert(sizeof(FFGLViewportStruct) == 16, "FFGLViewportStruct");
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct");
static_assert(sizeof(ProcessOpenGLStruct) == 24, "ProcessOpenGLStruct");
static_assert(sizeof(ParamElementIndexStruct) == 8, "ParamElementIndexStruct");
static_assert(sizeof(SetParameterElementValueStruct) == 16, "SetParameterElementValueStruct");
static_assert(sizeof(ParamEventStruct) == 16, "ParamEventStruct");
static_assert(sizeof(GetParamEventsStruct) == 16, "GetParamEventsStruct");

namespace ffgl {

inline FFMixed MixedU32(uint32_t v) {
    FFMixed m;
    // Writing UIntValue alone would leave the other four bytes indeterminate for a receiver that
    // reads the whole value.
    m.PointerValue = nullptr;  // zero all 8 bytes first
    m.UIntValue = v;
    return m;
}
inline FFMixed MixedPtr(const void* p) {
    FFMixed m;
    // The union has no const member, so constness is lost here; the receiver must not write
    // through it on that account. Ownership does not move either: the object has to outlive the
    // receiver's use of it.
    m.PointerValue = const_cast<void*>(p);
    return m;
}
inline FFMixed MixedFloat(float f) {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(f), "float bits");
    // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, not 1. memcpy
    // does this without breaking the aliasing rules.
    std::memcpy(&bits, &f, sizeof bits);
    return MixedU32(bits);
}
// Inverse of MixedFloat; the upper half is ignored. Every bit pattern is accepted, so the result
// can be NaN or infinite.
inline float FloatFromMixed(FFMixed m) {
    float f;
    uint32_t bits = m.UIntValue;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// Failure for calls that answer with a pointer. It is not null: the low half is kFail and the rest
// zero, so a caller has to compare with kFail before following the pointer.
inline FFMixed FailPointer() { return MixedU32(kFail); }

}  // namespace ffgl
