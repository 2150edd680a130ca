// A small FFGL 2.1 effect whose GPU cost is known exactly, for `kyrhost
// cost` to be checked against. Its "Pass" option picks what one frame
// draws:
//   Copy       one read of the input per output pixel;
//   Blur 3x3   nine reads per pixel;
//   Loop       "Reads" reads per pixel in a loop (1 + 15 x Reads, rounded);
//   Half Size  one read per pixel of a half-size target, blitted up;
//   Discard    one read per pixel, then the left half discarded;
//   MAD 128, MAD 256   one read, then 128 or 256 dependent multiply-adds
//              of a vec4, each a program of its own;
//   Data Loop  a loop of (x mod 16) trips at pixel column x, a program of
//              its own (a mean of 7.5 over a width that is a multiple of 16).
// Built twice: against GLEW (COST_PROBE_GLEW), and with a loader of its
// own that asks eglGetProcAddress for every entry point. Built as a mixer
// (COST_PROBE_MIXER), the Copy pass reads each of its two inputs once; as
// a source (COST_PROBE_SOURCE), no input and no texture at all.
#if defined(COST_PROBE_GLEW)
#include <GL/glew.h>
#else
#include <EGL/egl.h>
#include <GL/glcorearb.h>
#endif

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "gl/FullScreenTriangle.h"
#include "sdk/FFGLTypes.h"

