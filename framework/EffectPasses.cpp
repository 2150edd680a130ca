// The effect pass with every field bound, drawn at once or, when the
// inertia taps are live, by regions (regions the taps cannot move draw
// without them); and the route of its picture into the host's framebuffer:
// straight, through a pooled reduced-scale target that is copied up, or
// through the debris system, whose render is then the frame's output.
#include <algorithm>

#include "FXBase.h"
#include "TargetSizes.h"
#include "TextureUnits.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

namespace {

const gl::UniformName* const kEchoSamplers[kEchoSlots] = {&uniforms::echoTex0, &uniforms::echoTex1,
                                                          &uniforms::echoTex2, &uniforms::echoTex3};

}  // namespace

void FXBase::RunDebris(const Frame& frame, int materialOption) {
    DebrisFrame d;
    d.host = frame.host;
    d.physField = fields.phys.Current().Texture();
    d.maskField = fields.mask.Current().Texture();
    d.motionField = motionEnabled ? fields.motion.Current().Texture() : d.maskField;
    d.useMotion = motionEnabled;
    d.dt = frameDt;
    d.amount = Param(params.debris, 0.0f);
    d.inertia = Param(params.inertia, 1.0f);
    d.collide = Param(params.collide, 1.0f);
    d.ground = Param(params.ground, 1.0f);
    d.materialOption = materialOption;
    d.defaultMaterial = defaultMaterial;
    debris->Step(d, quad);
}

// The two programs of a main pass drawn by regions, when the taps are live
// on a small output, this frame's region flags are drawn and both programs
// are ready: the frame's variant (`taps`) with the region stage, and the
// same without inertia.
FXBase::RegionPrograms FXBase::RegionProgramsFor(const Frame& frame, MainFeatures taps) {
    RegionPrograms r;
    if (!frame.regionFlags || !taps.inertia || taps.lowPass) return r;
    taps.regions = true;
    MainFeatures quiet = taps;
    quiet.inertia = false;
    r.taps = MainProgramOf(taps);
    r.quiet = r.taps ? MainProgramOf(quiet) : nullptr;
    return r;
}

// The main pass in batches of kRegionBatch regions, one viewport and
// scissor box each: the taps program draws the regions flagged loud, then
// the quiet program the others. Each pixel is drawn once, by the
// full-screen quad's own triangles, so it gets exactly the coordinate of a
// plain draw; in a quiet region the taps would have moved nothing.
void FXBase::DrawByRegions(const PassTarget& destination, const RegionPrograms& pair,
                           const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
                           const std::function<void(ShaderProgram&)>& draw) {
    // The two programs' regions are disjoint and together cover the target.
    for (ShaderProgram* program : {pair.taps, pair.quiet}) {
        const float want = program == pair.taps ? 1.0f : 0.0f;
        DrawRegionPass(destination, *program, quad, inputs,
                       [&](ShaderProgram& p) {
                           uniforms(p);
                           p.SetVec4(uniforms::regionChannel, 1.0f, 0.0f, 0.0f, 0.0f);
                           p.SetFloat(uniforms::regionWant, want);
                       },
                       kInertiaRegionGrid, Undrawn::Kept, uniforms::regionBase,
                       [&]() { draw(*program); });
    }
    framework::testing::CountRegionDraw();
}

