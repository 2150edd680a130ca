// Where a piece lies on the screen and how far from its centre it can touch
// a pixel. The render and the binning pass both use it, so the tiles a piece
// is binned into always hold every pixel the render would draw it on.
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const int kPieces = 96;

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

// The floor contact shadow lies in the bottom rows of the frame and comes
// from live pieces whose centre is less than kShadowHeight above the floor
// line; its strength at the offset sp is exp(-|sp|^2 / spread) times the
// height term.
const float kShadowRows = 0.08;
const float kShadowHeight = 0.2;
const float kFloorLine = 0.03;
float shadowSpread(float sz0) { return max(2.0 * sz0 * sz0, 1e-6); }
bool castsShadow(vec4 S0, vec4 S1) { return S0.g - kFloorLine < kShadowHeight && S1.r >= 0.001; }
