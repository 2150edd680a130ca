#version 410 core
// One texel per region of the field passes drawn by regions (a grid of
// `regionGrid` across and down over a field of `fieldSize` texels), one
// channel per pass: 1 where some live block (field_blocks.frag) lies within
// the pass's reach of the region, else 0. `reachR` and `reachG` are how
// many texels beyond a texel the r and the g pass may see, across and down.
// A region's rectangle is the one its scissor box covers.
out vec4 fragColor;
uniform sampler2D blockFlags;
uniform int blockSize;
uniform int regionGrid;
uniform vec2 fieldSize;
uniform vec2 reachR;
uniform vec2 reachG;

float Live(ivec2 region, ivec2 reach)
{
    ivec2 field = ivec2(fieldSize);
    ivec2 lo = max(field * region / regionGrid - reach, ivec2(0)) / blockSize;
    ivec2 hi = min(field * (region + 1) / regionGrid - 1 + reach, field - 1) / blockSize;
    float live = 0.0;
    for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
            live = max(live, texelFetch(blockFlags, ivec2(x, y), 0).r);
    return live;
}

void main()
{
    ivec2 region = ivec2(gl_FragCoord.xy);
    fragColor = vec4(Live(region, ivec2(reachR)), Live(region, ivec2(reachG)), 0.0, 1.0);
}
