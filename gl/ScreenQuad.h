// The full-screen quad every pass draws.
#pragma once

#include <GL/glew.h>

namespace gl {

// Two triangles (six vertices) covering clip space: attribute 0 is the
// position (vec4), attribute 1 the texture coordinate (vec2, 0..1).
class ScreenQuad {
public:
    bool Initialise();  // GL; false leaves nothing behind
    void Draw();        // binds its vertex array for the draw, then puts back the previous one
    void Release();     // GL; safe to repeat
    bool IsReady() const { return vao != 0; }

private:
    GLuint vao = 0;
    GLuint vbo = 0;
};

}  // namespace gl
