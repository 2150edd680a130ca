// The headless context on Windows: a hidden window gives the device context
// WGL needs; the GL 4.1 core context is made with wglCreateContextAttribsARB,
// which a legacy context made first provides.
#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

#include "HeadlessGL.h"

namespace hostcore {

namespace {

const wchar_t* const kWindowClass = L"KyrHeadlessGL";

// The static runs the registration once and keeps its result, because registering the same class
// name a second time in one module fails. Later calls to Create reuse the class.
bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        // Gives each window a device context of its own, so the one GetDC returns can be kept for
        // the window's whole life.
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

// WGL needs a pixel format on the device context before any context can be made, and a window's
// format can be set only once. ChoosePixelFormat picks the nearest match to this description and
// returns 0 when it fails.
bool SetPlainPixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(dc, &pfd);
    return format != 0 && SetPixelFormat(dc, format, &pfd);
}

using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// wglCreateContextAttribsARB, looked up once through a legacy context.
CreateContextAttribs ContextFactory(HDC dc) {
    // Kept only when the lookup succeeded; a null result is looked up again on the next call.
    // Reusing the pointer for other windows fits because they all ask for the same pixel format.
    static CreateContextAttribs factory = nullptr;
    if (factory) return factory;
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy) return nullptr;
    // wglGetProcAddress works only with a context current, so the legacy one takes over for a
    // moment. The caller's context is remembered here and put back before the legacy one is
    // deleted.
    HGLRC previous = wglGetCurrentContext();
    HDC previousDc = wglGetCurrentDC();
    if (wglMakeCurrent(dc, legacy))
        factory = reinterpret_cast<CreateContextAttribs>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    wglMakeCurrent(previousDc, previous);
    wglDeleteContext(legacy);
    return factory;
}

}  // namespace

std::unique_ptr<HeadlessGL> HeadlessGL::Create(std::string* error, const HeadlessGL* shareWith) {
    if (!RegisterWindowClass()) {
        if (error) *error = "cannot register a window class";
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc || !SetPlainPixelFormat(dc)) {
        if (window) DestroyWindow(window);
        if (error) *error = "no window with an OpenGL pixel format (is a display available?)";
        return nullptr;
    }
    // The pixel format must already be set on dc, since this makes a legacy context on it.
    CreateContextAttribs factory = ContextFactory(dc);
    const int attribs[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                           WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    HGLRC share = shareWith ? static_cast<HGLRC>(shareWith->context) : nullptr;
    HGLRC context = factory ? factory(dc, share, attribs) : nullptr;
    if (!context) {
        DestroyWindow(window);
        if (error) *error = "cannot create an OpenGL 4.1 core context";
        return nullptr;
    }
    std::unique_ptr<HeadlessGL> gl(new HeadlessGL());
    // From here the object owns window, device context and GL context, so a failed load is cleaned
    // up by the destructor. On success the new context is left current.
    gl->display = window;
    gl->deviceContext = dc;
    gl->context = context;
    return gl->MakeCurrentAndLoad(error) ? std::move(gl) : nullptr;
}

HeadlessGL::~HeadlessGL() {
    if (context) {
        // Teardown runs opposite to creation: the GL context goes first, then the device context
        // it was made on, then the window that owns that device context.
        if (wglGetCurrentContext() == static_cast<HGLRC>(context)) ReleaseCurrent();
        wglDeleteContext(static_cast<HGLRC>(context));
    }
    if (display) {
        ReleaseDC(static_cast<HWND>(display), static_cast<HDC>(deviceContext));
        DestroyWindow(static_cast<HWND>(display));
    }
}

bool HeadlessGL::MakeCurrent() {
    return wglMakeCurrent(static_cast<HDC>(deviceContext), static_cast<HGLRC>(context)) == TRUE;
}

// Static, so it unbinds whatever context the calling thread has, not that of a particular object.
void HeadlessGL::ReleaseCurrent() { wglMakeCurrent(nullptr, nullptr); }

}  // namespace hostcore