namespace {

using ffgl::MixedPtr;
using ffgl::MixedU32;

#if defined(COST_PROBE_MIXER)
// The input count of the build drives the validation in ProcessFrame, the choice between real and
// blank textures, and the minimum and maximum inputs reported to the host.
constexpr uint32_t kInputs = 2;
// The name field is 16 characters, filled out with zeros by hand, since it is a plain array and
// not a string.
PluginInfoStruct g_info = {2, 1, {'K', 'C', 'P', 'M'}, {'C', 'o', 's', 't', ' ', 'M', 'i', 'x', 'e', 'r', 0, 0, 0, 0, 0, 0}, ffgl::kMixer};
#elif defined(COST_PROBE_SOURCE)
constexpr uint32_t kInputs = 0;
PluginInfoStruct g_info = {2, 1, {'K', 'C', 'P', 'S'}, {'C', 'o', 's', 't', ' ', 'S', 'o', 'u', 'r', 'c', 'e', 0, 0, 0, 0, 0}, ffgl::kSource};
#else
constexpr uint32_t kInputs = 1;
PluginInfoStruct g_info = {2, 1, {'K', 'C', 'P', '0'}, {'C', 'o', 's', 't', ' ', 'P', 'r', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0}, ffgl::kEffect};
#endif
PluginExtendedInfoStruct g_extended = {1, 0, "Draws passes of known cost", "Kyr test plugin", 0, nullptr};
// The position is the parameter number that Dispatch switches on: 0 is stored in Instance::pass, 1
// in Instance::reads.
const char* const kParamNames[2] = {"Pass", "Reads"};
constexpr uint32_t kPasses = 8;
const char* const kPassLabels[kPasses] = {"Copy", "Blur 3x3", "Loop", "Half Size", "Discard", "MAD 128", "MAD 256", "Data Loop"};
// The order is shared three ways: with kPassLabels, with the element values the host sends back,
// and with the literal numbers 1, 2 and 4 that the fragment shader compares `pass` to. Moving an
// entry means changing all of them.
enum Pass { kCopy, kBlur, kLoop, kHalf, kDiscard, kMad128, kMad256, kDataLoop };

#if defined(COST_PROBE_GLEW)
// GLEW declares the GL 1.1 entry points as functions, without pointer types.
using PFNGLGENTEXTURESPROC = decltype(&glGenTextures);
using PFNGLBINDTEXTUREPROC = decltype(&glBindTexture);
using PFNGLTEXIMAGE2DPROC = decltype(&glTexImage2D);
using PFNGLTEXPARAMETERIPROC = decltype(&glTexParameteri);
using PFNGLDELETETEXTURESPROC = decltype(&glDeleteTextures);
using PFNGLVIEWPORTPROC = decltype(&glViewport);
using PFNGLGETINTEGERVPROC = decltype(&glGetIntegerv);
using PFNGLDRAWARRAYSPROC = decltype(&glDrawArrays);
#endif

// The entry points it uses, however they were found.
struct GL {
    // Each member is the GL name without its "gl" prefix, because ENTRY builds both the member and
    // the entry point from that one word.
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUNIFORM4FPROC Uniform4f;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
    PFNGLACTIVETEXTUREPROC ActiveTexture;
    PFNGLGENTEXTURESPROC GenTextures;
    PFNGLBINDTEXTUREPROC BindTexture;
    PFNGLTEXIMAGE2DPROC TexImage2D;
    PFNGLTEXPARAMETERIPROC TexParameteri;
    PFNGLDELETETEXTURESPROC DeleteTextures;
    PFNGLVIEWPORTPROC Viewport;
    PFNGLGETINTEGERVPROC GetIntegerv;
    PFNGLDRAWARRAYSPROC DrawArrays;
} gl;

// Fills `gl`, which everything below calls through, so it has to succeed before any other GL work.
// It needs a current context and runs again for each instance made.
bool LoadGL() {
#if defined(COST_PROBE_GLEW)
    // Must be set before glewInit: it makes GLEW load entry points even where the driver's
    // extension string does not announce them, as can happen in a core context.
    glewExperimental = GL_TRUE;
    // In an EGL context GLEW finds no GLX display after it loaded the entry points.
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) return false;
#define ENTRY(name) gl.name = gl##name
#else
// The name is turned into text and joined to the prefix, so CreateShader asks for
// "glCreateShader"; decltype casts the result to that member's own pointer type.
#define ENTRY(name) gl.name = reinterpret_cast<decltype(gl.name)>(eglGetProcAddress("gl" #name))
#endif
    ENTRY(CreateShader); ENTRY(ShaderSource); ENTRY(CompileShader); ENTRY(GetShaderiv); ENTRY(DeleteShader);
    ENTRY(CreateProgram); ENTRY(AttachShader); ENTRY(LinkProgram); ENTRY(GetProgramiv); ENTRY(DeleteProgram);
    ENTRY(UseProgram); ENTRY(GetUniformLocation); ENTRY(Uniform1i); ENTRY(Uniform2f); ENTRY(Uniform4f); ENTRY(GenVertexArrays);
    ENTRY(BindVertexArray); ENTRY(DeleteVertexArrays); ENTRY(GenFramebuffers); ENTRY(BindFramebuffer);
    ENTRY(FramebufferTexture2D); ENTRY(DeleteFramebuffers); ENTRY(BlitFramebuffer); ENTRY(ActiveTexture);
    ENTRY(GenTextures); ENTRY(BindTexture); ENTRY(TexImage2D); ENTRY(TexParameteri); ENTRY(DeleteTextures);
    ENTRY(Viewport); ENTRY(GetIntegerv); ENTRY(DrawArrays);
#undef ENTRY
    return gl.CreateShader && gl.DrawArrays && gl.BlitFramebuffer && gl.GetIntegerv;
}

const char* const kVertex = gl::kFullScreenTriangleVS;
#if defined(COST_PROBE_MIXER)
// InitGL puts this between the #version line and kFragment, so that the shader's own #if picks the
// matching branch.
const char* const kKind = "#define MIXER 1\n";
#elif defined(COST_PROBE_SOURCE)
const char* const kKind = "#define SOURCE 1\n";
#else
const char* const kKind = "";
#endif
// Has no #version line of its own: GLSL wants that first, and the define from kKind must come
// after it, so InitGL joins the three. Copy, Half Size and Discard share the last branch; Discard
// reads before it discards, so the dropped left half still pays for its read. The Loop pass
// fetches texels (0,0), (1,0) and so on, the same ones for each pixel.
const char* const kFragment = R"GLSL(// cost probe
in vec2 uv;
out vec4 colour;
uniform sampler2D inputTexture;
uniform sampler2D secondTexture;
uniform vec2 maxUV;
uniform int pass;   // as the Pass option
uniform int reads;  // the Loop's count
vec4 at(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }
void main() {
    vec2 texel = 1.0 / vec2(textureSize(inputTexture, 0));  // a query: no texel fetched
    vec4 c = vec4(0.0);
    if (pass == 1) {
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) c += at(uv + vec2(x, y) * texel) / 9.0;
    } else if (pass == 2) {
        for (int i = 0; i < reads; ++i) c += texelFetch(inputTexture, ivec2(i, 0), 0) / float(reads);
    } else {
#if defined(SOURCE)
        c = vec4(uv, 0.5, 1.0);
#elif defined(MIXER)
        c = 0.5 * (at(uv) + texture(secondTexture, clamp(uv, 0.0, 1.0) * maxUV));
#else
        c = at(uv);
#endif
        if (pass == 4 && uv.x < 0.5) discard;
    }
    colour = c;
}
)GLSL";

