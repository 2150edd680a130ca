// libkyrcost.so: preloaded into `kyrhost cost`'s process, it stands in front
// of the system's GL libraries. A plugin reaches GL through symbols it
// links (GL 1.1 entry points, as GLEW's are) or through a *GetProcAddress
// loader (GLEW's glXGetProcAddressARB, an eglGetProcAddress of its own):
// both lead here. The few entry points that matter to counting are
// wrapped; every other name goes straight to the driver. The plugin sees
// the GL it asked for and never learns that it is being measured.
#include <dlfcn.h>

#include <map>
#include <string>

#include "Counter.h"

// The plain C name and the default visibility are both needed: the dynamic linker matches the
// plugin's GL symbols by unmangled name, and a hidden symbol would not be found even with the
// library preloaded.
#define KYRCOST_EXPORT extern "C" __attribute__((visibility("default")))

using kyrcost::BytesPerTexel;
using kyrcost::Counter;
using kyrcost::Proc;
using kyrcost::ShaderInfo;
using kyrcost::State;

namespace {

// Fills a wrapper's slot on first use and returns it. A failed lookup leaves the slot null, so the
// next call looks again, and the result can itself be null.
template <class F>
F Real(F* slot, const char* name) {
    // RealSymbol searches after this library; a plain lookup of the name could find the wrapper
    // itself and recurse.
    if (!*slot) *slot = reinterpret_cast<F>(kyrcost::RealSymbol(name));
    return *slot;
}
// Pastes and quotes the name: REAL(PFNGLCLEARPROC, glClear) becomes Real(&real_glClear,
// "glClear"). The type is not used in the expansion; it comes from the slot's declaration.
#define REAL(type, name) Real(&real_##name, #name)

}  // namespace

// Hands out the address of the process-wide counter, so repeated calls give the same object and
// the caller must not delete it.
KYRCOST_EXPORT cost::CostApi* kyrcost_api() { return &State(); }

// --- the wrapped entry points ---
// Each keeps the driver's function in a slot of its own, found on first use.

#define SLOT(type, name) static type real_##name = nullptr

