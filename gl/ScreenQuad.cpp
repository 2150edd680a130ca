/*
 * Loads a fixed six-vertex quad into a buffer once and replays it from a vertex array. Draw does
 * nothing until Initialise has succeeded, and both put back the bindings they change, so the
 * caller's GL state survives.
 */
#include "ScreenQuad.h"

namespace gl {

namespace {
struct QuadVertex {
    float position[4];
    float uv[2];
};
constexpr QuadVertex kQuad[6] = {
    {{-1.f, -1.f, 0.f, 1.f}, {0.f, 0.f}}, {{1.f, -1.f, 0.f, 1.f}, {1.f, 0.f}}, {{1.f, 1.f, 0.f, 1.f}, {1.f, 1.f}},
    {{-1.f, -1.f, 0.f, 1.f}, {0.f, 0.f}}, {{1.f, 1.f, 0.f, 1.f}, {1.f, 1.f}}, {{-1.f, 1.f, 0.f, 1.f}, {0.f, 1.f}},
};
}  // namespace

bool ScreenQuad::Initialise() {
    // A repeated call first frees the earlier names, which glGen would otherwise overwrite.
    Release();
    GLint previousVao = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    // The uv pair starts after four 4-byte floats: offset 16 in a stride of 24.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<void*>(sizeof(float) * 4));
    // The buffer binding is not part of vertex array state, so it needs its own restore below.
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));

    if (vao == 0 || vbo == 0) {
        Release();
        return false;
    }
    return true;
}

void ScreenQuad::Draw() {
    if (vao == 0) return;
    GLint previousVao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(static_cast<GLuint>(previousVao));
}

void ScreenQuad::Release() {
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    vbo = 0;
    vao = 0;
}

}  // namespace gl
