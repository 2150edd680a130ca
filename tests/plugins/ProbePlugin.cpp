// A small FFGL 2.1 effect written straight against the protocol (no
// framework): it draws its input scaled by a gain, or inverted. Built once
// clean and once per planted fault (PROBE_FAULT_*), so that the validator
// can be shown to fail exactly the check that matches each fault. Built
// with PROBE_LOOK_REFERENCE it draws the product's look in one plain pass
// instead (no analysis, no body, no lighting): the yardstick the bench
// measures the product's frame against.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "gl/FullScreenTriangle.h"
#include "gl/HostGLState.h"
#include "platform/Platform.h"
#include "sdk/FFGLTypes.h"

namespace {

using ffgl::MixedPtr;
using ffgl::MixedU32;

#if defined(PROBE_FAULT_DEFAULT_OUT_OF_RANGE)
constexpr float kGainDefault = 1.5f;  // outside the range 0..1 it reports
#else
constexpr float kGainDefault = 0.5f;
#endif

// The fair variants that change the type: a source draws a colour of its
// own (no input), a mixer blends its two inputs by the gain.
#if defined(PROBE_FAIR_STRAIGHT_SOURCE)
constexpr uint32_t kType = ffgl::kSource;
constexpr uint32_t kInputs = 0;
#elif defined(PROBE_FAIR_MIXER) || defined(PROBE_FAIR_ADDING_MIXER)
constexpr uint32_t kType = ffgl::kMixer;
constexpr uint32_t kInputs = 2;
#else
constexpr uint32_t kType = ffgl::kEffect;
constexpr uint32_t kInputs = 1;
#endif
#if defined(PROBE_LOOK_REFERENCE)
PluginInfoStruct g_info = {2, 1, {'K', 'V', 'R', '0'}, {'R', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e', ' ', 'L', 'o', 'o', 'k', 0, 0}, ffgl::kEffect};
#else
// The name is 16 characters wide: fifteen for "Validator Probe" and one zero.
PluginInfoStruct g_info = {2, 1, {'K', 'V', 'P', '0'}, {'V', 'a', 'l', 'i', 'd', 'a', 't', 'o', 'r', ' ', 'P', 'r', 'o', 'b', 'e', 0}, kType};
#endif
PluginExtendedInfoStruct g_extended = {1, 0, "Draws its input with a gain or inverted", "Kyr test plugin", 0, nullptr};
#if defined(PROBE_FAIR_FULL_NAME)
// The gain's name fills its 16 characters without a terminating NUL, as
// FFGL allows, and more text follows it in memory: a host reads 16.
struct FullName {
    char name[16];
    // Lies directly behind name, as char arrays have no padding between them. A reader that ran
    // past the 16 characters would get "Gain Of The InputXXXXXX" instead of "Gain Of The Inpu".
    char after[8];
};
const FullName g_fullName = {{'G', 'a', 'i', 'n', ' ', 'O', 'f', ' ', 'T', 'h', 'e', ' ', 'I', 'n', 'p', 'u'}, "tXXXXXX"};
const char* const kParamNames[3] = {g_fullName.name, "Mode", "Label"};
#else
const char* const kParamNames[3] = {"Gain", "Mode", "Label"};
#endif
// Kept apart from kParamNames because kGetParamDisplayName measures its text with strlen, which
// needs a terminator, and the full-name variant's gain name has none of its own.
const char* const kDisplayNames[3] = {"Gain", "Mode", "Label"};
#if defined(PROBE_FAIR_TEXT_PARAMETER)
// A third parameter of text: its value arrives as a char* (or null), which
// it reads, as any text parameter does.
constexpr uint32_t kParams = 3;
#else
constexpr uint32_t kParams = 2;
#endif
// With two parameters this index lies outside the range, so tests of the form kTextParam < kParams
// switch the text branches off without further #if blocks.
constexpr uint32_t kTextParam = 2;
// Serves both as the default reported to the host and as the label a new instance starts with, so
// the two agree.
const char* const kLabelDefault = "probe";
#if defined(PROBE_FAIR_OPTION_VALUES)
// Its option's values are not its elements' indices, as FFGL allows; the
// default is the fourth element's value.
const char* const kModeLabels[5] = {"Half", "Once", "Twice", "Four Times", "Sixteen Times"};
// Must have as many entries as kModeLabels, and its lowest value first and highest last, since
// kGetRange reports those two as the ends of the range.
const float kModeValues[5] = {0.5f, 1.0f, 2.0f, 4.0f, 16.0f};
constexpr float kModeDefault = 4.0f;
#else
const char* const kModeLabels[2] = {"Copy", "Invert"};
const float kModeValues[2] = {0.0f, 1.0f};
constexpr float kModeDefault = 0.0f;
#endif
// Counts the values, 5 or 2 depending on the variant, and bounds the lookups in both mode arrays.
constexpr uint32_t kModeCount = sizeof kModeValues / sizeof kModeValues[0];
bool g_defaultsReady = false;

const char* const kVertex = gl::kFullScreenTriangleVS;
// Both looks read the input with the same uniforms.
const char* const kFragmentHead = R"GLSL(#version 410 core
in vec2 uv;
out vec4 colour;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform float gain;
uniform float invert;
)GLSL";
#if defined(PROBE_FAULT_COLOUR_ABOVE_ALPHA)
const char* const kFragmentFault = "#define COLOUR_ABOVE_ALPHA 1\n";
#else
const char* const kFragmentFault = "";
#endif
#if defined(PROBE_LOOK_REFERENCE)
// The gold columns, the blue offset silhouette and the edge glow of the
// product at its default values, with the same fourteen input reads.
const char* const kFragment = R"GLSL(
uniform float time;
const float Columns = 160.0, Glitch = 0.5, Gold = 0.85, Blue = 0.4, Rate = 8.0;

float hash21(vec2 p) {
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec3 hash32(vec2 p) {
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}
vec4 srcPM(vec2 p) {
    vec2 q = clamp(p, 0.0, 1.0) * maxUV;
    return texture(inputTexture, min(q, maxUV - 0.5 / vec2(textureSize(inputTexture, 0))));
}
vec3 straight(vec4 c) { return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0); }
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float LU(vec2 p) { return luma(straight(srcPM(p))); }
float edgeMag(vec2 p, float r) {
    vec2 o = r / vec2(textureSize(inputTexture, 0));
    float tl = LU(p + vec2(-o.x, o.y)), tc = LU(p + vec2(0.0, o.y)), tr = LU(p + vec2(o.x, o.y));
    float ml = LU(p + vec2(-o.x, 0.0)), mr = LU(p + vec2(o.x, 0.0));
    float bl = LU(p + vec2(-o.x, -o.y)), bc = LU(p + vec2(0.0, -o.y)), br = LU(p + vec2(o.x, -o.y));
    return length(vec2((tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl), (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br)));
}
void main() {
    vec4 s4 = srcPM(uv);
    float t = floor(time * Rate);
    vec3 h = hash32(vec2(floor(uv.y * 45.0), t));
    vec2 q = uv + vec2(h.x < Glitch * 0.35 ? (h.y - 0.5) * 0.05 : 0.0, 0.0);
    float m = srcPM(q).a;
    float colI = 0.45 + 0.55 * hash21(vec2(floor(q.x * Columns), t * 0.3));
    float lines = fract(q.x * Columns) >= 0.35 ? 1.0 : 0.0;
    float y = luma(straight(srcPM(q)));
    vec3 gold = mix(vec3(1.0, 0.72, 0.28), vec3(1.0, 0.95, 0.75), pow(y, 2.0));
    vec3 c = gold * colI * lines * m * Gold * (0.6 + 0.8 * y);
    float mb = srcPM(vec2(uv.x + 0.012, uv.y)).a * (1.0 - m);
    c += vec3(0.304, 0.549, 0.990) * mb * Blue * lines;
    float edge = smoothstep(0.25, 0.5, edgeMag(q, 1.5)) * m;
    c += vec3(1.0, 0.9, 0.6) * edge * 0.8;
    float a = clamp(m * lines * 0.95 + mb * Blue * lines + edge, 0.0, 1.0) * clamp(gain * 2.0, 0.0, 1.0) + 0.0 * s4.a;
    c = clamp(c, 0.0, 1.0) * a;
    colour = invert > 0.5 ? vec4(a - c, a) : vec4(min(c, vec3(a)), a);
}
)GLSL";
#elif defined(PROBE_FAIR_STRAIGHT_SOURCE)
// Straight colour, as a source of API 2.1 gives it (the host premultiplies).
const char* const kFragment = R"GLSL(
void main() {
    colour = vec4(0.9, 0.6, 0.3, clamp(gain, 0.0, 1.0) * (invert > 0.5 ? 1.0 - uv.x : uv.x));
}
)GLSL";
#elif defined(PROBE_FAIR_ADDING_MIXER)
// The second input added over the first by the gain, as an additive mixer
// does: the gain is trusted to lie in its range 0..1, so a gain below it
// subtracts, and colour may then exceed alpha.
const char* const kFragment = R"GLSL(
uniform sampler2D secondTexture;
void main() {
    vec2 at = min(uv, vec2(0.9999)) * maxUV;
    colour = min(texture(inputTexture, at) + texture(secondTexture, at) * gain, vec4(1.0));
    if (invert > 0.5) colour.rgb = colour.a - colour.rgb;
}
)GLSL";
#elif defined(PROBE_FAIR_MIXER)
const char* const kFragment = R"GLSL(
uniform sampler2D secondTexture;
void main() {
    vec2 at = min(uv, vec2(0.9999)) * maxUV;
    colour = mix(texture(inputTexture, at), texture(secondTexture, at), clamp(gain, 0.0, 1.0));
    if (invert > 0.5) colour.rgb = colour.a - colour.rgb;
}
)GLSL";
#else
const char* const kFragment = R"GLSL(
void main() {
    vec4 c = texture(inputTexture, min(uv, vec2(0.9999)) * maxUV) * clamp(gain, 0.0, 1.0);
    if (invert > 0.5) c.rgb = c.a - c.rgb;
#if defined(COLOUR_ABOVE_ALPHA)
    c = vec4(1.0, 1.0, 1.0, 0.5);
#endif
    colour = c;
}
)GLSL";

