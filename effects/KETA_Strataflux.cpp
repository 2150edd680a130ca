#include "KETA_Strataflux.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "debris/DebrisSystem.h"

using ffglqs::ParamRange;

namespace {

// As strataflux.glsl reads: the picture's height in kBands bands; a band
// tears while its hash's x is below Glitch * kTearChance, by (y - 0.5) *
// kTearSpan; the blue silhouette's mask is kBlueOffset to the right.
constexpr float kBands = 45.0f;
constexpr float kTearChance = 0.35f;
constexpr float kTearSpan = 0.05f;
constexpr float kBlueOffset = 0.012f;
// How far this build's float arithmetic may land from the shader's in the
// hash (its error stays under 1e-3; a band this close to tearing counts).
constexpr float kHashSlack = 0.01f;

float Fract(float x) { return x - std::floor(x); }

// hash32 of the library (common.glsl), in the same float operations.
std::array<float, 3> Hash32(float px, float py) {
    float qx = Fract(px * 0.1031f), qy = Fract(py * 0.1030f), qz = Fract(px * 0.0973f);
    const float d = qx * (qy + 33.33f) + qy * (qx + 33.33f) + qz * (qz + 33.33f);
    qx += d;
    qy += d;
    qz += d;
    return {Fract((qx + qy) * qz), Fract((qx + qz) * qy), Fract((qy + qz) * qx)};
}

}  // namespace

KETA_Strataflux::KETA_Strataflux() : KETA_Strataflux(debris::MakeDebrisSystem(debris::DebrisMaterialId::Light)) {}

KETA_Strataflux::KETA_Strataflux(std::unique_ptr<DebrisRoute> system) {
    AddParam(ParamRange::Create("Columns", 160.0f, {30.0f, 400.0f}));
    AddParam(ParamRange::Create("Glitch", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Gold", 0.85f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Blue", 0.4f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Rate", 8.0f, {0.0f, 30.0f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    UseDebris(std::move(system));
    SetupEffect(kStratafluxFS, {.make3D = true, .subject = Subject::Person, .inertia = InertiaUse::Generic});
    glitch = FindParam("Glitch");
    rate = FindParam("Rate");
}

std::optional<LookReach> KETA_Strataflux::LookReachOf(const FrameIn& in) const {
    LookReach reach;
    reach.right = kBlueOffset;
    const float chance = in.shared.Value(glitch, 0.5f) * kTearChance;
    if (!(chance > 0.0f)) return reach;  // h.x < chance never holds
    // The bands the inertia can move a coordinate into, past the edges too.
    const float moved = static_cast<float>(FX_INERTIA_LIMIT) * std::max(in.inertia, 0.0f) + 0.01f;
    reach.bands = kBands;
    reach.firstRow = static_cast<int>(std::floor(-moved * kBands)) - 1;
    reach.rows = std::min(static_cast<int>(std::floor((1.0f + moved) * kBands)) + 2 - reach.firstRow, FX_REACH_ROWS);
    const float tick = std::floor(in.shared.clock.time * in.shared.Value(rate, 8.0f));
    for (int k = 0; k < reach.rows; ++k) {
        const std::array<float, 3> h = Hash32(static_cast<float>(reach.firstRow + k), tick);
        const bool tears = h[0] < chance + kHashSlack || h[0] > 1.0f - kHashSlack;
        reach.rowReach[k] = tears ? (std::abs(h[1] - 0.5f) + kHashSlack) * kTearSpan : 0.0f;
    }
    return reach;
}
