#include "KETA_Strataflux.h"

#include <algorithm>

#include "debris/DebrisSystem.h"

using ffglqs::ParamRange;

namespace {

// As strataflux.glsl reads: a tear shifts by (h - 0.5) * 0.05 with h in
// [0, 1), the blue silhouette's mask is 0.012 to the right.
constexpr float kTearShift = 0.025f;
constexpr float kBlueOffset = 0.012f;

}  // namespace

KETA_Strataflux::KETA_Strataflux() {
    AddParam(ParamRange::Create("Columns", 160.0f, {30.0f, 400.0f}));
    AddParam(ParamRange::Create("Glitch", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Gold", 0.85f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Blue", 0.4f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Rate", 8.0f, {0.0f, 30.0f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    UseDebris(debris::MakeDebrisSystem(debris::DebrisMaterialId::Light));
    SetupEffect(kStratafluxFS, {.make3D = true, .subject = Subject::Person, .inertia = InertiaUse::Generic});
    glitch = FindParam("Glitch");
}

std::optional<LookReach> KETA_Strataflux::LookReachOf(const FrameIn& in) const {
    const float tear = in.shared.Value(glitch, 0.5f) > 0.0f ? kTearShift : 0.0f;
    return LookReach{tear, std::max(tear, kBlueOffset), 0.0f, 0.0f};
}
