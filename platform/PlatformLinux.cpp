#include "Platform.h"

#include <EGL/egl.h>
#include <GL/glew.h>
#include <GL/glx.h>

#include <chrono>
#include <cstdlib>

namespace platform {

GLContextHandle CurrentGLContext() {
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

bool InitialiseGlew() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result == GLEW_OK) return true;
    // GLEW loaded the core entry points before it looked for a GLX display;
    // in an EGL context that last step cannot succeed and does not matter.
    return result == GLEW_ERROR_NO_GLX_DISPLAY && eglGetCurrentContext() != EGL_NO_CONTEXT;
}

bool EnvironmentHas(const char* name) { return std::getenv(name) != nullptr; }

std::string EnvironmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

int64_t SystemClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SteadyClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void DebuggerOutput(const char* /*text*/) {}

}  // namespace platform
