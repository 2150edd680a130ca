#include "OutputRoute.h"

#include "Diagnostics.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

namespace {
const gl::ProgramDesc kCopyDesc{{kFieldVS}, {}, {kCopyFS}};
}  // namespace

bool OutputRoute::BuildAhead() {
    if (copyProgram.GetState() == gl::Program::State::Unbuilt) return copyProgram.Build(kCopyDesc), true;
    return debris && debris->BuildAhead();
}

namespace {
// The warm-up's output: not a power of two either way, nor its tiles, as
// the outputs of a show (a renderer may compile a draw for each kind).
constexpr TargetSize kWarmUpSize{224, 168};
constexpr int kWarmUpsAFrame = 2;
}  // namespace

bool OutputRoute::WarmUp(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad) {
    if (!debris) return false;
    const size_t options = debris->MaterialLabels().size();
    for (int k = 0; k < kWarmUpsAFrame && warmNext < options; ++k, ++warmNext) {
        if (!warmTwin) warmTwin = debris->Twin();
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) break;
        DebrisControls controls = in.debris;
        controls.amount = 1.0f;
        controls.materialOption = static_cast<int>(warmNext);
        if (!warmTwin->Wanted(controls) || !warmTwin->Ensure(kWarmUpSize)) continue;
        warmTwin->EffectTarget().Clear();
        DebrisFrame d;
        d.host = Whole(warmTarget);
        d.physField = analysis.phys.name;
        d.maskField = analysis.mask.name;
        d.useMotion = analysis.motion.has_value();
        d.motionField = d.useMotion ? analysis.motion->name : analysis.mask.name;
        d.controls = controls;
        warmTwin->Step(d, quad);
    }
    if (warmNext < options && warmTarget.IsPresent()) return true;
    if (warmTwin) warmTwin->Release();
    warmTwin.reset();
    warmTarget.Release();
    warmNext = options;
    return false;
}

OutputRoute::Destination OutputRoute::Begin(const FrameIn& in) {
    way = Way::Direct;
    if (debris && debris->Wanted(in.debris) && debris->Ensure(in.scaled)) {
        way = Way::Debris;
        RenderTarget& target = debris->EffectTarget();
        target.Clear();
        return {Whole(target), true};
    }
    if (in.scale < sizes::kFullScaleBelow && copyProgram.Build(kCopyDesc) &&
        scaledSlot.Acquire(in.scaled.width, in.scaled.height)) {
        way = Way::Scaled;
        RenderTarget& target = *scaledSlot.Target();
        target.Clear();
        return {Whole(target), true};
    }
    return {in.host, false};
}

void OutputRoute::Finish(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad) {
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    timer.Open(diagnostics::Slot::Blit);
    // A reduced-scale result is stretched over the whole host viewport by
    // linear filtering.
    if (way == Way::Scaled)
        DrawPass(in.host, copyProgram.Get(), quad, {{&uniforms::src, scaledSlot.Target()->Texture(), 0}}, {});
    timer.Open(diagnostics::Slot::Debris);
    if (way == Way::Debris) {
        DebrisFrame d;
        d.host = in.host;
        d.physField = analysis.phys.name;
        d.maskField = analysis.mask.name;
        d.useMotion = analysis.motion.has_value();
        d.motionField = d.useMotion ? analysis.motion->name : analysis.mask.name;
        d.dt = in.stepDt;
        d.controls = in.debris;
        debris->Step(d, quad);
    }
}

void OutputRoute::Release() {
    scaledSlot.Release();
    copyProgram.Release();
    if (debris) debris->Release();
    if (warmTwin) warmTwin->Release();
    warmTwin.reset();
    warmTarget.Release();
    warmNext = 1;
    way = Way::Direct;
}
