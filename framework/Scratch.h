// The lanes of the target pool the framework's scratch targets take. A
// scratch target is written and read within one frame (by one pass, or by
// a pass and a later one), so every instance in a context shares it.
#pragma once

#include <GL/glew.h>

#include "gl/RenderTarget.h"

namespace scratch {

enum Lane : int {
    kEffect = 0,      // the reduced-scale and debris effect targets (RGBA8)
    kMaskWork0,       // the mask and its blurs
    kMaskWork1,
    kFlagBlocks,      // the field regions' block and region flags
    kFlagRegions,
    kPhysicsTerms,    // the flow's linear terms
    kPhysicsTaps,     // the physics step's neighbour taps
    kInertiaLowPass,  // the inertia's fields, read by the effect pass
    kInertiaTaps,
    kInertiaRegions,
};

inline gl::PoolKey Key(Lane lane, int width, int height, GLenum format) { return gl::PoolKey{width, height, format, lane}; }

}  // namespace scratch
