/*
 * Turns parameter values, the input record and the clocks into one FrameIn, and that into the main
 * program's feature set. Handles are resolved by name first; each value is then read through its
 * handle with a fallback for an effect that lacks the parameter. Some fields are worked out from
 * others set earlier (trailDt before the blends, scopeOn before maskMode), so the order of
 * assignments matters.
 */
#include "FrameRead.h"

#include <algorithm>
#include <cmath>

#include "TargetSizes.h"

CommonParams CommonParams::Find(const CFFGLPluginManager& plugin) {
    CommonParams p;
    p.motionMode = plugin.FindParam("Motion_Mode");
    p.motion = plugin.FindParam("Motion");
    p.motionSens = plugin.FindParam("Motion_Sens");
    p.motionDecay = plugin.FindParam("Motion_Decay");
    p.debris = plugin.FindParam("Debris");
    p.collide = plugin.FindParam("Collide");
    p.ground = plugin.FindParam("Ground");
    p.material = plugin.FindParam("Material");
    p.edgeSmooth = plugin.FindParam("Edge_Smooth");
    p.inertia = plugin.FindParam("Inertia");
    p.scope = plugin.FindParam("Scope");
    p.maskSource = plugin.FindParam("Mask_Source");
    p.lumaKey = plugin.FindParam("Luma_Key");
    p.renderScale = plugin.FindParam("Render_Scale");
    p.delay = plugin.FindParam("Delay");
    p.studio3D = plugin.FindParam("Studio_3D");
    p.volume3D = plugin.FindParam("Volume_3D");
    return p;
}

// With d = 0.9 a step of 1/60 s keeps 0.9 and one of 1/30 s keeps 0.81, the same as two short
// steps. The upper limit makes a trail fade even at d = 1.
float DecayFactor(float d, float dt) { return std::pow(std::clamp(d, 0.0f, 0.999f), 60.0f * dt); }

FrameIn ReadFrameIn(const FrameSetup& setup, const ffglqs::SharedUniforms& shared, const PassTarget& host,
                    TargetSize field, const InputRecord& input, const FrameClocks& clocks) {
    const CommonParams& params = setup.params;
    auto value = [&](ParamHandle handle, float absent) { return shared.Value(handle, absent); };

    FrameIn in;
    in.host = host;
    in.field = field;
    in.shared = shared;
    in.inputTexture = input.texture;
    in.allocWidth = input.allocWidth;
    in.allocHeight = input.allocHeight;
    in.maxU = input.maxU;
    in.maxV = input.maxV;

    in.hostTime = clocks.hostTime;
    in.beatClock = clocks.beatClock;
    in.trailDt = clocks.trailDt;
    in.stepDt = clocks.stepDt;

    // -1 stands for "no such parameter", which keeps it apart from option 0.
    const int scaleOption = params.renderScale.IsValid() ? sizes::RoundOption(value(params.renderScale, 0.0f), 0) : -1;
    in.scale = sizes::RenderScaleFactor(scaleOption, host.width, host.height);
    in.scaled = sizes::ScaledSize(host.width, host.height, in.scale);
    // Multiplied as doubles, so a large size cannot overflow int.
    in.largeOutput = setup.genericInertia && static_cast<double>(in.scaled.width) *
                                                     static_cast<double>(in.scaled.height) >
                                                 sizes::kLargeOutputPixels;

    in.scopeOn = !params.scope.IsValid() || value(params.scope, 1.0f) >= 0.5f;
    in.maskMode = in.scopeOn ? value(params.maskSource, 0.0f) : 2.0f;
    in.lumaKey = value(params.lumaKey, 0.12f);
    in.edgeSmooth = value(params.edgeSmooth, 0.8f);
    // At Edge_Smooth 0.8 this is 1 - 0.72 = 0.28 for a 1/60 s step and about 0.48 for 1/30 s. The
    // factor 0.9 keeps it above zero at full smoothing (0.1 at 1/60 s).
    in.amin = 1.0f - std::pow(0.9f * in.edgeSmooth, 60.0f * in.trailDt);
    in.revealWanted =
        setup.motionReveal && value(params.motionMode, 0.0f) > 0.5f && value(params.motion, 1.0f) > kOffGate;
    // More sensitivity lowers the threshold: 0.14 at 0, 0.03 at 1.
    in.revealThreshold = 0.14f - 0.11f * value(params.motionSens, 0.6f);
    in.revealDecay = DecayFactor(value(params.motionDecay, 0.92f), in.trailDt);
    // Reads the same parameters as the reveal values above but with other fallbacks, so the decays
    // differ only for an effect without Motion_Decay.
    in.motionSens = value(params.motionSens, 0.5f);
    in.motionDecay = DecayFactor(value(params.motionDecay, 0.9f), in.trailDt);
    in.inertia = value(params.inertia, 1.0f);
    in.studio3D = value(params.studio3D, 0.0f);
    in.volume3D = value(params.volume3D, 0.0f);
    if (params.delay.IsValid()) in.delay = value(params.delay, 0.0f);

    in.debris.amount = value(params.debris, 0.0f);
    in.debris.inertia = in.inertia;
    in.debris.collide = value(params.collide, 1.0f);
    in.debris.ground = value(params.ground, 1.0f);
    in.debris.materialOption = sizes::RoundOption(value(params.material, 0.0f), 0);
    return in;
}

MainFeatures FeaturesOf(const FrameSetup& setup, const FrameIn& in) {
    // The same tests as the wrapper's, on the values the shader sees.
    MainFeatures f;
    f.studio3D = setup.mainSwitches.make3D && in.studio3D > kOffGate;
    f.reveal = setup.mainSwitches.motionReveal && in.revealWanted;
    // Compared with zero, not kOffGate: an inertia of 0.0005 still counts as on.
    f.inertia = setup.mainSwitches.genericInertia && in.inertia > 0.0f;
    f.lowPass = f.inertia && in.largeOutput;
    f.volume = !setup.volumeFollowsParam || in.volume3D > kOffGate;
    return f;
}