#endif

// The members start at the same constants that Dispatch reports as defaults, so an instance draws
// correctly before the host has set a parameter. GL handles start at 0, meaning "not made yet".
struct Instance {
    float gain = kGainDefault;
    float mode = kModeDefault;
    std::string label = kLabelDefault;
    // The last time from kSetTime. It affects the picture only when the shader has a time uniform.
    double time = 0.0;
    GLuint program = 0, vertexArray = 0;
#if defined(PROBE_FAIR_OWN_CLOCK)
    // Runs from construction, independently of the time the host sets.
    std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
#endif
    // -1 marks a uniform the linked shader does not have. The glUniform calls ignore that
    // location, and ProcessFrame tests timeAt for it explicitly.
    GLint maxUV = -1, gainAt = -1, invertAt = -1, samplerAt = -1, timeAt = -1, secondAt = -1;
#if defined(PROBE_FAULT_FRAMEBUFFER_LEFT_BOUND)
    // Made by ProcessFrame on its first frame and freed by DeInitGL.
    GLuint ownFbo = 0, ownTexture = 0;
#endif
};

// GL joins the parts into one source in the order given. The null length array says that each part
// ends at its NUL. A failed compile deletes the shader and returns 0.
GLuint Compile(GLenum type, const char* const* parts, GLsizei count) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, count, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Needs a current context. On failure it may leave the program in the instance, so the caller
// follows up with DeInitGL.
bool InitGL(Instance* in) {
    if (!platform::InitialiseGlew()) return false;
    // The order is fixed: version line and shared uniforms, then the optional define, then the
    // body that uses both.
    const char* const fragment[3] = {kFragmentHead, kFragmentFault, kFragment};
    GLuint v = Compile(GL_VERTEX_SHADER, &kVertex, 1), f = Compile(GL_FRAGMENT_SHADER, fragment, 3);
    if (!v || !f) {
        // One stage may have compiled while the other failed, and these handles are locals that
        // DeInitGL cannot reach.
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    in->program = glCreateProgram();
    glAttachShader(in->program, v);
    glAttachShader(in->program, f);
    glLinkProgram(in->program);
    // The program still holds both shaders, so they are marked now and freed when it is deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(in->program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    in->maxUV = glGetUniformLocation(in->program, "maxUV");
    in->gainAt = glGetUniformLocation(in->program, "gain");
    in->invertAt = glGetUniformLocation(in->program, "invert");
    in->samplerAt = glGetUniformLocation(in->program, "inputTexture");
    // Only the reference look declares time, and only the mixer declares secondTexture; in the
    // other builds the lookups give -1.
    in->timeAt = glGetUniformLocation(in->program, "time");
    in->secondAt = glGetUniformLocation(in->program, "secondTexture");
    // Holds no attributes, since the vertex shader makes its own positions, but a core context
    // needs one bound to draw.
    glGenVertexArrays(1, &in->vertexArray);
    return true;
}

// Works on a half-built instance too, as handles still at 0 are skipped. The context must be
// current.
void DeInitGL(Instance* in) {
    if (in->program) glDeleteProgram(in->program);
    if (in->vertexArray) glDeleteVertexArrays(1, &in->vertexArray);
#if defined(PROBE_FAULT_FRAMEBUFFER_LEFT_BOUND)
    if (in->ownFbo) glDeleteFramebuffers(1, &in->ownFbo);
    if (in->ownTexture) glDeleteTextures(1, &in->ownTexture);
#endif
}

// A usable input record: a picture inside its allocation.
bool Usable(const FFGLTextureStruct* t) {
    // The null test must come first. The rest makes sure that maxUV divides by something above 0
    // and stays at 1 or less: 1920 in 2048 passes, 2048 in 1920 does not.
    return t && t->Width > 0 && t->Height > 0 && t->HardwareWidth >= t->Width && t->HardwareHeight >= t->Height;
}

#if defined(PROBE_FAIR_UNBINDS)
// What a plugin that trusts the host's default state does after its draw:
// everything it bound goes back to 0, as FFGL's default state has it.
void UnbindToDefault() {
    glUseProgram(0);
    glBindVertexArray(0);
    // The two calls after this one depend on unit 0: the texture bind acts on the active unit, and
    // the sampler call names unit 0 directly.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(0, 0);
}
#endif

uint32_t ProcessFrame(Instance* in, const ProcessOpenGLStruct* frame) {
#if defined(PROBE_FAULT_CRASH_ON_NULL_LIST)
    // Trusts the host to send a list with its inputs: a null one is read.
    if (!frame || frame->numInputTextures < kInputs) return ffgl::kFail;
#else
    if (!frame || frame->numInputTextures < kInputs || (kInputs > 0 && !frame->inputTextures)) return ffgl::kFail;
#endif
    for (uint32_t i = 0; i < kInputs; ++i)
        if (!Usable(frame->inputTextures[i])) return ffgl::kFail;
    static const FFGLTextureStruct kNoInput = {1, 1, 1, 1, 0};
    const FFGLTextureStruct& input = kInputs > 0 ? *frame->inputTextures[0] : kNoInput;
#if defined(PROBE_FAIR_UNBINDS)
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
#else
    // What the draw changes is kept and put back exactly; between the two
    // the state is the plain one.
    gl::HostGLState saved;
    saved.Enter();
#endif
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame->HostFBO);
#if defined(PROBE_FAULT_FRAMEBUFFER_LEFT_BOUND)
    // A pass into a framebuffer of its own that is still bound when the frame ends.
    if (!in->ownFbo) {
        glGenTextures(1, &in->ownTexture);
        glBindTexture(GL_TEXTURE_2D, in->ownTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &in->ownFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, in->ownFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, in->ownTexture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame->HostFBO);
    }
#endif
#if defined(PROBE_FAULT_BLEND_LEFT_ON)
    // Blending for its own draw (one, zero: a plain copy), never switched back off.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
#endif
    glUseProgram(in->program);
    glBindVertexArray(in->vertexArray);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glBindSampler(0, 0);
    glUniform1i(in->samplerAt, 0);
    if (kInputs > 1) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, frame->inputTextures[1]->Handle);
        glUniform1i(in->secondAt, 1);
        glActiveTexture(GL_TEXTURE0);
    }
    glUniform2f(in->maxUV, static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    float gain = std::isfinite(in->gain) ? in->gain : kGainDefault;
#if defined(PROBE_FAIR_OWN_CLOCK)
    // A pulse on a clock of its own, started when the instance was made.
    const float age = std::chrono::duration<float>(std::chrono::steady_clock::now() - in->made).count();
    gain *= 0.5f + 0.5f * std::sin(5.0f * age);
#endif
#if defined(PROBE_FAIR_CLOCK_SWITCH)
    // "Invert" also ramps the gain on the wall clock: a mode of its own the
    // host switches on, off by default (the plugin repeats at its defaults).
    if (in->mode > 0.5f) {
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // A ramp over every 2 s: two frames 0.6 s apart differ by a third of the gain or more.
        gain = static_cast<float>(std::fmod(now, 2.0) / 2.0);
    }
#endif
#if defined(PROBE_FAIR_SLOW)
    // A slow renderer (a heavy shader on a software renderer, say): every
    // frame takes 600 ms more, whatever the machine's load.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
#endif
    glUniform1f(in->gainAt, gain);
    glUniform1f(in->invertAt, in->mode);
    if (in->timeAt >= 0) glUniform1f(in->timeAt, static_cast<float>(std::fmod(in->time, 4096.0)));
    glDrawArrays(GL_TRIANGLES, 0, 3);
#if defined(PROBE_FAULT_GL_ERROR)
    glEnable(GL_TEXTURE_2D);  // not a capability in a core context: GL_INVALID_ENUM
#endif
    if (kInputs > 1) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
#if defined(PROBE_FAIR_UNBINDS)
    UnbindToDefault();
    glDisable(GL_BLEND);
#else
    saved.Leave();
#if defined(PROBE_FAULT_BLEND_LEFT_ON)
    glEnable(GL_BLEND);  // the slip: left on
#endif
#endif
#if defined(PROBE_FAULT_FRAMEBUFFER_LEFT_BOUND)
    glBindFramebuffer(GL_FRAMEBUFFER, in->ownFbo);
#endif
    return ffgl::kSuccess;
}

