#version 410 core
// One texel per region of the main pass: 1 where the nine inertia taps of
// some pixel of the region may read a displacement longer than the quiet
// bound, else 0. A filtered read mixes texels, so in a quiet region every
// tap, and the taps' mean, is at most the bound long: shorter than the
// wrapper's threshold, so the displacement there is exactly zero and the
// region may draw without the taps. Reads the flags of the displacement's
// blocks of `blockSize` x `blockSize` texels: a region is loud where a
// loud block meets its reach.
// `regionTexels`: a region's size in field texels; `tapReach`: the taps'
// reach in field texels plus the bilinear neighbour and a margin.
out vec4 fragColor;
uniform sampler2D blockFlags;
uniform int blockSize;
uniform vec2 fieldSize;
uniform vec2 regionTexels;
uniform vec2 tapReach;

void main()
{
    vec2 region = floor(gl_FragCoord.xy);
    ivec2 lo = max(ivec2(floor(region * regionTexels - tapReach)), ivec2(0));
    ivec2 hi = min(ivec2(ceil((region + 1.0) * regionTexels + tapReach)), ivec2(fieldSize) - 1);
    float hot = 0.0;
    for (int y = lo.y / blockSize; y <= hi.y / blockSize; ++y)
        for (int x = lo.x / blockSize; x <= hi.x / blockSize; ++x)
            if (texelFetch(blockFlags, ivec2(x, y), 0).r > 0.5) hot = 1.0;
    fragColor = vec4(hot, 0.0, 0.0, 1.0);
}
