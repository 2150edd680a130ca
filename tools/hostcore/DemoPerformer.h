// A procedural performer on a transparent background, the way a keyed
// camera feed reaches the effect: a figure with a striped costume that
// dances from side to side, stops, and waves its arms fast enough to
// drive motion, inertia and reveal.
#pragma once

#include "Image.h"

namespace hostcore {

// The performer at `seconds`, premultiplied, width x height.
Image DemoPerformer(int width, int height, double seconds);

}  // namespace hostcore
