#version 410 core
// One texel per region of the main pass: 1 where the nine inertia taps of
// some pixel of the region may read a displacement longer than
// `quietBound`, else 0. A filtered read mixes texels, so in a quiet region
// every tap, and the taps' mean, is at most the bound long: shorter than
// the wrapper's threshold, so the displacement there is exactly zero and
// the region may draw without the taps.
// `regionTexels`: a region's size in field texels; `tapReach`: the taps'
// reach in field texels plus the bilinear neighbour and a margin.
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
    for (int y = lo.y; y <= hi.y; ++y) {
        for (int x = lo.x; x <= hi.x; ++x) {
            vec2 d = texelFetch(inertiaTapField, ivec2(x, y), 0).rg;
            // Written so that a NaN counts as loud.
            if (!(dot(d, d) <= quietBound * quietBound)) hot = 1.0;
        }
    }
    fragColor = vec4(hot, 0.0, 0.0, 1.0);
}
