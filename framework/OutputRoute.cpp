#include "OutputRoute.h"

#include <algorithm>

#include "Diagnostics.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

namespace {
const gl::ProgramDesc kCopyDesc{{kFieldVS}, {}, {kCopyFS}};
}  // namespace

bool OutputRoute::BuildAhead() {
    return copyProgram.BuildAhead(kCopyDesc) || (debris && debris->BuildAhead());
}

namespace {
// The warm-up's output: not a power of two either way, nor its tiles, as
// the outputs of a show (a renderer may compile a draw for each kind).
constexpr TargetSize kWarmUpSize{224, 168};
constexpr int kWarmUpsAFrame = 2;
}  // namespace

bool OutputRoute::WarmUp(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad) {
    if (!copyWarm) {
        if (!copyProgram.IsReady()) return true;  // the build ahead comes to it
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) return false;
        // A picture of the kind the copy reads: an RGBA8 target, filtered linearly.
        DrawPass(Whole(warmTarget), copyProgram.Get(), quad, {{&uniforms::src, analysis.input.name}}, {});
        copyWarm = true;
    }
    if (!debris) {
        warmTarget.Release();
        return false;
    }
    const size_t options = debris->MaterialLabels().size();
    if (warm.size() != options) {
        warm.assign(options, false);
        if (options > 0) warm[0] = true;
    }
    int drawn = 0;
    for (size_t option = 1; option < options && drawn < kWarmUpsAFrame; ++option) {
        DebrisControls controls = in.debris;
        controls.amount = 1.0f;
        controls.materialOption = static_cast<int>(option);
        if (warm[option] || !debris->ProgramsReadyFor(controls)) continue;
        if (!warmTwin) warmTwin = debris->Twin();
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) return false;
        warm[option] = true;
        ++drawn;
        if (!warmTwin->Wanted(controls) || !warmTwin->Ensure(controls, kWarmUpSize)) continue;
        warmTwin->EffectTarget().Clear();
        DebrisFrame d;
        d.host = Whole(warmTarget);
        d.physField = analysis.phys.name;
        d.maskField = analysis.mask.name;
        if (analysis.motion) d.motionField = analysis.motion->name;
        d.controls = controls;
        warmTwin->Step(d, quad);
    }
    if (std::find(warm.begin(), warm.end(), false) != warm.end()) return true;
    if (warmTwin) warmTwin->Release();
    warmTwin.reset();
    warmTarget.Release();
    return false;
}

OutputRoute::Destination OutputRoute::Begin(const FrameIn& in) {
    if (debris && debris->Wanted(in.debris) && debris->Ensure(in.debris, in.scaled)) {
        RenderTarget& target = debris->EffectTarget();
        target.Clear();
        return {Whole(target), true, Way::Debris};
    }
    if (in.scale < sizes::kFullScaleBelow && copyProgram.Need(kCopyDesc) &&
        scaledSlot.Acquire(in.scaled.width, in.scaled.height)) {
        RenderTarget& target = *scaledSlot.Target();
        target.Clear();
        return {Whole(target), true, Way::Scaled};
    }
    return {in.host, false, Way::Direct};
}

void OutputRoute::Finish(const FrameIn& in, const Analysis& analysis, const Destination& destination,
                         gl::ScreenQuad& quad) {
    const Way way = destination.way;
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    timer.Open(diagnostics::Slot::Blit);
    // A reduced-scale result is stretched over the whole host viewport by
    // linear filtering.
    if (way == Way::Scaled) copyWarm = true;
    if (way == Way::Scaled)
        DrawPass(in.host, copyProgram.Get(), quad, {{&uniforms::src, scaledSlot.Target()->Texture()}}, {});
    timer.Open(diagnostics::Slot::Debris);
    if (way == Way::Debris) {
        DebrisFrame d;
        d.host = in.host;
        d.physField = analysis.phys.name;
        d.maskField = analysis.mask.name;
        if (analysis.motion) d.motionField = analysis.motion->name;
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
    warm.clear();
    copyWarm = false;
}
