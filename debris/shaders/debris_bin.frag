#version 410 core
// Screen-space binning of the pieces: one texel per screen tile of the
// output (tileUv square in uv, counted from the output's lower left), whose
// r, g and b hold the bits of the pieces 0..31, 32..63 and 64..95 that can
// touch a pixel of the tile. A piece touches the tile when its reach comes
// within the tile's rectangle, or when its floor shadow is not exactly 0 in
// float somewhere in the tile. The rectangle runs to the tile's edges, half
// a pixel beyond its outer pixel centres, which covers any rounding of the
// render's own per-pixel test.
out uvec4 binOut;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 tileUv;

#include "debris_footprint.glsl"

// exp(-x) is exactly 0 in float from x = 104 on (e^-104 < 2^-150, below
// half the smallest subnormal); 110 leaves room for an exp built on exp2.
const float kShadowCutoff = 110.0;

void main()
{
    vec2 lo = floor(gl_FragCoord.xy) * tileUv;
    vec2 hi = min(lo + tileUv, vec2(1.0));
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    bool shadowRows = lo.y < kShadowRows;
    // The shadow's offset is smallest at the height in the tile's shadow
    // rows nearest the floor line.
    float shadowY = 5.0 * (clamp(kFloorLine, lo.y, min(hi.y, kShadowRows)) - kFloorLine);

    uint set[3] = uint[3](0u, 0u, 0u);
    for (int index = 0; index < kPieces; ++index) {
        vec4 S0 = texelFetch(s0Tex, ivec2(index, 0), 0);
        vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(index, 0), 0);
        Footprint fp = pieceFootprint(S0, S2, S3);
        bool touches = fp.sz0 > 0.0 && length(fp.cp - clamp(fp.cp, Plo, Phi)) <= fp.ext;
        if (!touches && shadowRows && castsShadow(S0, texelFetch(s1Tex, ivec2(index, 0), 0))) {
            vec2 sp = vec2(fp.cp.x - clamp(fp.cp.x, Plo.x, Phi.x), shadowY);
            touches = dot(sp, sp) <= kShadowCutoff * shadowSpread(fp.sz0);
        }
        if (touches) set[index >> 5] |= 1u << uint(index & 31);
    }
    binOut = uvec4(set[0], set[1], set[2], 0u);
}
