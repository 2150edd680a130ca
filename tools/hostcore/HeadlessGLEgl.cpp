// The headless context on Linux: surfaceless EGL (Mesa).
#include "HeadlessGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>


namespace hostcore {

namespace {

// The display is cached only once eglInitialize has succeeded; after a failure the next call tries
// again. Contexts made here therefore live on one display, which EGL requires of contexts that
// share objects.
EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display != EGL_NO_DISPLAY) return display;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = EGL_NO_DISPLAY;
    if (getPlatformDisplay) d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Reached when the extension function is absent or gave no display.
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    display = d;
    return display;
}

}  // namespace

std::unique_ptr<HeadlessGL> HeadlessGL::Create(std::string* error, const HeadlessGL* shareWith) {
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        if (error) *error = "no EGL display (is Mesa's EGL installed?)";
        return nullptr;
    }
    // The bound API is per-thread state that decides what eglCreateContext makes. Its default is
    // OpenGL ES, so this must come before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL cannot bind the OpenGL API";
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext share = shareWith ? static_cast<EGLContext>(shareWith->context) : EGL_NO_CONTEXT;
    // With no matching config the context is made without one. It needs no config for a surface,
    // since MakeCurrent binds it with none.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, share, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        if (error) *error = "cannot create an OpenGL 4.1 core context";
        return nullptr;
    }
    std::unique_ptr<HeadlessGL> gl(new HeadlessGL());
    gl->display = display;
    gl->context = context;
    // The object owns the context by now, so if loading fails its destructor releases and destroys
    // it.
    return gl->MakeCurrentAndLoad(error) ? std::move(gl) : nullptr;
}

HeadlessGL::~HeadlessGL() {
    if (!context) return;
    // EGL puts off destroying a context that is still current, so it is released first. The check
    // sees the calling thread only.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context)) ReleaseCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display), static_cast<EGLContext>(context));
}

bool HeadlessGL::MakeCurrent() {
    // No surface means no default framebuffer to draw into: drawing needs a framebuffer object.
    return eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context)) == EGL_TRUE;
}

void HeadlessGL::ReleaseCurrent() {
    EGLDisplay d = eglGetCurrentDisplay();
    // Unbinds whatever context this thread has, whichever object made it; with none current there
    // is no display and nothing to do.
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace hostcore
