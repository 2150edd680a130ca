#include "HeadlessGL.h"

#include <GL/glew.h>

namespace hostcore {

std::string HeadlessGL::Renderer() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    return std::string(r ? reinterpret_cast<const char*>(r) : "?") + ", " +
           (v ? reinterpret_cast<const char*>(v) : "?");
}

}  // namespace hostcore
