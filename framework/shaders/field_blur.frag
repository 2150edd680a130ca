#version 410 core
// Separable blur of the mask: pass 0 blurs r along x into g (9 taps,
// sigma 2) and b (15 taps every 3 texels, sigma 12); pass 1 blurs g and b
// along y. r and a pass through.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

#include "SharedNumbers.h"

void main()
{
    vec4 t = texture(src, uv);
    bool horizontal = passIndex < 0.5;
    float softSum = 0.0;
    float softWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 s = texture(src, uv + dir * float(i));
        softSum += w * (horizontal ? s.r : s.g);
        softWeight += w;
    }
    float wideSum = 0.0;
    float wideWeight = 0.0;
    for (int i = -FX_BLUR_WIDE_TAPS; i <= FX_BLUR_WIDE_TAPS; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 s = texture(src, uv + dir * float(FX_BLUR_WIDE_STEP * i));
        wideSum += w * (horizontal ? s.r : s.b);
        wideWeight += w;
    }
    fragColor = vec4(t.r, softSum / softWeight, wideSum / wideWeight, t.a);
}
