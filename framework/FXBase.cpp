#include "FXBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ProgramAssembly.h"
#include "TargetSizes.h"

namespace {

// The framebuffer bound on entry, at the host's viewport.
gl::PassTarget HostTarget() {
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {static_cast<GLuint>(framebuffer), viewport[0], viewport[1], std::max(0, viewport[2]),
            std::max(0, viewport[3])};
}

void RestoreViewport(const gl::PassTarget& host) { glViewport(host.x, host.y, host.width, host.height); }

}  // namespace

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

// The passes hold only names here; their GL objects were released by Clean
// (DeInitGL) while the host context was current.
FXBase::~FXBase() = default;

void FXBase::EnableEcho(int pastFrames, float scale, float delaySeconds) {
    requested.echo = {std::clamp(pastFrames, 0, kEchoSlots), scale, delaySeconds};
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    requested.pre = PreSettings{scale, pixelBudget, std::max(0, fixedWidth), std::max(0, fixedHeight)};
}

void FXBase::EnableState(float scale, int iterations) { requested.state = StateSettings{scale, std::max(1, iterations)}; }

void FXBase::SetupEffect(const char* effectSource, const EffectSetup& setup) {
    const std::string source = effectSource ? effectSource : "";
    AddCommonParameters(setup, source);

    const CommonParams found = CommonParams::Find(*this);
    assembly::Switches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = setup.make3D;
    switches.motionReveal = motionReveal;
    effectText = source;
    frameSetup.params = found;
    frameSetup.motionReveal = motionReveal;
    frameSetup.genericInertia = genericInertia;
    frameSetup.mainSwitches = switches;
    frameSetup.volumeFollowsParam =
        found[Common::Volume3D].IsValid() && assembly::VolumeAmountIsAlways(source, RowOf(Common::Volume3D).name);
    SetFragmentShader(assembly::AssembleMainSource(source, switches));
    if (requested.pre) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (requested.state) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);

    // Every program and target of the frame, declared in the list's order
    // (the region flags, which the field passes share, first).
    const std::string header = ffglqs::BuildFragmentHeader(*this);
    const char* vertex = ffglqs::kEffectVertexShader;
    stabiliser.Configure(motionReveal);
    maskField.Configure(motionEnabled);
    physics.Configure(maskField.RegionFlags());
    echo.Configure(requested.echo);
    if (requested.pre) pre.Configure(MemorySetup<PreSettings>{*requested.pre, {vertex, header + preSource}});
    if (requested.state) state.Configure(MemorySetup<StateSettings>{*requested.state, {vertex, header + stateSource}});
    output.Configure(std::move(requested.debris));
    effect.Configure({{header, effectText, frameSetup.mainSwitches}, MainVertexSource(), MainFragmentSource()});
    passes = Passes();
    resources.Declaring(RecordPlan::kFrame, "the frame");
    resources.Writes(record::kFeatures);
    resources.Writes(record::kLook);
    resources.Writes(record::kField);
    for (size_t i = 0; i < passes.size(); ++i) {
        resources.Declaring(static_cast<int>(i), passes[i]->Name());
        passes[i]->Declare(resources);
    }
    resources.CheckOrder();
    // And what the frame itself keeps: the log's queries, the carried state
    // Clean does not keep, the count of frames since Init.
    resources.ReleaseOnClean([this] {
        perfLog.Release();
        carried.Clean();
        framesDrawn = 0;
    });
}

void FXBase::AddPass(FramePass& pass, PassPlace place) {
    (place == PassPlace::First ? firstPasses : afterEffectPasses).push_back(&pass);
}

std::vector<FramePass*> FXBase::Passes() {
    std::vector<FramePass*> list = firstPasses;
    list.insert(list.end(), {&personMatte, &stabiliser, &maskField, &physics});
    if (genericInertia) list.push_back(&inertiaField);
    list.insert(list.end(), {&echo, &pre, &state, &output, &effect});
    list.insert(list.end(), afterEffectPasses.begin(), afterEffectPasses.end());
    list.insert(list.end(), {&output.ScaleUpStep(), &output.DebrisStep()});
    return list;
}

