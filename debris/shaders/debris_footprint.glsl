// Where a piece lies on the screen, how far from its centre the render
// tests it (its reach) and where it can show at all (its support). The
// render and the binning pass both use them, so the tiles a piece is binned
// into always hold every pixel the render would draw it on.
#include "DebrisNumbers.h"

uniform float aspect;
uniform float lastDt;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform float mQuant;
#if defined(DEBRIS_SHAPE) && !defined(DEBRIS_EVERY_PIECE)
const int mShape = DEBRIS_SHAPE;  // a program for one shape only
#else
uniform int mShape;
#endif

const int kPieces = FX_DEBRIS_PIECES;

struct Footprint {
    float persp;  // perspective scale about the frame centre
    vec2 cp;      // projected centre, in frame heights (P units)
    vec2 vP;      // projected velocity
    float spd;    // |vP|
    float sz0;    // projected size
    float ext;    // reach: stretch, growth, flutter and one frame of blur
};

Footprint pieceFootprint(vec4 S0, vec4 S2, vec4 S3)
{
    Footprint fp;
    vec2 ctr = vec2(aspect * 0.5, 0.5);
    // The performer's plane is 2 frame heights from the camera.
    fp.persp = 2.0 / max(2.0 + S3.r, 0.35);
    fp.cp = ctr + (vec2(S0.r * aspect, S0.g) - ctr) * fp.persp;
    fp.vP = vec2(S0.b * aspect, S0.a) * fp.persp;
    fp.spd = length(fp.vP);
    fp.sz0 = S2.r * fp.persp;
    fp.ext = fp.sz0 * (1.0 + 8.0 * mStretch * fp.spd) * (1.0 + mExpand) * 1.7 + 0.2 * mFlutA + 1.5 * fp.spd * lastDt;
    return fp;
}

// The support: an oblong about `centre`, from -back to +front along the
// unit `axis` and from -side to +side across it. Outside it the render's
// coverage m of the piece is at most 0.0008, under the 0.001 below which it
// skips the piece, so no pixel outside shows the piece.
struct Support {
    vec2 centre;
    vec2 axis;
    float back;
    float front;
    float side;
};

// The radius, in piece sizes, of the shape turned back by its angle (l in
// the render), beyond which its own coverage is at most 0.0004: exactly 0
// for the hard-edged shapes, the lobes of the gas and the halo of the glow
// for the soft ones. Shapes 3 and 6 are stretched along their travel and
// have oblongs of their own.
float shapeRadius()
{
    if (mShape == 0) return 0.95;  // shard, radius at most 0.94
    if (mShape == 1) return 0.83;  // polygon, corners at 0.82
    if (mShape == 2) return 1.1;   // leaf, |l.y| <= 1 and |l.x| <= 0.42
    if (mShape == 4) return 2.32;  // 0.736 exp(-2.2 (|l| - 0.45)^2)
    if (mShape == 5) return 6.75;  // the halo 0.18 / (1 + 10 |l|^2)
    if (mShape == 7) return 1.01;  // grain, radius 1
    return 1.0;                    // square, corners at 0.7 sqrt(2)
}

Support pieceSupport(Footprint fp, vec4 S1, vec4 S2)
{
    float endB = 1.0 - smoothstep(0.0, 0.5, S1.r);
    float sz = fp.sz0 * (1.0 + mExpand * (1.0 - S1.r)) * (1.0 + 0.35 * endB);
    float blurLen = fp.spd * lastDt * 0.5 / max(sz, 1e-4);
    // Late in life the piece melts into a blob of 0.85 exp(-1.6 |l|^2), of
    // which 0.35 shows: at most 0.0004 from |l| = 2.04 on.
    float blob = endB > 0.0 ? 2.05 : 0.0;
    Support s;
    s.centre = fp.cp;
    s.axis = fp.spd > 1e-4 ? fp.vP / fp.spd : vec2(0.0, 1.0);
    float along;
    float across;
    if (mShape == 3) {
        // The sphere: |q| < 1 with q.x shrunk by its stretch.
        along = max(1.01 * (1.0 + 8.0 * mStretch * fp.spd + blurLen), blob);
        across = max(1.01, blob);
        s.back = along * sz;
        s.front = along * sz;
    } else if (mShape == 6) {
        // The streak: from -len to 0.3 len along, exp(-6 q.y^2) across.
        float len = 1.0 + 14.0 * mStretch * fp.spd + blurLen;
        across = max(1.15, blob);
        s.back = max(1.01 * len, blob) * sz;
        s.front = max(0.31 * len, blob) * sz;
    } else {
        // Round shapes, drawn at the offset turned back by the shutter.
        across = max(shapeRadius(), blob);
        along = fp.spd > 1e-4 && mQuant <= 0.5 ? across * (1.0 + blurLen) : across;
        s.back = along * sz;
        s.front = along * sz;
    }
    s.side = across * sz;
    if (mQuant > 0.5) {
        // Snapped to its grid, without flutter or shutter.
        float q = max(sz, 0.004);
        s.centre = (floor(fp.cp / q) + 0.5) * q;
    } else {
        float age = (1.0 - S1.r) * mLife;
        s.centre.x += mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + S2.g) * fp.persp;
    }
    // Room for rounding in the render's arithmetic.
    float slack = 0.01 * sz + 1e-5;
    s.back += slack;
    s.front += slack;
    s.side += slack;
    return s;
}

