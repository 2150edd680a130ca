/*
 * Turns the parameters, clocks and sizes of one frame into a FrameIn, then derives the main
 * program's features from it. Parameter values come through one lookup that supplies a row's
 * fallback when the effect lacks the parameter. Later fields build on earlier ones, such as the
 * scaled size on the scale and the debris inertia on the inertia, so the order of assignments
 * matters.
 */
#include "FrameRead.h"

#include <algorithm>
#include <cmath>

#include "TargetSizes.h"

// At d 0.9 a frame of 1/60 s keeps 0.9 and one of 1/30 s keeps 0.81. The upper limit makes a trail
// fade even at d 1.
float DecayFactor(float d, float dt) { return std::pow(std::clamp(d, 0.0f, 0.999f), 60.0f * dt); }

FrameIn ReadFrameIn(const FrameSetup& setup, const ffglqs::SharedUniforms& shared, const gl::PassTarget& host,
                    gl::TargetSize field, const InputRecord& input, const FrameClocks& clocks) {
    const CommonParams& params = setup.params;
    // A parameter the effect lacks reads as its row says, for the reader
    // where two passes read it differently.
    auto value = [&](Common id, Reader reader = Reader::Reveal) {
        const CommonRow& row = RowOf(id);
        return shared.Value(params[id], reader == Reader::MotionField ? row.absentForMotionField : row.absent);
    };

    FrameIn in;
    in.host = host;
    in.field = field;
    in.shared = shared;
    in.inputTexture = input.texture;
    in.picture = {input.width, input.height};
    in.allocWidth = input.allocWidth;
    in.allocHeight = input.allocHeight;
    in.maxU = input.maxU;
    in.maxV = input.maxV;

    in.hostTime = clocks.hostTime;
    in.beatClock = clocks.beatClock;
    in.trailDt = clocks.trailDt;
    in.stepDt = clocks.stepDt;

    const int scaleOption = sizes::RoundOption(value(Common::RenderScale), 0);
    in.scale = sizes::RenderScaleFactor(scaleOption, host.width, host.height);
    in.scaled = sizes::ScaledSize(host.width, host.height, in.scale);
    // The sides are multiplied as doubles, so a huge size cannot overflow an int.
    in.largeOutput = setup.genericInertia && static_cast<double>(in.scaled.width) *
                                                     static_cast<double>(in.scaled.height) >
                                                 sizes::kLargeOutputPixels;

    in.scopeOn = value(Common::Scope) >= 0.5f;
    in.personMatte = in.scopeOn && sizes::RoundOption(value(Common::MaskSource), 0) == kPersonMatteOption;
    // 2 stands for scope off and 0 for the person matte; otherwise the parameter passes through
    // unrounded.
    in.maskMode = !in.scopeOn ? 2.0f : in.personMatte ? 0.0f : value(Common::MaskSource);
    in.lumaKey = value(Common::LumaKey);
    in.edgeSmooth = value(Common::EdgeSmooth);
    // Smoothing 0 gives 1 for a positive step; smoothing 1 gives 0.1 at 1/60 s and 0.19 at 1/30 s.
    in.amin = 1.0f - std::pow(0.9f * in.edgeSmooth, 60.0f * in.trailDt);
    in.revealWanted = setup.motionReveal && value(Common::MotionMode) > 0.5f && value(Common::Motion) > kOffGate;
    // Sensitivity 0 gives 0.14 and 1 gives 0.03, so a higher setting lowers the threshold.
    in.revealThreshold = 0.14f - 0.11f * value(Common::MotionSens);
    in.revealDecay = DecayFactor(value(Common::MotionDecay), in.trailDt);
    // These repeat the reveal's parameters under the other reader, so the results can differ only
    // where the effect lacks the parameter.
    in.motionSens = value(Common::MotionSens, Reader::MotionField);
    in.motionDecay = DecayFactor(value(Common::MotionDecay, Reader::MotionField), in.trailDt);
    in.inertia = value(Common::Inertia);
    in.studio3D = value(Common::Studio3D);
    in.volume3D = value(Common::Volume3D);
    // Without the parameter, the delay keeps FrameIn's own default rather than a row's fallback.
    if (params[Common::Delay].IsValid()) in.delay = value(Common::Delay);

    in.debris.amount = value(Common::Debris);
    in.debris.inertia = in.inertia;
    in.debris.collide = value(Common::Collide);
    in.debris.ground = value(Common::Ground);
    in.debris.materialOption = sizes::RoundOption(value(Common::Material), 0);
    return in;
}

MainFeatures FeaturesOf(const FrameSetup& setup, const FrameIn& in) {
    // The same tests as the wrapper's, on the values the shader sees.
    MainFeatures f;
    f.studio3D = setup.mainSwitches.make3D && in.studio3D > kOffGate;
    f.reveal = setup.mainSwitches.motionReveal && in.revealWanted;
    f.inertia = setup.mainSwitches.genericInertia && in.inertia > 0.0f;
    f.lowPass = f.inertia && in.largeOutput;
    // A volume light that does not follow the parameter keeps the feature on even at Volume_3D 0.
    f.volume = !setup.volumeFollowsParam || in.volume3D > kOffGate;
    return f;
}
