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
    way = Way::Direct;
}
