// A headless OpenGL 4.1 core context: surfaceless EGL on Linux
// (HeadlessGLEgl.cpp), a hidden window's WGL context on Windows
// (HeadlessGLWindows.cpp). Hosts draw into their own framebuffer objects,
// never a window.
#pragma once

#include <memory>
#include <string>

namespace hostcore {

class HeadlessGL {
public:
    // Null with a reason when no GL 4.1 core context can be made. A context
    // made with `shareWith` shares its objects (like two host layers).
    static std::unique_ptr<HeadlessGL> Create(std::string* error, const HeadlessGL* shareWith = nullptr);
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    bool MakeCurrent();
    static void ReleaseCurrent();
    std::string Renderer() const;

private:
    HeadlessGL() = default;
    // The end of Create on every system.
    bool MakeCurrentAndLoad(std::string* error);
    void* display = nullptr;        // EGL display, or the hidden window
    void* deviceContext = nullptr;  // the window's device context (Windows)
    void* context = nullptr;
};

}  // namespace hostcore
