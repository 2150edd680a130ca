#version 410 core
// 9-tap golden-angle disc average of the spring displacement, circular on
// screen; the effect wrapper takes the same nine taps itself for small outputs.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;

#include "golden_taps.glsl"

void main()
{
    vec2 sum = vec2(0.0);
    for (int k = 0; k < 9; ++k)
        sum += fxGoldenTapWeight(k) * texture(physTex, clamp(uv + fxGoldenTap(k, aspYX), 0.0, 1.0)).ba;
    fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
