#version 410 core
// Pass-through: clip-space position, quad coordinate 0..1 as `uv`.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
