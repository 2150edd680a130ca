// Small GL helpers of the kit: the full-screen quad every pass draws, and
// scoped bindings that put back what the host had bound.
#pragma once

#include <GL/glew.h>

namespace ffglex {

// Two triangles (six vertices) covering clip space: attribute 0 is the
// position (vec4), attribute 1 the texture coordinate (vec2, 0..1).
class FFGLScreenQuad {
public:
    bool Initialise();  // GL; false leaves nothing behind
    void Draw();        // binds its vertex array for the draw, then puts back the previous one
    void Release();     // GL; safe to repeat
    bool IsReady() const { return vao != 0; }

private:
    GLuint vao = 0;
    GLuint vbo = 0;
};

// Binds a framebuffer for drawing and reading; restores both previous
// bindings on destruction.
class ScopedFramebufferBinding {
public:
    explicit ScopedFramebufferBinding(GLuint framebuffer);
    ~ScopedFramebufferBinding();
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLint previousDraw = 0;
    GLint previousRead = 0;
};

}  // namespace ffglex
