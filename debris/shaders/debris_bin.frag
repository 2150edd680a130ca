#version 410 core
// Screen-space binning of the pieces. The output is cut into squares of
// tilePixels from its lower left corner, the last column and row cut by
// its edges, as a pass drawn by tiles cuts its target. A tile's texel's r,
// g and b hold the bits of the pieces 0..31, 32..63 and 64..95 that can
// touch a pixel of the tile, and a its class: 0 no piece, 1 only floor
// shadows, 2 a piece can show in it. A live piece shows in the tile when
// both its reach and its support meet the tile's rectangle, and shadows it
// when its floor shadow is not exactly 0 in float somewhere in it. The
// rectangle runs a pixel beyond the tile's edges, which covers any
// rounding here and in the render's own tests. The pieces' reach, support
// and shadow come from the piece table.
out uvec4 binOut;
uniform vec2 outSize;
uniform float tilePixels;

#define DEBRIS_READS_TABLE
#include "debris_footprint.glsl"

// exp(-x) is exactly 0 in float from x = 104 on (e^-104 < 2^-150, below
// half the smallest subnormal); 110 leaves room for an exp built on exp2.
const float kShadowCutoff = 110.0;

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    vec2 lo = (tile * tilePixels - 1.0) / outSize;
    vec2 hi = (min((tile + 1.0) * tilePixels, outSize) + 1.0) / outSize;
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    bool shadowRows = lo.y < kShadowRows;
    // The shadow's offset is smallest at the height in the tile's shadow
    // rows nearest the floor line.
    float shadowY = 5.0 * (clamp(kFloorLine, lo.y, min(hi.y, kShadowRows)) - kFloorLine);

    uint set[3] = uint[3](0u, 0u, 0u);
    bool reached = false;
    bool shadowed = false;
    for (int index = 0; index < kPieces; ++index) {
        // A piece that can show, within its reach of the tile and with its
        // support meeting it.
        vec4 R = tableRow(index, kRowReach);
        bool touches = R.w > 0.5 && length(R.xy - clamp(R.xy, Plo, Phi)) <= R.z &&
                       oblongMeets(tableOblong(index), Plo, Phi);
        reached = reached || touches;
        if (!touches && shadowRows) {
            vec4 H = tableRow(index, kRowShadow);
            vec2 sp = vec2(H.x - clamp(H.x, Plo.x, Phi.x), shadowY);
            touches = H.w > 0.5 && dot(sp, sp) <= kShadowCutoff * H.y;
            shadowed = shadowed || touches;
        }
        if (touches) set[index >> 5] |= 1u << uint(index & 31);
    }
    binOut = uvec4(set[0], set[1], set[2], reached ? 2u : shadowed ? 1u : 0u);
}
