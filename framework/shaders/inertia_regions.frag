#version 410 core
// One texel per region of the main pass: 1 where the nine inertia taps of
// some pixel of the region may read a displacement longer than
// `quietBound`, else 0. A filtered read mixes texels, so in a quiet region
// every tap, and the taps' mean, is at most the bound long: shorter than
// the wrapper's threshold, so the displacement there is exactly zero and
// the region may draw without the taps. The g channel bounds the
// displacement any pixel of the region gets before the Inertia amount, as
// a share of FX_INERTIA_LIMIT rounded up (the taps' weighted mean is no
// longer than the longest texel they mix; a NaN gives the limit).
// `regionTexels`: a region's size in field texels; `tapReach`: the taps'
// reach in field texels plus the bilinear neighbour and a margin.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D inertiaTapField;
uniform vec2 regionTexels;
uniform vec2 tapReach;
uniform float quietBound;

void main()
{
    ivec2 size = textureSize(inertiaTapField, 0);
    vec2 region = floor(gl_FragCoord.xy);
    ivec2 lo = max(ivec2(floor(region * regionTexels - tapReach)), ivec2(0));
    ivec2 hi = min(ivec2(ceil((region + 1.0) * regionTexels + tapReach)), size - 1);
    float hot = 0.0;
    float longest = 0.0;
    for (int y = lo.y; y <= hi.y; ++y) {
        for (int x = lo.x; x <= hi.x; ++x) {
            vec2 d = texelFetch(inertiaTapField, ivec2(x, y), 0).rg;
            // Written so that a NaN counts as loud, and as the limit.
            if (!(dot(d, d) <= quietBound * quietBound)) hot = 1.0;
            float l = length(d);
            longest = l >= 0.0 ? max(longest, l) : 1e9;
        }
    }
    float share = min(1.0, (floor(longest / FX_INERTIA_LIMIT * 255.0) + 1.0) / 255.0);
    fragColor = vec4(hot, share, 0.0, 1.0);
}
