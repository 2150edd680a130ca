// The vertex stage of a draw of three vertices and no vertex array that
// covers the target: `uv` runs 0..1 over it. For the small programs of the
// tools and test plugins (the product's passes draw gl::ScreenQuad).
#pragma once

namespace gl {

constexpr const char* kFullScreenTriangleVS = R"GLSL(#version 410 core
out vec2 uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

}  // namespace gl
