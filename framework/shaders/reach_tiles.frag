#version 410 core
// One texel per tile of the main pass's destination (tiles of `tilePixels`
// from its lower left corner, the last column and row cut by its edges):
// whether the look can put anything into the tile, and with which program.
// A pixel at uv reads the input no further than `reach` from it (left,
// right, down, up, picture units: the effect's own offsets and the
// inertia's displacement), each read filtered over the texels around it.
// Where no block of those texels (reach_blocks.frag) holds anything, the
// tile is left cleared: r and g 0. Otherwise r is 1 where the tile is drawn
// with the first program (it touches a region the inertia taps may move,
// or there are no regions) and g is 1 where with the second.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D blockFlags;
uniform sampler2D loudRegions;
uniform float useRegions;
uniform int regionGrid;
uniform vec2 destination;
uniform vec2 picture;
uniform float tilePixels;
uniform vec4 reach;
// The inertia's longest displacement anywhere; a region's g channel gives
// its share of it (with the regions).
uniform float moved;
// The effect's per-row reach: bands, first row and row count, and each
// listed row's further reach left and right.
uniform vec4 rowBands;
uniform float rowReach[FX_REACH_ROWS];

void main()
{
    vec2 lo = floor(gl_FragCoord.xy) * tilePixels;
    vec2 hi = min(lo + tilePixels, destination);
    // The regions of the inertia's cut (as the region draws cut the
    // destination) that share a pixel with the tile: whether any may move
    // (loud), and how far the tile's pixels can be moved.
    float loud = 1.0;
    float displaced = moved;
    if (useRegions > 0.5) {
        loud = 0.0;
        float share = 0.0;
        ivec2 size = ivec2(destination);
        ivec2 tileLo = ivec2(lo);
        ivec2 tileHi = ivec2(hi);
        for (int ry = 0; ry < regionGrid; ++ry) {
            for (int rx = 0; rx < regionGrid; ++rx) {
                ivec2 r = ivec2(rx, ry);
                ivec2 start = size * r / regionGrid;
                ivec2 end = size * (r + 1) / regionGrid;
                if (all(lessThan(start, tileHi)) && all(greaterThan(end, tileLo))) {
                    vec4 flags = texelFetch(loudRegions, r, 0);
                    if (flags.r > 0.5) loud = 1.0;
                    share = max(share, flags.g);
                }
            }
        }
        displaced = min(displaced, share * moved);
    }
    vec4 around = reach + displaced;
    // The coordinates of the tile's first and last pixel centres, widened
    // by the reach, as texels of the picture: a filtered read at u touches
    // texels floor(u * size - 0.5) and the next; one more on each side for
    // the rounding of the coordinates on the way.
    vec2 a = clamp((lo + 0.5) / destination - around.xz, -1.0, 2.0);
    vec2 b = clamp((hi - 0.5) / destination + around.yw, -1.0, 2.0);
    // The rows the tile's moved coordinates lie in (a texel more either
    // way), and the furthest any of them reads.
    int rows = int(rowBands.z);
    if (rows > 0) {
        float margin = 1.0 / picture.y;
        int firstRow = int(rowBands.y);
        int from = max(int(floor((a.y - margin) * rowBands.x)) - firstRow, 0);
        int to = min(int(floor((b.y + margin) * rowBands.x)) - firstRow, rows - 1);
        float further = 0.0;
        for (int k = from; k <= to; ++k) further = max(further, rowReach[k]);
        a.x = max(a.x - further, -1.0);
        b.x = min(b.x + further, 2.0);
    }
    ivec2 last = ivec2(picture) - 1;
    ivec2 first = clamp(ivec2(floor(a * picture - 0.5)) - 1, ivec2(0), last) / FX_REACH_BLOCK;
    ivec2 stop = clamp(ivec2(floor(b * picture - 0.5)) + 2, ivec2(0), last) / FX_REACH_BLOCK;
    // The first live block settles it.
    float live = 0.0;
    for (int y = first.y; y <= stop.y && live < 0.5; ++y)
        for (int x = first.x; x <= stop.x && live < 0.5; ++x) live = texelFetch(blockFlags, ivec2(x, y), 0).r;
    if (live < 0.5) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    fragColor = vec4(loud, 1.0 - loud, 0.0, 1.0);
}