// One read, then `n` dependent multiply-adds of a vec4.
std::string MadFragment(int n) {
    std::string text = "#version 410 core\n// cost probe MAD " + std::to_string(n) +
                       "\nin vec2 uv;\nout vec4 colour;\nuniform sampler2D inputTexture;\nuniform vec2 maxUV;\n"
                       "uniform vec4 k;\nvoid main() {\n    vec4 x = texture(inputTexture, uv * maxUV);\n";
    // The loop is unrolled into the text, so the shader has no loop counter or branch to add to
    // the cost. Each line needs the x of the line before, which keeps the steps in sequence.
    for (int i = 0; i < n; ++i) text += "    x = x * k.x + k.y;\n";
    return text + "    colour = x;\n}\n";
}

// Trips come from the low four bits of the pixel column: column 5 takes 5, column 15 takes 15,
// column 16 starts again at 0. Sixteen neighbouring columns add up to 120 trips, hence the mean of
// 7.5. It samples no texture.
const char* const kDataLoopFragment = R"GLSL(#version 410 core
// cost probe data loop
in vec2 uv;
out vec4 colour;
uniform vec4 k;
void main() {
    int trips = int(gl_FragCoord.x) & 15;
    vec4 x = vec4(uv, 0.0, 1.0);
    for (int i = 0; i < trips; ++i) {
        x = x * k.x + k.y;
    }
    colour = x;
}
)GLSL";

// A program and the places of its uniforms (-1 where it has none).
struct Drawn {
    // 0 means nothing was created, which DeInitGL relies on.
    GLuint program = 0;
    GLint maxUV = -1, passAt = -1, readsAt = -1, samplerAt = -1, secondAt = -1, kAt = -1;
};

// One per kInstantiateGL, handed to the host as an opaque pointer and deleted in kDeinstantiateGL.
// Zero handles mark what has not been created, so a half-built instance can be torn down too.
struct Instance {
    // Kept just as the host set them, so that kGetParameter returns the same value; rounding and
    // the guard against non-finite values wait until ProcessFrame.
    float pass = 0.0f, reads = 0.0f;
    uint32_t width = 0, height = 0;
    Drawn plain, mad128, mad256, dataLoop;
    GLuint vertexArray = 0, halfFbo = 0, halfTexture = 0, blank = 0;
};

// Compiles one shader and returns its handle, or 0 when it fails, with the failed shader already
// deleted. The null length array means the text must be NUL-terminated.
GLuint Stage(GLenum type, const char* text) {
    const GLuint s = gl.CreateShader(type);
    gl.ShaderSource(s, 1, &text, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) gl.DeleteShader(s);
    return ok ? s : 0;
}

