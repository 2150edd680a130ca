#include "FXBase.h"

#include <algorithm>
#include <cmath>

#include "ProgramAssembly.h"
#include "TargetSizes.h"

namespace {

// Host sizes are unsigned; anything beyond this is treated as this, so that
// the conversions to int that follow stay defined.
constexpr uint32_t kMaxHostDimension = 1u << 30;

int HostDimension(uint32_t value) { return static_cast<int>(std::min(value, kMaxHostDimension)); }

// A texture record a frame can use: a picture inside its allocation, in a
// texture that exists (a deleted or never made name would leave the host
// an error on the first bind; glIsTexture itself raises none).
bool UsableInput(const FFGLTextureStruct* t) {
    return t && t->Handle != 0 && t->Width > 0 && t->Height > 0 && t->HardwareWidth >= t->Width &&
           t->HardwareHeight >= t->Height && glIsTexture(t->Handle) == GL_TRUE;
}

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
        found.volume3D.IsValid() && assembly::VolumeAmountIsAlways(source, "Volume_3D");
    SetFragmentShader(assembly::AssembleMainSource(source, switches));
    if (pre.Enabled()) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (state.Enabled()) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);

    maskField.Configure(motionEnabled);
}

// The programs, in the order every instance compiles them: the main
// program first.
FFResult FXBase::Init() {
    const std::string header = ffglqs::BuildFragmentHeader(*this);
    const char* vertex = ffglqs::kEffectVertexShader;
    const bool ready = effect.Init({header, effectText, frameSetup.mainSwitches}, MainVertexSource(),
                                   MainFragmentSource()) &&
                       maskField.InitMaskAndBlur() && (!state.Enabled() || state.Init(vertex, header + stateSource)) &&
                       (!pre.Enabled() || pre.Init(vertex, header + preSource)) &&
                       (!history.Enabled() || history.Init()) && physics.Init() && stabiliser.Init() &&
                       maskField.InitStabiliser() && (!genericInertia || inertiaField.Init()) && regionFlags.Init();
    if (!ready) return ffgl::kFail;
    // The variant for the parameters and size the instance starts with;
    // others follow on first need. A variant that fails only costs speed.
    const PassTarget viewport{0, 0, 0, HostDimension(GetViewport().width), HostDimension(GetViewport().height)};
    effect.Prepare(FeaturesOf(frameSetup, ReadFrameIn(frameSetup, ReadSharedUniforms(), viewport, {}, {})));
    if (!timerJoined) diagnostics::PassTimer::Process().Join();
    timerJoined = true;
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    if (timerJoined) diagnostics::PassTimer::Process().Leave();
    timerJoined = false;
    stabiliser.Release();
    regionFlags.Release();
    maskField.Release();
    physics.Release();
    inertiaField.Release();
    fieldSize = TargetSize{};
    history.Release();
    pre.Release();
    state.Release();
    effect.Release();
    output.Release();
    perfLog.Release();
}

FXBase::FieldTargets FXBase::EnsureFieldTargets(TargetSize size) {
    const bool complete = regionFlags.HasTargets() && maskField.HasTargets() && physics.HasTargets() &&
                          (!genericInertia || inertiaField.HasTargets());
    if (size == fieldSize && complete) return FieldTargets::Kept;
    ReleaseFieldTargets();
    const bool made = regionFlags.MakeTargets(size) && maskField.MakeTargets(size) && physics.MakeTargets(size) &&
                      (!genericInertia || inertiaField.MakeTargets(size));
    if (!made) {
        ReleaseFieldTargets();
        return FieldTargets::Failed;
    }
    fieldSize = size;
    return FieldTargets::Made;
}

void FXBase::ReleaseFieldTargets() {
    regionFlags.ReleaseTargets();
    maskField.ReleaseTargets();
    physics.ReleaseTargets();
    inertiaField.ReleaseTargets();
    fieldSize = TargetSize{};
}

