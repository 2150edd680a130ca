// Body physics: the step time, the physics step (the flow's terms, then
// spring state and body velocity with spring displacement in one pass;
// both drawn only in the regions where their fields are not all zero; the
// step's neighbour taps read a float copy) and the inertia's field: the
// low-pass for large outputs, else the taps' float copy and the flags of
// the main pass's regions.
#include <algorithm>

#include "FXBase.h"
#include "Uniforms.h"

namespace {
constexpr float kDefaultStep = 1.0f / 60.0f;
constexpr double kMinStep = 1.0 / 240.0;
constexpr double kMaxStep = 1.0 / 15.0;
}  // namespace

// The physics step's time: host time since the previous step, limited to
// 1/240..1/15 s; 1/60 without a usable previous time.
float FXBase::StepTime() {
    const double now = GetHostTime();
    double dt = kDefaultStep;
    if (physClock >= 0.0 && physClock < now) dt = std::clamp(now - physClock, kMinStep, kMaxStep);
    physClock = now;
    frameDt = static_cast<float>(dt);
    return frameDt;
}

void FXBase::RunPhysics(float dt) {
    const float inertia = Param(params.inertia, 1.0f);
    gl::PingPong& phys = fields.phys;
    gl::PingPong& spring = fields.spring;
    const float warm = phys.Warm();
    auto fieldUniforms = [&](ShaderProgram& p) {
        SetFieldTexel(p);
        p.SetFloat(uniforms::dt, dt);
        p.SetFloat(uniforms::termsMargin, static_cast<float>(kPhysicsTermsMargin));
    };
    // Where the mask, the physics and the spring are zero all over a
    // region's reach, the terms and the step are zero: those regions stay
    // cleared. The terms' target reaches beyond the field on every side.
    constexpr float kStep = static_cast<float>(kPhysicsReach);
    constexpr float kTerms = static_cast<float>(kPhysicsTermsReach);
    FlagFieldRegions({fields.mask.Current().Texture(), phys.Current().Texture(), spring.Current().Texture()},
                     {kStep, kStep, fields.Size(), 0},
                     {kTerms, kTerms, {fields.physTerms.Width(), fields.physTerms.Height()}, -kPhysicsTermsMargin});
    // The flow's linear terms once per texel; the step reads them between
    // texels and the previous frame's pair, and writes both next targets.
    DrawFieldByRegions(Whole(fields.physTerms), programs.physicsTerms,
                       {{&uniforms::fieldTex, fields.mask.Current().Texture(), 0},
                        {&uniforms::physVTex, spring.Current().Texture(), 1}},
                       fieldUniforms, FlagChannel::G);
    DrawPass(Whole(fields.physTaps), programs.physicsTaps, quad,
             {{&uniforms::fieldTex, fields.mask.Current().Texture(), 0},
              {&uniforms::physTex, phys.Current().Texture(), 1}},
             {});
    fields.physStep.Attach(spring.Next(), phys.Next());
    DrawFieldByRegions(Whole(fields.physStep), programs.physics,
                       {{&uniforms::fieldTex, fields.mask.Current().Texture(), 0},
                        {&uniforms::physTex, phys.Current().Texture(), 1},
                        {&uniforms::physVTex, spring.Current().Texture(), 2},
                        {&uniforms::termsTex, fields.physTerms.Texture(), 3},
                        {&uniforms::nbrTex, fields.physTaps.Texture(), 4}},
                       [&](ShaderProgram& p) {
                           fieldUniforms(p);
                           p.SetFloat(uniforms::warm, warm);
                           p.SetFloat(uniforms::inertia, inertia);
                       },
                       FlagChannel::R);
    phys.Swap();
    spring.Swap();
    phys.CountDown();
    spring.CountDown();
}

bool FXBase::RunInertiaField(const Frame& frame) {
    if (!genericInertia || !(Param(params.inertia, 1.0f) > 0.0f) || !fields.inertia.IsPresent()) return false;
    if (!frame.largeOutput) {
        // Small outputs take the nine taps per pixel, from the float copy.
        DrawPass(Whole(fields.inertiaTaps), programs.inertiaTaps, quad,
                 {{&uniforms::physTex, fields.phys.Current().Texture(), 0}}, {});
        // Which regions of the main pass the taps may move. The taps reach
        // kInertiaTapRadius, x scaled by the output's height over width;
        // each tap's filtered read adds a texel, rounding one more.
        const float aspYX =
            static_cast<float>(frame.scaled.height) / static_cast<float>(std::max(1, frame.scaled.width));
        const float fieldW = static_cast<float>(fields.inertiaTaps.Width());
        const float fieldH = static_cast<float>(fields.inertiaTaps.Height());
        DrawPass(Whole(fields.inertiaRegions), programs.inertiaRegions, quad,
                 {{&uniforms::inertiaTapField, fields.inertiaTaps.Texture(), 0}}, [&](ShaderProgram& p) {
                     p.SetVec2(uniforms::regionTexels, fieldW / kInertiaRegionGrid, fieldH / kInertiaRegionGrid);
                     p.SetVec2(uniforms::tapReach, kInertiaTapRadius * aspYX * fieldW + 3.0f,
                               kInertiaTapRadius * fieldH + 3.0f);
                     p.SetFloat(uniforms::quietBound, kInertiaQuietBound);
                 });
        return true;
    }
    const float aspYX = static_cast<float>(frame.host.height) / static_cast<float>(std::max(1, frame.host.width));
    DrawPass(Whole(fields.inertia), programs.inertia, quad,
             {{&uniforms::physTex, fields.phys.Current().Texture(), 0}},
             [&](ShaderProgram& p) { p.SetFloat(uniforms::aspYX, aspYX); });
    return false;
}
