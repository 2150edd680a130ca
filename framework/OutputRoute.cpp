#include "OutputRoute.h"

#include <algorithm>

#include "Diagnostics.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

namespace {
const gl::ProgramDesc kCopyDesc{{kFieldVS}, {}, {kCopyFS}};

// What the debris step reads of this frame's analysis, drawn into `host`.
DebrisFrame DebrisFrameOf(const Analysis& analysis, const PassTarget& host, const DebrisControls& controls) {
    DebrisFrame d;
    d.host = host;
    d.physField = analysis.phys.name;
    d.maskField = analysis.mask.name;
    if (analysis.motion) d.motionField = analysis.motion->name;
    d.controls = controls;
    return d;
}
}  // namespace

void OutputRoute::Declare(FrameResources& resources) {
    resources.Hold(scaledSlot);
    resources.Hold(copyProgram);
    resources.Hold([this] {
        if (debris) debris->Release();
        if (warmTwin) warmTwin->Release();
        warmTwin.reset();
    });
    resources.Hold(warmTarget);
    resources.Hold([this] {
        warm.clear();
        copyWarm = false;
        allWarm = false;
    });
}

bool OutputRoute::CopyPass::BuildAhead(const FrameRecord&) {
    return route.copyProgram.BuildAhead(kCopyDesc) || (route.debris && route.debris->BuildAhead());
}

void OutputRoute::CopyPass::WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) {
    if (!route.allWarm) route.allWarm = !route.WarmUpRoute(in, record.analysis, context.quad);
}

namespace {
// The warm-up's output: not a power of two either way, nor its tiles, as
// the outputs of a show (a renderer may compile a draw for each kind).
constexpr TargetSize kWarmUpSize{224, 168};
constexpr int kWarmUpsAFrame = 2;
}  // namespace

bool OutputRoute::WarmUpRoute(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad) {
    if (!copyWarm) {
        if (!copyProgram.IsReady()) return true;  // the build ahead comes to it
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) return false;
        // A picture of the kind the copy reads: an RGBA8 target, filtered linearly.
        DrawPass(Whole(warmTarget), copyProgram.Get(), quad, {{&uniforms::src, analysis.input.texture.name}}, {});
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
        warmTwin->Step(DebrisFrameOf(analysis, Whole(warmTarget), controls), quad);
    }
    if (std::find(warm.begin(), warm.end(), false) != warm.end()) return true;
    if (warmTwin) warmTwin->Release();
    warmTwin.reset();
    warmTarget.Release();
    return false;
}

void OutputRoute::Execute(const FrameIn& in, FrameRecord& record, PassContext&) {
    if (debris && debris->Wanted(in.debris) && debris->Ensure(in.debris, in.scaled)) {
        RenderTarget& target = debris->EffectTarget();
        target.Clear();
        record.destination = {Whole(target), true, OutputWay::Debris};
        return;
    }
    if (in.scale < sizes::kFullScaleBelow && copyProgram.Need(kCopyDesc) &&
        scaledSlot.Acquire(in.scaled.width, in.scaled.height)) {
        RenderTarget& target = *scaledSlot.Target();
        target.Clear();
        record.destination = {Whole(target), true, OutputWay::Scaled};
        return;
    }
    record.destination = {in.host, false, OutputWay::Direct};
}

// A reduced-scale result is stretched over the whole host viewport by
// linear filtering.
void OutputRoute::CopyPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (record.destination.way != OutputWay::Scaled) return;
    route.copyWarm = true;
    DrawPass(in.host, route.copyProgram.Get(), context.quad, {{&uniforms::src, route.scaledSlot.Target()->Texture()}},
             {});
}

void OutputRoute::DebrisPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (record.destination.way != OutputWay::Debris) return;
    DebrisFrame d = DebrisFrameOf(record.analysis, in.host, in.debris);
    d.dt = in.stepDt;
    route.debris->Step(d, context.quad);
}
