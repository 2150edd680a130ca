#version 410 core
// The effect's vertex stage for a main pass drawn by regions: the same
// position and coordinate, handed to the region stage (regions.geom).
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
out vec2 regionUV;
void main()
{
    gl_Position = vPosition;
    regionUV = vUV * maxUV;
}