// The names must match the entry points exactly, since REAL builds real_ plus the name.
// glRenderbufferStorage has no slot because it goes through the multisample wrapper.
SLOT(PFNGLDRAWARRAYSPROC, glDrawArrays);
SLOT(PFNGLDRAWELEMENTSPROC, glDrawElements);
SLOT(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced);
SLOT(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced);
SLOT(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements);
SLOT(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex);
SLOT(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex);
SLOT(PFNGLCLEARPROC, glClear);
SLOT(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
SLOT(PFNGLCREATESHADERPROC, glCreateShader);
SLOT(PFNGLSHADERSOURCEPROC, glShaderSource);
SLOT(PFNGLCOMPILESHADERPROC, glCompileShader);
SLOT(PFNGLLINKPROGRAMPROC, glLinkProgram);
SLOT(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
SLOT(PFNGLUSEPROGRAMPROC, glUseProgram);
SLOT(PFNGLOBJECTLABELPROC, glObjectLabel);
SLOT(PFNGLTEXIMAGE2DPROC, glTexImage2D);
SLOT(PFNGLTEXIMAGE3DPROC, glTexImage3D);
SLOT(PFNGLTEXSTORAGE2DPROC, glTexStorage2D);
SLOT(PFNGLTEXSTORAGE3DPROC, glTexStorage3D);
SLOT(PFNGLDELETETEXTURESPROC, glDeleteTextures);
SLOT(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
SLOT(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
SLOT(PFNGLBUFFERDATAPROC, glBufferData);
SLOT(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);

KYRCOST_EXPORT void APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    auto real = REAL(PFNGLDRAWARRAYSPROC, glDrawArrays);
    // The driver call is handed over as a closure, so the counter can work on both sides of it. It
    // captures this function's arguments by reference, so it must run before DrawCall returns and
    // never be stored.
    State().DrawCall(mode, [&] { real(mode, first, count); });
}
KYRCOST_EXPORT void APIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    auto real = REAL(PFNGLDRAWELEMENTSPROC, glDrawElements);
    State().DrawCall(mode, [&] { real(mode, count, type, indices); });
}
KYRCOST_EXPORT void APIENTRY glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    auto real = REAL(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced);
    // The counter is told the mode but neither the count nor the instances: an instanced draw
    // passes through DrawCall once, whatever its instance number.
    State().DrawCall(mode, [&] { real(mode, first, count, instances); });
}
KYRCOST_EXPORT void APIENTRY glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                     GLsizei instances) {
    auto real = REAL(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced);
    State().DrawCall(mode, [&] { real(mode, count, type, indices, instances); });
}
KYRCOST_EXPORT void APIENTRY glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                                 const void* indices) {
    auto real = REAL(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements);
    State().DrawCall(mode, [&] { real(mode, start, end, count, type, indices); });
}
KYRCOST_EXPORT void APIENTRY glDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                      GLint base) {
    auto real = REAL(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex);
    State().DrawCall(mode, [&] { real(mode, count, type, indices, base); });
}
KYRCOST_EXPORT void APIENTRY glDrawElementsInstancedBaseVertex(GLenum mode, GLsizei count, GLenum type,
                                                               const void* indices, GLsizei instances, GLint base) {
    auto real = REAL(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex);
    State().DrawCall(mode, [&] { real(mode, count, type, indices, instances, base); });
}
KYRCOST_EXPORT void APIENTRY glClear(GLbitfield mask) {
    auto real = REAL(PFNGLCLEARPROC, glClear);
    Counter& c = State();
    // The flags and the mask are tested first, so ClearedPixels is worked out only for a colour
    // clear that will be counted. A mask of GL_DEPTH_BUFFER_BIT alone goes straight to the driver.
    // A clear reads no texels, hence 0.0.
    if (c.inPlugin && c.measuring && (mask & GL_COLOR_BUFFER_BIT)) c.Transfer("clear", c.ClearedPixels(), 0.0);
    real(mask);
}
KYRCOST_EXPORT void APIENTRY glBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0,
                                               GLint dx1, GLint dy1, GLbitfield mask, GLenum filter) {
    auto real = REAL(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
    if (mask & GL_COLOR_BUFFER_BIT) {
        // A blit may be mirrored by swapping corners, which makes the product negative: 1920 wide
        // from y 1080 to 0 gives -2073600, counted as 2073600. The cast makes the multiplication
        // run in double, where large areas do not overflow an int.
        const double src = std::abs(static_cast<double>(sx1 - sx0) * (sy1 - sy0));
        const double dst = std::abs(static_cast<double>(dx1 - dx0) * (dy1 - dy0));
        // Written pixels come first, read texels second: shrinking 1920x1080 to 960x540 passes
        // 518400 and 2073600.
        State().Transfer("blit", dst, src);
    }
    real(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}
KYRCOST_EXPORT GLuint APIENTRY glCreateShader(GLenum type) {
    const GLuint id = REAL(PFNGLCREATESHADERPROC, glCreateShader)(type);
    // Id 0 means the driver created nothing, so nothing is recorded. Assignment replaces a record
    // left under a reused id, which matters because no wrapper here removes shader records. The
    // values follow the field order of ShaderInfo.
    if (id) State().shaders[id] = ShaderInfo{type, "", false, "", {}};
    return id;
}
KYRCOST_EXPORT void APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                                            const GLint* lengths) {
    // The driver's function is passed along rather than called here, so Source decides what text
    // the driver receives.
    State().Source(shader, count, strings, lengths, REAL(PFNGLSHADERSOURCEPROC, glShaderSource));
}
KYRCOST_EXPORT void APIENTRY glCompileShader(GLuint shader) {
    REAL(PFNGLCOMPILESHADERPROC, glCompileShader)(shader);
    // Runs after the driver has been given the compile, so that its outcome can be asked for.
    State().Compiled(shader);
}
KYRCOST_EXPORT void APIENTRY glLinkProgram(GLuint program) {
    REAL(PFNGLLINKPROGRAMPROC, glLinkProgram)(program);
    State().Linked(program);
}
KYRCOST_EXPORT void APIENTRY glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    REAL(PFNGLGETPROGRAMIVPROC, glGetProgramiv)(program, pname, params);
    // Must follow the driver's call: params holds the answer only then, and the counter sees the
    // same value as the plugin.
    State().Asked(program, pname, params);
}
KYRCOST_EXPORT void APIENTRY glUseProgram(GLuint program) {
    // Comes before the driver's call, unlike Asked, as there is no answer to read. Program 0,
    // which unbinds, is passed on too.
    State().Waited(program);
    REAL(PFNGLUSEPROGRAMPROC, glUseProgram)(program);
}
KYRCOST_EXPORT void APIENTRY glObjectLabel(GLenum identifier, GLuint name, GLsizei length, const GLchar* label) {
    // Object labels are missing from older GL versions, so a null function is tolerated here; the
    // counter still receives the label.
    if (auto real = REAL(PFNGLOBJECTLABELPROC, glObjectLabel)) real(identifier, name, length, label);
    State().Label(identifier, name, length, label);
}
KYRCOST_EXPORT void APIENTRY glTexImage2D(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h,
                                          GLint border, GLenum pixelFormat, GLenum type, const void* pixels) {
    REAL(PFNGLTEXIMAGE2DPROC, glTexImage2D)(target, level, format, w, h, border, pixelFormat, type, pixels);
    // Only the internal format is passed on, since it sets the storage size; pixelFormat and type
    // describe the caller's data. A 2D image counts as depth 1.
    State().TextureImage(target, level, format, w, h, 1);
}
KYRCOST_EXPORT void APIENTRY glTexImage3D(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h,
                                          GLsizei d, GLint border, GLenum pixelFormat, GLenum type,
                                          const void* pixels) {
    REAL(PFNGLTEXIMAGE3DPROC, glTexImage3D)(target, level, format, w, h, d, border, pixelFormat, type, pixels);
    State().TextureImage(target, level, format, w, h, d);
}
KYRCOST_EXPORT void APIENTRY glTexStorage2D(GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h) {
    REAL(PFNGLTEXSTORAGE2DPROC, glTexStorage2D)(target, levels, format, w, h);
    // One call allocates the whole mip chain, so the number of levels is passed where glTexImage2D
    // passes a single level.
    State().TextureStorage(target, levels, format, w, h, 1);
}
KYRCOST_EXPORT void APIENTRY glTexStorage3D(GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h,
                                            GLsizei d) {
    REAL(PFNGLTEXSTORAGE3DPROC, glTexStorage3D)(target, levels, format, w, h, d);
    State().TextureStorage(target, levels, format, w, h, d);
}
KYRCOST_EXPORT void APIENTRY glDeleteTextures(GLsizei n, const GLuint* ids) {
    // The records go before the driver frees the ids, so a reused id cannot meet an old record.
    // Forget ignores a null array, and erasing an unknown id does nothing.
    Counter::Forget(&State().textures, n, ids);
    REAL(PFNGLDELETETEXTURESPROC, glDeleteTextures)(n, ids);
}
KYRCOST_EXPORT void APIENTRY glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum format,
                                                              GLsizei w, GLsizei h) {
    REAL(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)(target, samples, format, w, h);
    Counter& c = State();
    // The function pointers in gl are null until Load has run, so it must come before GetIntegerv.
    c.gl.Load();
    GLint id = 0;
    c.gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &id);
    const int bpp = BytesPerTexel(format);
    // Zero samples count as one and negative sizes as zero. Each factor is widened before
    // multiplying, as large multisampled targets can pass 32 bits. At 4 bytes a sample, 1920x1080
    // with 4 samples is 33177600 bytes.
    c.Store(&c.renderbuffers, static_cast<GLuint>(id),
            static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0)) *
                static_cast<uint64_t>(std::max(samples, 1)) * static_cast<uint64_t>(bpp),
            w, h, bpp, format);
}
KYRCOST_EXPORT void APIENTRY glRenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    // Zero samples is how GL defines the plain call, so both forms share one counting path.
    glRenderbufferStorageMultisample(target, 0, format, w, h);
}
KYRCOST_EXPORT void APIENTRY glDeleteRenderbuffers(GLsizei n, const GLuint* ids) {
    Counter::Forget(&State().renderbuffers, n, ids);
    REAL(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)(n, ids);
}
KYRCOST_EXPORT void APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    REAL(PFNGLBUFFERDATAPROC, glBufferData)(target, size, data, usage);
    Counter& c = State();
    // A buffer has no width, height or texel size, so those are zero; a negative size is recorded
    // as zero bytes instead of wrapping to a huge unsigned number.
    c.Store(&c.buffers, c.Bound(target), static_cast<uint64_t>(std::max<GLsizeiptr>(size, 0)), 0, 0, 0);
}
KYRCOST_EXPORT void APIENTRY glDeleteBuffers(GLsizei n, const GLuint* ids) {
    Counter::Forget(&State().buffers, n, ids);
    REAL(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)(n, ids);
}

