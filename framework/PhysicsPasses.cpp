// Body physics: the step time, the two physics stages (spring state, then
// body velocity and spring displacement) and the inertia low-pass for
// large outputs.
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
    // Both stages read the previous frame's pair; stage 0 writes the spring
    // state, stage 1 the physics field.
    for (int stage = 0; stage < 2; ++stage) {
        RenderTarget& target = stage == 0 ? spring.Next() : phys.Next();
        DrawPass(Whole(target), programs.physics, quad,
                 {{&uniforms::fieldTex, fields.mask.Current().Texture(), 0},
                  {&uniforms::physTex, phys.Current().Texture(), 1},
                  {&uniforms::physVTex, spring.Current().Texture(), 2}},
                 [&](ShaderProgram& p) {
                     SetFieldTexel(p);
                     p.SetFloat(uniforms::dt, dt);
                     p.SetFloat(uniforms::warm, warm);
                     p.SetFloat(uniforms::inertia, inertia);
                     p.SetFloat(uniforms::stage, static_cast<float>(stage));
                 });
    }
    phys.Swap();
    spring.Swap();
    phys.CountDown();
    spring.CountDown();
}

void FXBase::RunInertiaLowPass(const Frame& frame) {
    if (!frame.largeOutput || !(Param(params.inertia, 1.0f) > 0.0f) || !fields.inertia.IsPresent()) return;
    const float aspYX = static_cast<float>(frame.host.height) / static_cast<float>(std::max(1, frame.host.width));
    DrawPass(Whole(fields.inertia), programs.inertia, quad,
             {{&uniforms::physTex, fields.phys.Current().Texture(), 0}},
             [&](ShaderProgram& p) { p.SetFloat(uniforms::aspYX, aspYX); });
}
