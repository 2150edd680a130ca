// The nine golden-angle taps of the inertia low-pass: tap k's offset in
// texture coordinates (x scaled by aspYX, the height over the width) and
// its weight; the centre tap counts twice, the weights sum to 10.
#include "SharedNumbers.h"
vec2 fxGoldenTap(int k, float aspYX)
{
    float angle = 2.39996 * float(k);
    float radius = k == 0 ? 0.0 : FX_INERTIA_TAP_RADIUS * sqrt(float(k) / 8.0);
    return vec2(cos(angle) * radius * aspYX, sin(angle) * radius);
}
float fxGoldenTapWeight(int k) { return k == 0 ? 2.0 : 1.0; }