void FXBase::DrawEffect(const Frame& frame) {
    // Destination: the host's framebuffer, the debris effect target or the
    // reduced-scale target.
    PassTarget destination = frame.host;
    bool pooled = false;
    const int material = sizes::RoundOption(Param(params.material, 0.0f), 0);
    const bool debrisOn = debris && material != 0 && Param(params.debris, 0.0f) > kOffGate &&
                          debris->Ensure(frame.scaled);
    if (debrisOn) {
        RenderTarget& target = debris->EffectTarget();
        target.Clear();
        destination = Whole(target);
    } else if (frame.scale < sizes::kFullScaleBelow) {
        if (programs.copy.Ensure(kFieldVS, kCopyFS) && scaledSlot.Acquire(frame.scaled.width, frame.scaled.height)) {
            RenderTarget& target = *scaledSlot.Target();
            target.Clear();
            destination = Whole(target);
            pooled = true;
        }
    }
    const bool offscreen = pooled || debrisOn;

    std::vector<PassInput> inputs = {{&uniforms::inputTexture, frame.currentInput, units::kInput},
                                     {&uniforms::maskField, fields.mask.Current().Texture(), units::kMaskField},
                                     {&uniforms::physField, fields.phys.Current().Texture(), units::kPhysField}};
    if (motionEnabled)
        inputs.push_back({&uniforms::motionField, fields.motion.Current().Texture(), units::kMotionField});
    if (genericInertia && frame.largeOutput)
        inputs.push_back({&uniforms::inertiaField, fields.inertia.Texture(), units::kInertiaField});
    if (genericInertia && !frame.largeOutput)
        inputs.push_back({&uniforms::inertiaTapField, fields.inertiaTaps.Texture(), units::kInertiaTapField});
    if (motionReveal && stabiliser.reveal.IsPresent())
        inputs.push_back({&uniforms::revealField, stabiliser.reveal.Current().Texture(), units::kRevealField});

    // Past frames, newest first; with fewer than four, the oldest repeats.
    const int count = historySettings.count;
    const bool echoes = count > 0 && !history.size.IsEmpty();
    float echoAge[kEchoSlots] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (echoes) {
        const double now = GetHostTime();
        for (int i = 0; i < kEchoSlots; ++i) {
            const int k = std::min(i, count - 1);
            const int e = ((history.writeIndex - 1 - k) % count + count) % count;
            inputs.push_back({kEchoSamplers[i], history.echo[e].Texture(), units::kEcho0 + i});
            const float age = static_cast<float>(now - history.times[e]);
            echoAge[i] = age > 0.0f ? age : 0.0f;
        }
    }
    const bool state = stateEnabled && memory.state.IsPresent();
    if (state) inputs.push_back({&uniforms::stateTex, memory.state.Current().Texture(), units::kState});
    const bool pre = preEnabled && !memory.preSize.IsEmpty();
    if (pre) inputs.push_back({&uniforms::preTex, memory.pre.Texture(), units::kPre});

    const UniformSetter mainUniforms = [&](ShaderProgram& p) {
        // The kit uploaded the shared uniforms to the full program; a variant needs its own.
        if (&p != &shader) UploadSharedUniforms(p);
        p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV);
        SetFieldTexel(p);
        if (offscreen)
            p.SetVec2(uniforms::resolution, static_cast<float>(destination.width),
                      static_cast<float>(destination.height));
        p.SetFloat(uniforms::beatClock, frame.beatClock);
        if (genericInertia) p.SetFloat(uniforms::fxInertiaPre, frame.largeOutput ? 1.0f : 0.0f);
        if (echoes) {
            p.SetVec4(uniforms::echoAge, echoAge[0], echoAge[1], echoAge[2], echoAge[3]);
            p.SetInt(uniforms::echoCount, count);
        }
        SetMemoryTexels(p, state, pre);
    };
    auto mainDraw = [&](ShaderProgram& program) {
        if (brandEnabled) OnBrandUniforms(program.GetGLID());
        OnBeforeMainDraw();
        quad.Draw();
        OnAfterMainDraw();
        if (brandEnabled) OnAfterBrand();
    };

    variants.BeginFrame();
    const MainFeatures features = FeaturesFor(frame.largeOutput);
    ShaderProgram& main = MainProgramFor(features);
    RegionPrograms regions;
    if (&main != &shader) regions = RegionProgramsFor(frame, features);
    if (regions.taps && regions.quiet) {
        inputs.push_back({&uniforms::regionFlags, fields.inertiaRegions.Texture(), units::kRegionFlags});
        DrawByRegions(destination, regions, inputs, mainUniforms, mainDraw);
    } else {
        DrawPass(destination, main, quad, inputs, mainUniforms, [&]() { mainDraw(main); });
    }

    // A reduced-scale result is stretched over the whole host viewport by
    // linear filtering.
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    timer.Open(diagnostics::Slot::Blit);
    if (pooled)
        DrawPass(frame.host, programs.copy.Program(), quad, {{&uniforms::src, scaledSlot.Target()->Texture(), 0}}, {});
    timer.Open(diagnostics::Slot::Debris);
    if (debrisOn) RunDebris(frame, material);
    RestoreHostViewport(frame);
}
