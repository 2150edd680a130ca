/*
 * Chooses where the effect pass draws in a frame, then brings that picture to the host's
 * framebuffer. Execute records the destination with its way, and the two later steps read the way
 * back and return at once unless it is their own, so at most one of them draws. The scale-up step
 * also builds programs and warms them up through WarmUpRoute, on a small target and a twin that
 * the frame's own output does not touch.
 */
#include "OutputRoute.h"

#include <algorithm>

#include "Diagnostics.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"

namespace {
const gl::ProgramDesc kCopyDesc{{kFieldVS}, {}, {kCopyFS}};

// What the debris step reads of this frame's analysis, drawn into `host`.
DebrisFrame DebrisFrameOf(const Analysis& analysis, const gl::PassTarget& host, const DebrisControls& controls) {
    // The time step and the carry are left as they are by default; DebrisPass::Execute fills them
    // in, the warm-up does not.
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
    resources.Writes(record::kDestination);
    resources.ReleaseOnClean(scaledSlot);
    resources.ReleaseOnClean(copyProgram);
    if (debris) debris->Declare(resources);
    resources.ReleaseOnClean(warmTarget);
    // The warm flags speak of programs that are released here too; left set, they would keep the
    // rebuilt programs from being warmed up again.
    resources.ReleaseOnClean([this] {
        ReleaseTwin();
        warm.clear();
        copyWarm = false;
        allWarm = false;
    });
}

void OutputRoute::ScaleUpPass::Declare(FrameResources& resources) {
    resources.Reads(record::kDestination);
    ReadsAnalysis(resources);  // the warm-up's picture and fields
}

void OutputRoute::DebrisPass::Declare(FrameResources& resources) {
    resources.Reads(record::kDestination);
    ReadsAnalysis(resources);
}

// The debris system gets its turn only once the copy's own call returns false.
bool OutputRoute::ScaleUpPass::BuildAhead(const FrameRecord&) {
    return route.copyProgram.BuildAhead(kCopyDesc) || (route.debris && route.debris->BuildAhead());
}

void OutputRoute::ScaleUpPass::WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) {
    if (!route.allWarm) route.allWarm = !route.WarmUpRoute(in, ReadAnalysis(record), context.quad);
}

namespace {
// The warm-up's output: not a power of two either way, nor its tiles, as
// the outputs of a show (a renderer may compile a draw for each kind).
constexpr gl::TargetSize kWarmUpSize{224, 168};
constexpr int kWarmUpsAFrame = 2;
}  // namespace

// The caller stores a false result in allWarm, so a warm-up target that cannot be made ends the
// warming until the next clean.
bool OutputRoute::WarmUpRoute(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad) {
    if (!copyWarm) {
        if (!copyProgram.IsReady()) return true;  // the build ahead comes to it
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) return false;
        // A picture of the kind the copy reads: an RGBA8 target, filtered linearly.
        gl::DrawPass(gl::Whole(warmTarget), copyProgram.Get(), quad, {{&uniforms::src, analysis.input.texture.name}}, {});
        copyWarm = true;
    }
    if (!debris) {
        warmTarget.Release();
        return false;
    }
    const size_t options = debris->MaterialLabels().size();
    // On the first call, or when the number of materials changes, all but option 0 start over as
    // cold.
    if (warm.size() != options) {
        warm.assign(options, false);
        if (options > 0) warm[0] = true;
    }
    int drawn = 0;
    // With five options and all programs built, one call draws options 1 and 2, the next 3 and 4,
    // and that second call also releases the twin.
    for (size_t option = 1; option < options && drawn < kWarmUpsAFrame; ++option) {
        DebrisControls controls = in.debris;
        controls.amount = 1.0f;
        controls.materialOption = static_cast<int>(option);
        if (warm[option] || !debris->ProgramsReadyFor(controls)) continue;
        if (!warmTwin) {
            warmTwin = debris->Twin();
            twinResources = std::make_unique<FrameResources>();
            warmTwin->Declare(*twinResources);
        }
        if (!warmTarget.Ensure(kWarmUpSize, GL_RGBA8)) return false;
        // Marked before the draw, so a material whose target cannot be made counts as done and is
        // not tried on every frame.
        warm[option] = true;
        ++drawn;
        gl::RenderTarget* effectTarget = warmTwin->Ensure(controls, kWarmUpSize, kWarmUpSize);
        if (!effectTarget) continue;
        effectTarget->Clear();
        warmTwin->Step(DebrisFrameOf(analysis, gl::Whole(warmTarget), controls), quad);
    }
    // Materials still waiting for their programs, or past this frame's limit, keep the twin for a
    // later call.
    if (std::find(warm.begin(), warm.end(), false) != warm.end()) return true;
    ReleaseTwin();
    warmTarget.Release();
    return false;
}

void OutputRoute::ReleaseTwin() {
    // The resources go first, since they may refer to members of the twin that declared them.
    if (twinResources) twinResources->Release();
    warmTwin.reset();
    twinResources.reset();
}

void OutputRoute::Execute(const FrameIn& in, FrameRecord& record, PassContext&) {
    if (gl::RenderTarget* const debrisTarget =
            debris ? debris->Ensure(in.debris, in.scaled, {in.host.width, in.host.height}) : nullptr) {
        gl::RenderTarget& target = *debrisTarget;
        target.Clear();
        record.Write(record::kDestination) = {gl::Whole(target), true, OutputWay::Debris};
        return;
    }
    // The debris route has precedence over this one. The order of the tests matters: the slot is
    // acquired only once the copy program is there, and if either fails the effect draws straight
    // into the host's framebuffer.
    if (in.scale < sizes::kFullScaleBelow && copyProgram.Need(kCopyDesc) &&
        scaledSlot.Acquire(in.scaled.width, in.scaled.height)) {
        gl::RenderTarget& target = *scaledSlot.Target();
        target.Clear();
        record.Write(record::kDestination) = {gl::Whole(target), true, OutputWay::Scaled};
        return;
    }
    record.Write(record::kDestination) = {in.host, false, OutputWay::Direct};
}

// A reduced-scale result is stretched over the whole host viewport by
// linear filtering.
void OutputRoute::ScaleUpPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (record.Read(record::kDestination).way != OutputWay::Scaled) return;
    // A real copy does what the warm-up would, so WarmUpRoute can skip its own.
    route.copyWarm = true;
    gl::DrawPass(in.host, route.copyProgram.Get(), context.quad, {{&uniforms::src, route.scaledSlot.Target()->Texture()}},
             {});
}

void OutputRoute::DebrisPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (record.Read(record::kDestination).way != OutputWay::Debris) return;
    DebrisFrame d = DebrisFrameOf(ReadAnalysis(record), in.host, in.debris);
    d.dt = in.stepDt;
    d.carry = context.carried.Debris();
    context.carried.DebrisStepped(route.debris->Step(d, context.quad));
}
