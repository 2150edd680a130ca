#version 410 core
// Pass-through: clip-space position, quad coordinate 0..1 as `uv`; with
// FX_REGIONS defined the coordinate goes to the region stage (regions.geom)
// as `regionUV`.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
#ifdef FX_REGIONS
#define uv regionUV
#endif
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
