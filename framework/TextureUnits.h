// Texture units of the effect, pre and state programs: each field and
// memory texture has its own unit, the same in all three.
#pragma once

namespace units {

enum Unit : int {
    kInput = 0,
    kMaskField = 1,
    kInertiaTapField = 2,
    kMotionField = 3,
    kPre = 4,
    kPhysField = 5,
    kRevealField = 6,
    kRegionFlags = 7,  // read by the region stage of a main pass drawn by regions
    kState = 8,
    kEcho0 = 9,  // past frames on 9..12
    kInertiaField = 15,
};

}  // namespace units