// The programs the passes declared, step by step (BuildStep).
FFResult FXBase::Init() {
    if (!resources.BuildPrograms()) return ffgl::kFail;
    // The variant for the parameters and size the instance starts with;
    // others follow on first need. A variant that fails only costs speed.
    const gl::PassTarget viewport{0, 0, 0, GetViewport().width, GetViewport().height};
    FrameRecord first(&resources.Plan());
    first.Write(record::kFeatures) = FeaturesOf(frameSetup, ReadFrameIn(frameSetup, ReadSharedUniforms(), viewport, {}, {}, {}));
    for (FramePass* pass : passes) pass->Start(first);
    if (!timerJoined) diagnostics::PassTimer::Process().Join();
    timerJoined = true;
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    if (timerJoined) diagnostics::PassTimer::Process().Leave();
    timerJoined = false;
    resources.Release();
}

std::optional<LookReach> FXBase::LookReachOf(const FrameIn&) const { return std::nullopt; }

// The frame's list of passes. Fails only without a usable input or field
// targets.
FFResult FXBase::Render(const ffglqs::FrameInput& frame) {
    if (!frame.input) return ffgl::kFail;
    const gl::PassTarget host = HostTarget();  // before anything is bound or cleared
    const gl::TargetSize field{sizes::kFieldWidth, sizes::FieldHeight(GetViewport().width, GetViewport().height)};
    const TargetGroup::Result targets = resources.Field().Ensure(field);
    if (targets == TargetGroup::Result::Failed) return ffgl::kFail;
    if (targets == TargetGroup::Result::Made) carried.StartAgain(Carried::Physics);
    const FrameIn in = ReadFrame(host, field, *frame.input);
    perfLog.FrameStart();
    framePaths = fastPaths.ForFrame(static_cast<long>(in.host.width) * static_cast<long>(in.host.height));

    FrameRecord record(&resources.Plan());
    record.Write(record::kFeatures) = FeaturesOf(frameSetup, in);
    record.Write(record::kLook) = LookReachOf(in);
    record.Write(record::kField) = in.field;
    PassContext context{framePaths, quad, carried};
    RunPasses(in, record, context);
    if (framesDrawn > 0) OfferBuildAhead(in, record, context);
    ++framesDrawn;
    carried.Commit(in.hostTime);
    RestoreViewport(in.host);

    diagnostics::PassTimer::Process().EndOfFrame();
    perfLog.FrameEnd(in.host.width, in.host.height, in.scale);
    return ffgl::kSuccess;
}

void FXBase::RunPasses(const FrameIn& in, FrameRecord& record, PassContext& context) {
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    std::optional<diagnostics::Slot> open;
    for (size_t i = 0; i < passes.size(); ++i) {
        FramePass* pass = passes[i];
        RestoreViewport(in.host);
        if (open != pass->TimerSlot()) timer.Open(pass->TimerSlot());
        open = pass->TimerSlot();
        record.Enter(static_cast<int>(i), pass->Name());
        pass->Execute(in, record, context);
    }
}

// One program a frame that a later frame may need (a live change: the
// reveal, a reduced scale, the main variants the settings may change to,
// debris and each material), so that the frame that first draws with it
// does not wait for it; and what is built is warmed up.
void FXBase::OfferBuildAhead(const FrameIn& in, const FrameRecord& record, PassContext& context) {
    for (FramePass* pass : passes)
        if (pass->BuildAhead(record)) break;
    for (FramePass* pass : passes) pass->WarmUp(in, record, context);
}

FrameIn FXBase::ReadFrame(const gl::PassTarget& host, gl::TargetSize field, const InputRecord& input) {
    FrameClocks clocks;
    clocks.hostTime = GetHostTime();
    clocks.beatClock = carried.Beat(GetBarPhase());
    clocks.trailDt = carried.TrailStep();
    clocks.stepDt = carried.PhysicsStep(clocks.hostTime);
    return ReadFrameIn(frameSetup, ReadSharedUniforms(), host, field, input, clocks);
}