bool Link(const std::string& fragment, Drawn* d) {
    const GLuint v = Stage(GL_VERTEX_SHADER, kVertex), f = Stage(GL_FRAGMENT_SHADER, fragment.c_str());
    if (!v || !f) {
        // One stage may have compiled while the other failed; the good one would leak without
        // this.
        if (v) gl.DeleteShader(v);
        if (f) gl.DeleteShader(f);
        return false;
    }
    d->program = gl.CreateProgram();
    gl.AttachShader(d->program, v);
    gl.AttachShader(d->program, f);
    gl.LinkProgram(d->program);
    // Deleting an attached shader only marks it: GL keeps it until the program is deleted, so the
    // handles need not be stored.
    gl.DeleteShader(v);
    gl.DeleteShader(f);
    GLint linked = 0;
    gl.GetProgramiv(d->program, GL_LINK_STATUS, &linked);
    // The program stays in `d` on failure, and the caller's DeInitGL deletes it.
    if (!linked) return false;
    // A name the program does not use gives -1, as with "k" in the plain program or "inputTexture"
    // in the data loop.
    d->maxUV = gl.GetUniformLocation(d->program, "maxUV");
    d->passAt = gl.GetUniformLocation(d->program, "pass");
    d->readsAt = gl.GetUniformLocation(d->program, "reads");
    d->samplerAt = gl.GetUniformLocation(d->program, "inputTexture");
    d->secondAt = gl.GetUniformLocation(d->program, "secondTexture");
    d->kAt = gl.GetUniformLocation(d->program, "k");
    return true;
}

