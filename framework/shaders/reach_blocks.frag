#version 410 core
// One texel per block of FX_REACH_BLOCK x FX_REACH_BLOCK texels of the
// main pass's input: 1 where some texel of the block has an alpha that is
// not zero (a NaN counts), else 0. The main program's output is
// transparent black wherever every alpha it reads is zero (its colour is
// premultiplied and guarded by that alpha). Texels past the picture's
// edge are read as they lie, which can only mark a block live.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D inputTexture;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(inputTexture, 0));
    vec2 origin = floor(gl_FragCoord.xy) * float(FX_REACH_BLOCK);
    float live = 0.0;
    // Each gather returns the alphas of the 2x2 texels around its corner.
    for (int y = 0; y < FX_REACH_BLOCK; y += 2) {
        for (int x = 0; x < FX_REACH_BLOCK; x += 2) {
            vec4 a = textureGather(inputTexture, (origin + vec2(x, y) + 1.0) * texel, 3);
            if (!all(equal(a, vec4(0.0)))) live = 1.0;
        }
    }
    fragColor = vec4(live, 0.0, 0.0, 1.0);
}