// The support as the tests read it: its middle, axis, half length along
// and half width across, and the half extents of its bounding box.
struct Oblong {
    vec2 mid;
    vec2 axis;
    float halfAlong;
    float side;
    vec2 box;
};

Oblong oblongOf(Support s)
{
    Oblong o;
    o.axis = s.axis;
    o.halfAlong = 0.5 * (s.back + s.front);
    o.side = s.side;
    o.mid = s.centre + s.axis * (0.5 * (s.front - s.back));
    o.box = o.halfAlong * abs(s.axis) + s.side * abs(vec2(-s.axis.y, s.axis.x));
    return o;
}

// Whether P lies in the oblong. (The support's slack covers the rounding
// of the middle form.)
bool inOblong(Oblong o, vec2 P)
{
    vec2 d = P - o.mid;
    return abs(dot(d, o.axis)) <= o.halfAlong && abs(o.axis.x * d.y - o.axis.y * d.x) <= o.side;
}

// Whether the oblong meets the rectangle [lo, hi] (separating axes).
bool oblongMeets(Oblong o, vec2 lo, vec2 hi)
{
    // The rectangle's axes.
    if (any(lessThan(o.mid + o.box, lo)) || any(greaterThan(o.mid - o.box, hi))) return false;
    // The oblong's axes.
    vec2 n = vec2(-o.axis.y, o.axis.x);
    vec2 boxHalf = 0.5 * (hi - lo);
    vec2 d = 0.5 * (lo + hi) - o.mid;
    if (abs(dot(d, o.axis)) > o.halfAlong + dot(boxHalf, abs(o.axis))) return false;
    return abs(dot(d, n)) <= o.side + dot(boxHalf, abs(n));
}

// The floor contact shadow lies in the bottom rows of the frame and comes
// from live pieces whose centre is less than kShadowHeight above the floor
// line; its strength at the offset sp is exp(-|sp|^2 / spread) times the
// height term.
const float kShadowRows = 0.08;
const float kShadowHeight = 0.2;
const float kFloorLine = 0.03;
float shadowSpread(float sz0) { return max(2.0 * sz0 * sz0, 1e-6); }
float shadowHeight(vec4 S0) { return exp(-12.0 * max(S0.g - kFloorLine, 0.0)); }
bool castsShadow(vec4 S0, vec4 S1) { return S0.g - kFloorLine < kShadowHeight && S1.r >= 0.001; }

// The piece table (debris_table.frag): a column per piece, a row per use.
const int kRowReach = 0;   // projected centre, reach, 1 when the piece can show
const int kRowMiddle = 1;  // the support's middle and axis
const int kRowExtent = 2;  // its half length, half width and bounding box
const int kRowShadow = 3;  // floor shadow: centre x, spread, height term, 1 when it casts

#ifdef DEBRIS_READS_TABLE
uniform sampler2D tableTex;
vec4 tableRow(int index, int row) { return texelFetch(tableTex, ivec2(index, row), 0); }
Oblong tableOblong(int index)
{
    vec4 m = tableRow(index, kRowMiddle);
    vec4 e = tableRow(index, kRowExtent);
    return Oblong(m.xy, m.zw, e.x, e.y, e.zw);
}
// A piece's floor shadow at P, from its shadow row (which casts).
float tableShadow(vec4 row, vec2 P)
{
    vec2 sp = vec2(P.x - row.x, (P.y - kFloorLine) * 5.0);
    return exp(-dot(sp, sp) / row.y) * row.z * 0.5;
}
#endif
