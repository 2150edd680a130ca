/*
 * Holds the steps the platform versions of Create end with: the new context is made current, then
 * the GL entry points are loaded through it, in that order because GLEW needs a current context.
 * Renderer describes whichever context is current on the calling thread.
 */
#include "HeadlessGL.h"

#include <GL/glew.h>

#include "platform/Platform.h"

namespace hostcore {

// The GL entry points are loaded once per process, in the first context.
bool HeadlessGL::MakeCurrentAndLoad(std::string* error) {
    if (!MakeCurrent()) {
        if (error) *error = "cannot make the OpenGL context current";
        return false;
    }
    static bool entryPointsLoaded = false;
    if (!entryPointsLoaded) {
        if (!platform::InitialiseGlew()) {
            if (error) *error = "cannot load the OpenGL entry points";
            return false;
        }
        // Set only after success, so a failed load is tried again with the next context.
        entryPointsLoaded = true;
    }
    return true;
}

std::string HeadlessGL::Renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + ", " +
           (v ? reinterpret_cast<const char*>(v) : "?");
}

}  // namespace hostcore