namespace {

// What a loader is given for a wrapped name: the wrapper.
Proc Wrapper(const char* name) {
    // A std::string key cannot be built from a null pointer.
    if (!name) return nullptr;
    // Built once, on the first lookup. A new wrapper needs an entry here as well as its export;
    // without it, a plugin using a loader gets the driver's function and its calls go uncounted.
    static const std::map<std::string, Proc> kWrapped = {
#define WRAP(n) {#n, reinterpret_cast<Proc>(&n)}
        WRAP(glDrawArrays), WRAP(glDrawElements), WRAP(glDrawArraysInstanced), WRAP(glDrawElementsInstanced),
        WRAP(glDrawRangeElements), WRAP(glDrawElementsBaseVertex), WRAP(glDrawElementsInstancedBaseVertex),
        WRAP(glClear), WRAP(glBlitFramebuffer), WRAP(glCreateShader), WRAP(glShaderSource), WRAP(glCompileShader),
        WRAP(glLinkProgram), WRAP(glGetProgramiv), WRAP(glUseProgram), WRAP(glObjectLabel), WRAP(glTexImage2D), WRAP(glTexImage3D), WRAP(glTexStorage2D),
        WRAP(glTexStorage3D), WRAP(glDeleteTextures), WRAP(glRenderbufferStorage),
        WRAP(glRenderbufferStorageMultisample), WRAP(glDeleteRenderbuffers), WRAP(glBufferData), WRAP(glDeleteBuffers),
#undef WRAP
    };
    const auto it = kWrapped.find(name);
    return it == kWrapped.end() ? nullptr : it->second;
}

// The slot belongs to the calling entry point and keeps the driver's loader between calls.
template <class Loader>
Proc Load(Loader* slot, const char* loaderName, const char* name) {
    // RTLD_NEXT skips this library, whose own export has the same name.
    if (!*slot) *slot = reinterpret_cast<Loader>(dlsym(RTLD_NEXT, loaderName));
    Proc real = *slot ? (*slot)(name) : nullptr;
    if (!real) return nullptr;  // the driver does not have it: neither do we
    // The driver's pointer serves here only as proof that the function exists; the wrapper finds
    // its own through its slot.
    const Proc wrapped = Wrapper(name);
    return wrapped ? wrapped : real;
}

}  // namespace

KYRCOST_EXPORT Proc eglGetProcAddress(const char* name) {
    static Proc (*real)(const char*) = nullptr;
    return Load(&real, "eglGetProcAddress", name);
}
KYRCOST_EXPORT Proc glXGetProcAddressARB(const GLubyte* name) {
    static Proc (*real)(const GLubyte*) = nullptr;
    // The steps of Load are written out because this loader takes GLubyte names, while Load passes
    // a const char*.
    if (!real) real = reinterpret_cast<Proc (*)(const GLubyte*)>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    const Proc p = real ? real(name) : nullptr;
    const Proc wrapped = p ? Wrapper(reinterpret_cast<const char*>(name)) : nullptr;
    return wrapped ? wrapped : p;
}
// Both GLX spellings use the driver's ARB loader, so they return the same wrappers.
KYRCOST_EXPORT Proc glXGetProcAddress(const GLubyte* name) { return glXGetProcAddressARB(name); }
