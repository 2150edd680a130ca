#version 410 core
// The visible picture without the host's margin, resampled to the target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

#include "picture_read.glsl"

void main()
{
    fragColor = picture(uv);
}
