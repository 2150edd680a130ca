#version 410 core
// The piece table: per piece, once a frame, what the binning and the
// render's tests read, in place of working it out from the state again for
// every tile and every pixel. Column i is piece i; its rows are laid out in
// debris_footprint.glsl (kRowReach to kRowShadow).
out vec4 tableOut;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;

#include "debris_footprint.glsl"

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 S0 = texelFetch(s0Tex, ivec2(at.x, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(at.x, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(at.x, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(at.x, 0), 0);
    Footprint fp = pieceFootprint(S0, S2, S3);
    if (at.y == kRowReach) {
        // The render draws no dead piece, and none without size.
        tableOut = vec4(fp.cp, fp.ext, S1.r > 0.0 && fp.sz0 > 0.0 ? 1.0 : 0.0);
    } else if (at.y == kRowShadow) {
        tableOut = vec4(fp.cp.x, shadowSpread(fp.sz0), shadowHeight(S0), castsShadow(S0, S1) ? 1.0 : 0.0);
    } else {
        Oblong o = oblongOf(pieceSupport(fp, S1, S2));
        tableOut = at.y == kRowMiddle ? vec4(o.mid, o.axis) : vec4(o.halfAlong, o.side, o.box);
    }
}