#if defined(PROBE_FAULT_CRASH_ON_NAN)
// Written through when a NaN arrives: an access violation, as a real slip would give.
int* volatile g_nowhere = nullptr;
#endif

// Stores the value unchecked, with no clamping to the reported range; the shaders clamp the gain
// when they use it. An index other than 0 or 1 returns false, which Dispatch turns into kFail.
bool SetParameter(Instance* in, uint32_t index, float value) {
#if defined(PROBE_FAULT_CRASH_ON_NAN)
    // The pointer is volatile, so the compiler has to load it at run time and cannot reason the
    // null store away. Infinities pass, as only NaN is tested.
    if (std::isnan(value)) *g_nowhere = 1;
#endif
#if defined(PROBE_FAULT_ABORT_ON_NAN)
    if (std::isnan(value)) std::abort();  // an assertion of its own, say
#endif
    if (index == 0) in->gain = value;
    else if (index == 1) in->mode = value;
    else return false;
    return true;
}

// An index other than 0 reads as the mode, so callers check for u < 2 first.
float GetParameter(const Instance* in, uint32_t index) { return index == 0 ? in->gain : in->mode; }

FFMixed Float(float v) { return ffgl::MixedFloat(v); }

// The first switch serves codes that work without an instance, the second those that need one,
// with the null check between them. A code unknown to both ends in kFail.
FFMixed Dispatch(uint32_t code, FFMixed input, void* id) {
    Instance* in = static_cast<Instance*>(id);
    // Two views of the same union; which one holds meaning depends on the code, so the pointer
    // must not be followed before the case is known.
    const void* p = input.PointerValue;
    const uint32_t u = input.UIntValue;
    switch (code) {
    case ffgl::kGetInfo: return MixedPtr(&g_info);
    case ffgl::kGetExtendedInfo: return MixedPtr(&g_extended);
    case ffgl::kInitialiseV2: g_defaultsReady = true; return MixedU32(ffgl::kSuccess);
    case ffgl::kDeinitialise: g_defaultsReady = false; return MixedU32(ffgl::kSuccess);
    case ffgl::kGetNumParameters: return MixedU32(kParams);
    case ffgl::kGetParameterName: return MixedPtr(u < kParams ? kParamNames[u] : nullptr);
    case ffgl::kGetParameterType:
        // The order of the tests decides: index 2 reaches the text type only if kParams is 3, and
        // with two parameters it falls through to kFail.
        return MixedU32(u == 0 ? ffgl::kTypeStandard : u == 1 ? ffgl::kTypeOption : u < kParams ? ffgl::kTypeText : ffgl::kFail);
    case ffgl::kGetParameterDefault:
        // The text default travels as a pointer and the other two as floats, so a host has to know
        // the parameter's type before it reads the answer.
        return u == 0 ? Float(kGainDefault) : u == 1 ? Float(kModeDefault) : u < kParams ? MixedPtr(kLabelDefault) : MixedU32(ffgl::kFail);
    case ffgl::kGetParameterUsage: return MixedU32(u < kParams ? 0 : ffgl::kFail);
    case ffgl::kGetNumParameterElements:
        return MixedU32(u == 0 ? 1 : u == 1 ? kModeCount : u < kParams ? 1 : ffgl::kFail);
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue: {
        const auto* e = static_cast<const ParamElementIndexStruct*>(p);
        // Only the option has named elements. The bound keeps both array lookups below inside the
        // variant's 2 or 5 entries.
        const bool known = e && e->ParameterNumber == 1 && e->ElementNumber < kModeCount;
        if (code == ffgl::kGetParameterElementName) return MixedPtr(known ? kModeLabels[e->ElementNumber] : nullptr);
        // Returns the value and not the index: with the option values variant, element 3 ("Four
        // Times") gives 4.
        return known ? Float(kModeValues[e->ElementNumber]) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetRange: {
        // Used in both directions: parameterNumber comes from the host, and range is written back
        // into the host's struct.
        auto* r = static_cast<GetRangeStruct*>(const_cast<void*>(p));
        if (!r) return MixedU32(ffgl::kFail);
#if defined(PROBE_FAIR_NO_RANGE)
        // Its parameters run 0..1, which hosts assume when GET_RANGE fails.
        return MixedU32(ffgl::kFail);
#endif
        // The mode's range comes from the ends of kModeValues: 0 to 1 normally, 0.5 to 16 with the
        // option values.
        r->range = r->parameterNumber == 1 ? RangeStruct{kModeValues[0], kModeValues[kModeCount - 1]} : RangeStruct{0.0f, 1.0f};
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kGetPluginCaps:
        // Minimum and maximum are equal, so the host must connect exactly kInputs inputs. Time is
        // announced because kSetTime stores it.
        return MixedU32(u == ffgl::kCapMinInputFrames || u == ffgl::kCapMaxInputFrames ? kInputs
                        : u == ffgl::kCapSetTime                                       ? ffgl::kTrue
                                                                                       : ffgl::kFalse);
    case ffgl::kGetParamGroup:
    case ffgl::kGetParamDisplayName: {
#if defined(PROBE_FAIR_API21_NO_NEW_CODES)
        // Codes newer than the API 2.1 it declares: it knows none of them.
        return MixedU32(ffgl::kFail);
#endif
        const auto* s = static_cast<const GetStringStruct*>(p);
        // A display name is given only for an instance, while the group can be asked for without
        // one. A buffer with no room is refused before anything is written.
        if (!s || s->stringBuffer.maxToWrite == 0 || (code == ffgl::kGetParamDisplayName && !in)) return MixedU32(ffgl::kFail);
        if (s->parameterNumber >= kParams) return MixedU32(ffgl::kFail);
        const char* text = code == ffgl::kGetParamGroup ? "" : kDisplayNames[s->parameterNumber];
        // Copies at most maxToWrite characters and adds no terminator: "Gain" fills 4 bytes of a
        // larger buffer, and a limit of 3 leaves "Gai".
        std::memcpy(s->stringBuffer.address, text, std::min<size_t>(std::strlen(text), s->stringBuffer.maxToWrite));
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kGetFileParameterExtension: return MixedPtr(nullptr);
    case ffgl::kGetThumbnail:
#if defined(PROBE_FAULT_HANG_ON_THUMBNAIL)
        // Never answers, and never ends its process either.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
    // The thumbnail request falls through to here when the hanging loop is not built in, so both
    // codes are answered as unsupported.
    case ffgl::kGetSeparatorElementIndex: return MixedU32(ffgl::kFail);
    case ffgl::kInstantiateGL: {
        const auto* v = static_cast<const FFGLViewportStruct*>(p);
        // The viewport must be given but is not read: the draw uses the one that is current when
        // the frame arrives.
        if (!v) return ffgl::FailPointer();
        Instance* made = new (std::nothrow) Instance();
        if (!made) return ffgl::FailPointer();
        if (!InitGL(made)) {
            // Has to run before the delete, as InitGL may have stored a program that failed to
            // link.
            DeInitGL(made);
            delete made;
            return ffgl::FailPointer();
        }
        return MixedPtr(made);
    }
    default:
        break;
    }
    // Everything below needs an instance.
    if (!in) return MixedU32(ffgl::kFail);
    switch (code) {
    case ffgl::kDeinstantiateGL:
        DeInitGL(in);
        // The id is dead after this, and a further call with it would read freed memory.
        delete in;
        return MixedU32(ffgl::kSuccess);
    case ffgl::kProcessOpenGL: return MixedU32(ProcessFrame(in, static_cast<const ProcessOpenGLStruct*>(p)));
    case ffgl::kSetParameter: {
        const auto* s = static_cast<const SetParameterStruct*>(p);
        if (!s) return MixedU32(ffgl::kFail);
        // In builds with two parameters the second test is false, so index 2 goes on to
        // SetParameter and is refused there.
        if (s->ParameterNumber == kTextParam && kTextParam < kParams) {
            // Copied at once: the host's text lives for the call alone.
            const char* text = static_cast<const char*>(s->NewParameterValue.PointerValue);
            // A std::string may not be assigned a null pointer, and the host is allowed to send
            // one.
            in->label = text ? text : "";
            return MixedU32(ffgl::kSuccess);
        }
        return MixedU32(SetParameter(in, s->ParameterNumber, ffgl::FloatFromMixed(s->NewParameterValue)) ? ffgl::kSuccess : ffgl::kFail);
    }
    case ffgl::kGetParameter:
        // Points into the instance's own string, so it holds only until the label is set again or
        // the instance is deleted.
        if (u == kTextParam && kTextParam < kParams) return MixedPtr(in->label.c_str());
        return u < 2 ? Float(GetParameter(in, u)) : MixedU32(ffgl::kFail);
    case ffgl::kGetParameterDisplay: {
        // Static so that it outlives the call. Instances share it, and the next request overwrites
        // it. snprintf cuts a longer label to 15 characters and a terminator; a gain of 0.5 reads
        // "0.500".
        static char text[16];
        if (u == kTextParam && kTextParam < kParams) std::snprintf(text, sizeof text, "%s", in->label.c_str());
        else std::snprintf(text, sizeof text, "%.3f", u < 2 ? static_cast<double>(GetParameter(in, u)) : 0.0);
        return MixedPtr(text);
    }
    case ffgl::kSetTime:
        if (!p) return MixedU32(ffgl::kFail);
        // The time comes as a pointer to a double, not as a value in the union.
        in->time = *static_cast<const double*>(p);
        return MixedU32(ffgl::kSuccess);
    case ffgl::kResize:
    case ffgl::kSetBeatInfo:
    case ffgl::kSetHostInfo:
    case ffgl::kSetParameterElementValue:
    case ffgl::kGetParameterEvents:
        // These are acknowledged when they carry data, but nothing is kept, as the drawing does
        // not depend on them.
        return MixedU32(p ? ffgl::kSuccess : ffgl::kFail);
    case ffgl::kGetInputStatus: return MixedU32(u < 1 ? 1 : ffgl::kFail);
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kSetSampleRate: return MixedU32(ffgl::kSuccess);
    default: return MixedU32(ffgl::kFail);
    }
}

}  // namespace

// The one function the host calls; the code chooses the operation, and the id is the pointer that
// kInstantiateGL returned, or null for codes that need no instance.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instanceID) {
    return Dispatch(code, input, instanceID);
}