// Builds all four programs up front, so no compile falls into a measured frame. It stops at the
// first failure and cleans up nothing itself: the caller must run DeInitGL.
bool InitGL(Instance* in) {
    if (!LoadGL()) return false;
    if (!Link(std::string("#version 410 core\n") + kKind + kFragment, &in->plain) || !Link(MadFragment(128), &in->mad128) ||
        !Link(MadFragment(256), &in->mad256) || !Link(kDataLoopFragment, &in->dataLoop))
        return false;
    gl.GenVertexArrays(1, &in->vertexArray);
    // What a sampler reads where no input is bound: one transparent texel.
    gl.GenTextures(1, &in->blank);
    gl.BindTexture(GL_TEXTURE_2D, in->blank);
    const unsigned char clear[4] = {0, 0, 0, 0};
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Serves both a finished instance and one whose InitGL stopped halfway, so each handle is tested
// first. The context that made them must be current.
void DeInitGL(Instance* in) {
    for (Drawn* d : {&in->plain, &in->mad128, &in->mad256, &in->dataLoop})
        if (d->program) gl.DeleteProgram(d->program);
    if (in->blank) gl.DeleteTextures(1, &in->blank);
    if (in->vertexArray) gl.DeleteVertexArrays(1, &in->vertexArray);
    if (in->halfFbo) gl.DeleteFramebuffers(1, &in->halfFbo);
    if (in->halfTexture) gl.DeleteTextures(1, &in->halfTexture);
}

// The picture must be non-empty and fit inside its allocation. That also keeps the hardware sizes
// above zero, which ProcessFrame divides by, and the resulting maxUV at 1 or less.
bool Usable(const FFGLTextureStruct* t) {
    return t && t->Width > 0 && t->Height > 0 && t->HardwareWidth >= t->Width && t->HardwareHeight >= t->Height;
}

// Draws one frame into the host's framebuffer, at the size of the viewport the host has set. All
// checks on the input come before the first GL call, so a refused frame leaves the GL state
// untouched.
uint32_t ProcessFrame(Instance* in, const ProcessOpenGLStruct* frame) {
    // A source passes with a null list, since it never looks into it; the other builds need both
    // the count and the list.
    if (!frame || frame->numInputTextures < kInputs || (kInputs > 0 && !frame->inputTextures)) return ffgl::kFail;
    for (uint32_t i = 0; i < kInputs; ++i)
        if (!Usable(frame->inputTextures[i])) return ffgl::kFail;
    // Stands in for inputs the build does not have. Its sizes are all 1, so maxUV comes out as (1,
    // 1).
    const FFGLTextureStruct blank = {1, 1, 1, 1, in->blank};
    const FFGLTextureStruct& input = kInputs > 0 ? *frame->inputTextures[0] : blank;
    const FFGLTextureStruct& second = kInputs > 1 ? *frame->inputTextures[1] : blank;
    GLint viewport[4] = {};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    // Rounds to the nearest option, so 5.6 selects 6, MAD 256. NaN and infinity become 0, Copy,
    // because lround has no defined result for them.
    const int pass = static_cast<int>(std::lround(std::isfinite(in->pass) ? in->pass : 0.0f));
    // Maps 0..1 to 1..16 reads: 0 gives 1, and 0.5 gives 1 + lround(7.5) = 9, as lround takes
    // halves away from zero.
    const int reads = 1 + static_cast<int>(std::lround(15.0f * (std::isfinite(in->reads) ? in->reads : 0.0f)));
    // Halves round down but never reach 0: a width of 1921 gives 960, and a width of 1 stays 1. At
    // 1920x1080 the target is 960x540, a quarter of the pixels.
    const GLsizei w = viewport[2], h = viewport[3], hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    // The target is made on the first Half Size frame, so the other passes never allocate it.
    if (pass == kHalf && !in->halfFbo) {
        gl.GenTextures(1, &in->halfTexture);
        gl.BindTexture(GL_TEXTURE_2D, in->halfTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hw, hh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.GenFramebuffers(1, &in->halfFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, in->halfFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, in->halfTexture, 0);
    }
    // Only the draw binding is set here; the read binding matters later, for the blit.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, pass == kHalf ? in->halfFbo : frame->HostFBO);
    if (pass == kHalf) gl.Viewport(0, 0, hw, hh);
    // Copy, Blur, Loop, Half Size and Discard share the plain program and differ by its `pass`
    // uniform; the last three options have programs of their own.
    const Drawn& d = pass == kMad128 ? in->mad128 : pass == kMad256 ? in->mad256 : pass == kDataLoop ? in->dataLoop : in->plain;
    gl.UseProgram(d.program);
    // A core context refuses to draw without a vertex array bound, even an empty one like this.
    gl.BindVertexArray(in->vertexArray);
    // Unit 1 is set first so that unit 0 is the active one when the draw is issued.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, second.Handle);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, input.Handle);
    // Uniform calls act on the program in use, so they must follow UseProgram. GL silently ignores
    // location -1, which lets one list of calls serve all four programs.
    gl.Uniform1i(d.samplerAt, 0);
    gl.Uniform1i(d.secondAt, 1);
    gl.Uniform1i(d.passAt, pass);
    gl.Uniform1i(d.readsAt, reads);
    // Each step computes 0.999 x + 0.001, which leaves 1 where it is and moves other values slowly
    // towards it, so hundreds of steps neither overflow nor fade to zero.
    gl.Uniform4f(d.kAt, 0.999f, 0.001f, 0.0f, 0.0f);
    // The part of the allocation the picture fills: 1920 wide in a 2048 texture gives 0.9375.
    gl.Uniform2f(d.maxUV, static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                 static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    if (pass == kHalf) {
        // A blit copies from the read framebuffer to the draw framebuffer, so the half-size target
        // moves to the read side and the host's takes the draw side.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, in->halfFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, frame->HostFBO);
        gl.BlitFramebuffer(0, 0, hw, hh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Only the Half Size pass changed the viewport, so only it puts the host's back.
        gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // Leaves the host's framebuffer bound for both reading and drawing, then returns the program,
    // vertex array and both texture units to 0, with unit 0 active.
    gl.BindFramebuffer(GL_FRAMEBUFFER, frame->HostFBO);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    return ffgl::kSuccess;
}

FFMixed Float(float v) { return ffgl::MixedFloat(v); }

// Answers in two stages: the first switch handles codes that need no instance, the second those
// that do, with a null check between them. New codes that touch `in` belong in the second.
FFMixed Dispatch(uint32_t code, FFMixed input, void* id) {
    Instance* in = static_cast<Instance*>(id);
    // The same argument seen two ways; the code decides whether the pointer or the number is the
    // meaningful one.
    const void* p = input.PointerValue;
    const uint32_t u = input.UIntValue;
    switch (code) {
    case ffgl::kGetInfo: return MixedPtr(&g_info);
    case ffgl::kGetExtendedInfo: return MixedPtr(&g_extended);
    case ffgl::kInitialiseV2:
    case ffgl::kDeinitialise: return MixedU32(ffgl::kSuccess);
    case ffgl::kGetNumParameters: return MixedU32(2);
    case ffgl::kGetParameterName: return MixedPtr(u < 2 ? kParamNames[u] : nullptr);
    case ffgl::kGetParameterType: return MixedU32(u == 0 ? ffgl::kTypeOption : u == 1 ? ffgl::kTypeStandard : ffgl::kFail);
    case ffgl::kGetParameterDefault: return u < 2 ? Float(0.0f) : MixedU32(ffgl::kFail);
    case ffgl::kGetNumParameterElements: return MixedU32(u == 0 ? kPasses : u == 1 ? 1 : ffgl::kFail);
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue: {
        const auto* e = static_cast<const ParamElementIndexStruct*>(p);
        // Only parameter 0 has named elements; the test also keeps the index inside kPassLabels.
        const bool known = e && e->ParameterNumber == 0 && e->ElementNumber < kPasses;
        if (code == ffgl::kGetParameterElementName) return MixedPtr(known ? kPassLabels[e->ElementNumber] : nullptr);
        // An element's value is its index, so choosing "Half Size" sends back 3.0, which
        // ProcessFrame rounds to kHalf.
        return known ? Float(static_cast<float>(e->ElementNumber)) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetRange: {
        // The host's struct is both question and answer: the parameter number is read from it and
        // the range written into it, hence the cast.
        auto* r = static_cast<GetRangeStruct*>(const_cast<void*>(p));
        if (!r) return MixedU32(ffgl::kFail);
        r->range = r->parameterNumber == 0 ? RangeStruct{0.0f, static_cast<float>(kPasses - 1)} : RangeStruct{0.0f, 1.0f};
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kGetPluginCaps:
        // Minimum and maximum are the same number, so the host is told to connect exactly that
        // many inputs. Other capabilities are answered with false.
        return MixedU32(u == ffgl::kCapMinInputFrames || u == ffgl::kCapMaxInputFrames ? kInputs : ffgl::kFalse);
    case ffgl::kInstantiateGL: {
        // The argument has to be there, but its contents are not used: the output size is read
        // from GL at each frame.
        if (!p) return ffgl::FailPointer();
        Instance* made = new (std::nothrow) Instance();
        if (!made) return ffgl::FailPointer();
        // DeInitGL has to run before the delete, since Instance has no destructor that would free
        // its GL objects.
        if (!InitGL(made)) {
            DeInitGL(made);
            delete made;
            return ffgl::FailPointer();
        }
        return MixedPtr(made);
    }
    default: break;
    }
    // Stops a null instance before the second switch, where the cases dereference it.
    if (!in) return MixedU32(ffgl::kFail);
    switch (code) {
    case ffgl::kDeinstantiateGL:
        DeInitGL(in);
        // The host's pointer is dead from here on; a later call with it would read freed memory.
        delete in;
        return MixedU32(ffgl::kSuccess);
    case ffgl::kProcessOpenGL: return MixedU32(ProcessFrame(in, static_cast<const ProcessOpenGLStruct*>(p)));
    case ffgl::kSetParameter: {
        const auto* s = static_cast<const SetParameterStruct*>(p);
        // Numbers above 1 are refused here, because the assignment below treats anything but 0 as
        // "Reads".
        if (!s || s->ParameterNumber > 1) return MixedU32(ffgl::kFail);
        (s->ParameterNumber == 0 ? in->pass : in->reads) = ffgl::FloatFromMixed(s->NewParameterValue);
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kGetParameter: return u < 2 ? Float(u == 0 ? in->pass : in->reads) : MixedU32(ffgl::kFail);
    case ffgl::kSetTime:
    case ffgl::kSetBeatInfo:
    case ffgl::kResize:
    // Accepted so that the host sees success, but nothing is stored: no pass depends on time, beat
    // or size messages.
    case ffgl::kSetHostInfo: return MixedU32(p ? ffgl::kSuccess : ffgl::kFail);
    default: return MixedU32(ffgl::kFail);
    }
}

}  // namespace

// The single exported entry point: the host reaches the whole plugin through its function codes.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instanceID) {
    return Dispatch(code, input, instanceID);
}
