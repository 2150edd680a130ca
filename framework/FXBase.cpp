#include "FXBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ProgramAssembly.h"
#include "TargetSizes.h"

namespace {

// The framebuffer bound on entry, at the host's viewport.
PassTarget HostTarget() {
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {static_cast<GLuint>(framebuffer), viewport[0], viewport[1], std::max(0, viewport[2]),
            std::max(0, viewport[3])};
}

void RestoreViewport(const PassTarget& host) { glViewport(host.x, host.y, host.width, host.height); }

}  // namespace

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

// The passes hold only names here; their GL objects were released by Clean
// (DeInitGL) while the host context was current.
FXBase::~FXBase() = default;

void FXBase::EnableHistory(int pastFrames, float scale, float delaySeconds) {
    history.Configure({std::clamp(pastFrames, 0, kEchoSlots), scale, delaySeconds});
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    pre.Enable({scale, pixelBudget, std::max(0, fixedWidth), std::max(0, fixedHeight)});
}

void FXBase::EnableState(float scale, int iterations) { state.Enable({scale, std::max(1, iterations)}); }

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
    if (pre.Enabled()) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (state.Enabled()) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);

    // Every program and target of the frame, declared in the list's order
    // (the region flags, which the field passes share, first).
    const std::string header = ffglqs::BuildFragmentHeader(*this);
    const char* vertex = ffglqs::kEffectVertexShader;
    stabiliser.Configure(motionReveal);
    maskField.Configure(motionEnabled);
    pre.SetSources({vertex, header + preSource});
    state.SetSources({vertex, header + stateSource});
    effect.SetSources({{header, effectText, frameSetup.mainSwitches}, MainVertexSource(), MainFragmentSource()});
    passes = Passes();
    regionFlags.Declare(resources);
    for (FramePass* pass : passes) pass->Declare(resources);
    // And what the frame itself keeps: the log's queries, the history
    // Clean does not keep, the count of frames since Init.
    resources.Hold([this] {
        perfLog.Release();
        frameHistory.Clean();
        framesDrawn = 0;
    });
}

std::vector<FramePass*> FXBase::Passes() {
    std::vector<FramePass*> list = {&personMatte, &stabiliser, &maskField, &physics};
    if (genericInertia) list.push_back(&inertiaField);
    for (FramePass* pass : std::initializer_list<FramePass*>{&history, &pre, &state, &output, &effect,
                                                             &output.CopyStep(), &output.DebrisStep()})
        list.push_back(pass);
    return list;
}

// The programs the passes declared, step by step (BuildStep).
FFResult FXBase::Init() {
    if (!resources.BuildPrograms()) return ffgl::kFail;
    // The variant for the parameters and size the instance starts with;
    // others follow on first need. A variant that fails only costs speed.
    const PassTarget viewport{0, 0, 0, GetViewport().width, GetViewport().height};
    effect.Prepare(FeaturesOf(frameSetup, ReadFrameIn(frameSetup, ReadSharedUniforms(), viewport, {}, {}, {})));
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
    const InputRecord& input = *frame.input;
    const PassTarget host = HostTarget();  // before anything is bound or cleared
    const TargetSize field{sizes::kFieldWidth, sizes::FieldHeight(GetViewport().width,
                                                                  GetViewport().height)};
    const TargetGroup::Result targets = resources.Field().Ensure(field);
    if (targets == TargetGroup::Result::Failed) return ffgl::kFail;
    if (targets == TargetGroup::Result::Made) frameHistory.StartAgain(Carried::Physics);
    const FrameIn in = ReadFrame(host, field, input);
    perfLog.FrameStart();
    framePaths = fastPaths.ForFrame(static_cast<long>(in.host.width) * static_cast<long>(in.host.height));

    FrameRecord record;
    record.features = FeaturesOf(frameSetup, in);
    record.look = LookReachOf(in);
    record.analysis.field = in.field;
    PassContext context{framePaths, quad, frameHistory};
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    std::optional<diagnostics::Slot> open;
    for (FramePass* pass : passes) {
        RestoreViewport(in.host);
        if (open != pass->TimerSlot()) timer.Open(pass->TimerSlot());
        open = pass->TimerSlot();
        pass->Execute(in, record, context);
    }
    // After the first frame, one program a frame that a later frame may
    // need (a live change: the reveal, a reduced scale, the main variants
    // the settings may change to, debris and each material), so that the
    // frame that first draws with it does not wait for it; and what is
    // built is warmed up.
    if (framesDrawn > 0) {
        for (FramePass* pass : passes)
            if (pass->BuildAhead(record)) break;
        for (FramePass* pass : passes) pass->WarmUp(in, record, context);
    }
    ++framesDrawn;
    frameHistory.Commit(in.hostTime);
    RestoreViewport(in.host);

    diagnostics::PassTimer::Process().EndOfFrame();
    perfLog.FrameEnd(in.host.width, in.host.height, in.scale);
    return ffgl::kSuccess;
}

FrameIn FXBase::ReadFrame(const PassTarget& host, TargetSize field, const InputRecord& input) {
    FrameClocks clocks;
    clocks.hostTime = GetHostTime();
    clocks.beatClock = AdvanceBeatClock();
    clocks.trailDt = frameDt;
    clocks.stepDt = StepTime();
    return ReadFrameIn(frameSetup, ReadSharedUniforms(), host, field, input, clocks);
}

// Bars elapsed, as a fraction. A phase that falls by more than half a bar
// wrapped into a new bar; a smaller fall (a host correcting its phase) is
// taken as it is.
float FXBase::AdvanceBeatClock() {
    const float phase = GetBarPhase();
    if (lastPhase - 0.5f > phase) barCount += 1.0f;
    lastPhase = phase;
    return barCount + phase;
}

float FXBase::StepTime() {
    const std::optional<double> gap = frameHistory.Gap(Carried::Physics, GetHostTime());
    frameHistory.Stepped(Carried::Physics);
    double dt = kDefaultStepSeconds;
    if (gap && *gap > 0.0) dt = std::clamp(*gap, kMinStepSeconds, kMaxStepSeconds);
    frameDt = static_cast<float>(dt);
    return frameDt;
}