// The frame's table of contents. Fails only without a usable input or
// field targets.
FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
    // A record whose picture is empty or larger than its allocation would
    // make maxUV divide by zero or read past the texture.
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !UsableInput(pGL->inputTextures[0]))
        return ffgl::kFail;
    const FFGLTextureStruct& record = *pGL->inputTextures[0];
    const PassTarget host = HostTarget();  // before anything is bound or cleared
    const InputRecord input{record.Handle, HostDimension(record.HardwareWidth), HostDimension(record.HardwareHeight),
                            static_cast<float>(record.Width) / static_cast<float>(record.HardwareWidth),
                            static_cast<float>(record.Height) / static_cast<float>(record.HardwareHeight)};

    const TargetSize field{sizes::kFieldWidth, sizes::FieldHeight(HostDimension(GetViewport().width),
                                                                  HostDimension(GetViewport().height))};
    const FieldTargets targets = EnsureFieldTargets(field);
    if (targets == FieldTargets::Failed) return ffgl::kFail;
    if (targets == FieldTargets::Made) physClock = -1.0;
    const FrameIn in = ReadFrame(host, input);
    perfLog.FrameStart();

    // Analysis.
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    timer.Open(diagnostics::Slot::Stab);
    Analysis analysis;
    analysis.input = stabiliser.Run(in, quad);
    stabiliser.RunRevealTrail(in, quad);
    analysis.reveal = motionReveal ? stabiliser.Reveal() : 0;
    timer.Open(diagnostics::Slot::Fields);
    maskField.Run(in, analysis.input, regionFlags, fastPaths, quad);
    analysis.mask = maskField.Mask();
    analysis.motion = maskField.Motion();
    physics.Run(in, analysis.mask, regionFlags, fastPaths, quad);
    analysis.phys = physics.Phys();
    if (genericInertia) {
        const bool flags = inertiaField.Run(in, analysis.phys, quad);
        analysis.inertiaLowPass = inertiaField.LowPass();
        analysis.inertiaTaps = inertiaField.Taps();
        analysis.inertiaRegions = flags ? inertiaField.Regions() : 0;
    }
    analysis.fieldTexelX = 1.0f / static_cast<float>(fieldSize.width);
    analysis.fieldTexelY = 1.0f / static_cast<float>(fieldSize.height);
    RestoreViewport(in.host);

    // Memory.
    EffectMemory memory;
    timer.Open(diagnostics::Slot::Hist);
    if (history.Enabled()) {
        history.Capture(in, analysis.input, quad);
        RestoreViewport(in.host);
    }
    history.Describe(in.hostTime, memory);
    timer.Open(diagnostics::Slot::Pre);
    if (pre.Enabled()) {
        pre.Run(in, analysis, quad);
        RestoreViewport(in.host);
    }
    pre.Describe(memory);
    timer.Open(diagnostics::Slot::State);
    if (state.Enabled()) {
        state.Run(in, analysis, memory, quad);
        RestoreViewport(in.host);
    }
    state.Describe(memory);

    // The effect, and its route to the host.
    timer.Open(diagnostics::Slot::Main);
    const OutputRoute::Destination destination = output.Begin(in);
    effect.Draw(in, analysis, memory, destination.target, destination.offscreen, FeaturesOf(frameSetup, in), fastPaths,
                quad);
    output.Finish(in, analysis, quad);
    RestoreViewport(in.host);

    timer.EndOfFrame();
    perfLog.FrameEnd(in.host.width, in.host.height, in.scale);
    return ffgl::kSuccess;
}

FrameIn FXBase::ReadFrame(const PassTarget& host, const InputRecord& input) {
    FrameClocks clocks;
    clocks.hostTime = GetHostTime();
    clocks.beatClock = AdvanceBeatClock();
    clocks.trailDt = frameDt;
    clocks.stepDt = StepTime();
    return ReadFrameIn(frameSetup, ReadSharedUniforms(), host, input, clocks);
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
    const double now = GetHostTime();
    double dt = kDefaultStepSeconds;
    if (physClock >= 0.0 && physClock < now) dt = std::clamp(now - physClock, kMinStepSeconds, kMaxStepSeconds);
    physClock = now;
    frameDt = static_cast<float>(dt);
    return frameDt;
}
