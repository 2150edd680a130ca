#version 410 core
// One texel per region of the field passes drawn by regions, one channel
// per pass: 1 where some live block (field_blocks.frag) lies within the
// pass's reach of the region, else 0. Each pass covers its target (of
// `targetR` or `targetG` texels, whose first texel is field texel `originR`
// or `originG`) with `regionGrid` regions across and down, each the
// rectangle its scissor box covers; `reachR` and `reachG` are how many
// texels beyond a texel of its target the pass may see, across and down.
// Reads beyond the field's edge see its edge.
out vec4 fragColor;
uniform sampler2D blockFlags;
uniform int blockSize;
uniform int regionGrid;
uniform vec2 fieldSize;
uniform vec2 targetR;
uniform vec2 targetG;
uniform float originR;
uniform float originG;
uniform vec2 reachR;
uniform vec2 reachG;

float Live(ivec2 region, ivec2 target, int origin, ivec2 reach)
{
    ivec2 last = ivec2(fieldSize) - 1;
    ivec2 lo = clamp(target * region / regionGrid + origin - reach, ivec2(0), last) / blockSize;
    ivec2 hi = clamp(target * (region + 1) / regionGrid - 1 + origin + reach, ivec2(0), last) / blockSize;
    float live = 0.0;
    for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x)
            live = max(live, texelFetch(blockFlags, ivec2(x, y), 0).r);
    return live;
}

void main()
{
    ivec2 region = ivec2(gl_FragCoord.xy);
    fragColor = vec4(Live(region, ivec2(targetR), int(originR), ivec2(reachR)),
                     Live(region, ivec2(targetG), int(originG), ivec2(reachG)), 0.0, 1.0);
}
