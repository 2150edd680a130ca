#version 410 core
// One texel per tile of the main pass's destination (tiles of `tilePixels`
// from its lower left corner, the last column and row cut by its edges,
// and with the regions cut by them too):
// whether the look can put anything into the tile, and with which program.
// A pixel at uv reads the input no further than `reach` from it (left,
// right, down, up, picture units: the effect's own offsets and the
// inertia's displacement), each read filtered over the texels around it.
// Where no block of those texels (reach_blocks.frag) holds anything, the
// tile is left cleared: r and g 0 (alpha 1; 0 for a tile without pixels).
// Otherwise r is 1 where the tile is drawn
// with the first program (it lies in a region the inertia taps may move,
// or there are no regions) and g is 1 where with the second.
#include "SharedNumbers.h"
out vec4 fragColor;
uniform sampler2D blockFlags;
uniform sampler2D loudRegions;
uniform float useRegions;
uniform int regionGrid;
uniform ivec2 perRegion;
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
    ivec2 tile = ivec2(gl_FragCoord.xy);
    vec2 lo = vec2(tile) * tilePixels;
    vec2 hi = min(lo + tilePixels, destination);
    float displaced = moved;
    float loud = 1.0;
    if (useRegions > 0.5) {
        // The tiles are the squares cut by the regions of the inertia's
        // cut (as the region draws cut the destination), `perRegion`
        // pieces to a region: the region's flags say whether the taps may
        // move the tile (loud) and how far.
        ivec2 size = ivec2(destination);
        ivec2 r = tile / perRegion;
        ivec2 start = size * r / regionGrid;
        ivec2 end = size * (r + 1) / regionGrid;
        int side = int(tilePixels);
        ivec2 cell = start / side + (tile - r * perRegion);
        ivec2 tileLo = max(start, cell * side);
        ivec2 tileHi = min((cell + 1) * side, end);
        if (any(greaterThanEqual(tileLo, tileHi))) {
            // Past the region's last piece: no pixels (and alpha 0).
            fragColor = vec4(0.0);
            return;
        }
        lo = vec2(tileLo);
        hi = vec2(tileHi);
        vec4 flags = texelFetch(loudRegions, r, 0);
        loud = flags.r > 0.5 ? 1.0 : 0.0;
        displaced = min(displaced, flags.g * moved);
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
