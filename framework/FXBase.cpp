#include "FXBase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ProgramAssembly.h"
#include "TargetSizes.h"

namespace {

// Host sizes are unsigned; anything beyond this is treated as this, so that
// the conversions to int that follow stay defined.
constexpr uint32_t kMaxHostDimension = 1u << 30;

int HostDimension(uint32_t value) { return static_cast<int>(std::min(value, kMaxHostDimension)); }

// The first input of a record a frame can use: a picture inside its
// allocation, in a texture that exists (a deleted or never made name would
// leave the host an error on the first bind; glIsTexture itself raises
// none). A picture that is empty or larger than its allocation would make
// maxUV divide by zero or read past the texture.
std::optional<InputRecord> UsableInput(const ProcessOpenGLStruct* pGL) {
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures) return std::nullopt;
    const FFGLTextureStruct* t = pGL->inputTextures[0];
    if (!t || t->Handle == 0 || t->Width == 0 || t->Height == 0 || t->HardwareWidth < t->Width ||
        t->HardwareHeight < t->Height || glIsTexture(t->Handle) != GL_TRUE)
        return std::nullopt;
    return InputRecord{t->Handle, HostDimension(t->HardwareWidth), HostDimension(t->HardwareHeight),
                       static_cast<float>(t->Width) / static_cast<float>(t->HardwareWidth),
                       static_cast<float>(t->Height) / static_cast<float>(t->HardwareHeight)};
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
        found[Common::Volume3D].IsValid() && assembly::VolumeAmountIsAlways(source, RowOf(Common::Volume3D).name);
    SetFragmentShader(assembly::AssembleMainSource(source, switches));
    if (pre.Enabled()) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (state.Enabled()) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);

    maskField.Configure(motionEnabled);
    regionFlags.DeclareTargets(fieldTargets);
    maskField.DeclareTargets(fieldTargets);
    physics.DeclareTargets(fieldTargets);
    if (genericInertia) inertiaField.DeclareTargets(fieldTargets);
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
    effect.Prepare(FeaturesOf(frameSetup, ReadFrameIn(frameSetup, ReadSharedUniforms(), viewport, {}, {}, {})));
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
    fieldTargets.Release();
    history.Release();
    pre.Release();
    state.Release();
    effect.Release();
    output.Release();
    perfLog.Release();
    framesDrawn = 0;
    warmedUp = false;
}

std::optional<LookReach> FXBase::LookReachOf(const FrameIn&) const { return std::nullopt; }

// The frame's list of passes. Fails only without a usable input or field
// targets.
FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
    const std::optional<InputRecord> input = UsableInput(pGL);
    if (!input) return ffgl::kFail;
    const PassTarget host = HostTarget();  // before anything is bound or cleared
    const TargetSize field{sizes::kFieldWidth, sizes::FieldHeight(HostDimension(GetViewport().width),
                                                                  HostDimension(GetViewport().height))};
    const FieldTargets::Result targets = fieldTargets.Ensure(field);
    if (targets == FieldTargets::Result::Failed) return ffgl::kFail;
    if (targets == FieldTargets::Result::Made) physClock = -1.0;  // the physics starts again
    const FrameIn in = ReadFrame(host, field, *input);
    perfLog.FrameStart();
    framePaths = fastPaths.ForFrame(static_cast<long>(in.host.width) * static_cast<long>(in.host.height));

    const Analysis analysis = Analyse(in);
    const EffectMemory memory = Remember(in, analysis);
    NextPass(diagnostics::Slot::Main, in);
    const OutputRoute::Destination destination = output.Begin(in);
    effect.Draw(in, analysis, memory, destination.target, destination.offscreen, FeaturesOf(frameSetup, in), framePaths,
                LookReachOf(in), quad);
    output.Finish(in, analysis, destination, quad);
    // After the first frame, one program a frame that a later frame may
    // need (a live change: the reveal, a reduced scale, the main variants
    // the settings may change to, debris and each material), so that the
    // frame that first draws with it does not wait for it; and the debris
    // materials whose programs are built are warmed up, two a frame.
    if (framesDrawn > 0) {
        (void)(stabiliser.BuildAhead(motionReveal) || effect.BuildAhead(FeaturesOf(frameSetup, in)) ||
               output.BuildAhead());
        if (!warmedUp) warmedUp = !output.WarmUp(in, analysis, quad);
        effect.WarmUp(in, analysis, memory, FeaturesOf(frameSetup, in), framePaths, quad);
    }
    ++framesDrawn;
    RestoreViewport(in.host);

    diagnostics::PassTimer::Process().EndOfFrame();
    perfLog.FrameEnd(in.host.width, in.host.height, in.scale);
    return ffgl::kSuccess;
}

Analysis FXBase::Analyse(const FrameIn& in) {
    Analysis analysis;
    analysis.field = in.field;
    NextPass(diagnostics::Slot::Stab, in);
    const InputSlice input = stabiliser.Run(in, framePaths, quad);
    analysis.input = input.input;
    analysis.inputBlocks = input.blocks;
    analysis.reveal = input.reveal;
    NextPass(diagnostics::Slot::Fields, in);
    const MaskSlice mask = maskField.Run(in, analysis.input, regionFlags, framePaths, quad);
    analysis.mask = mask.mask;
    analysis.motion = mask.motion;
    analysis.phys = physics.Run(in, analysis.mask, regionFlags, framePaths, quad);
    if (genericInertia) analysis.inertia = inertiaField.Run(in, analysis.phys, quad);
    return analysis;
}

EffectMemory FXBase::Remember(const FrameIn& in, const Analysis& analysis) {
    EffectMemory memory;
    NextPass(diagnostics::Slot::Hist, in);
    history.Run(in, analysis, memory, quad);
    NextPass(diagnostics::Slot::Pre, in);
    pre.Run(in, analysis, memory, quad);
    NextPass(diagnostics::Slot::State, in);
    state.Run(in, analysis, memory, quad);
    return memory;
}

void FXBase::NextPass(diagnostics::Slot slot, const FrameIn& in) {
    RestoreViewport(in.host);
    diagnostics::PassTimer::Process().Open(slot);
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
    const double now = GetHostTime();
    double dt = kDefaultStepSeconds;
    if (physClock >= 0.0 && physClock < now) dt = std::clamp(now - physClock, kMinStepSeconds, kMaxStepSeconds);
    physClock = now;
    frameDt = static_cast<float>(dt);
    return frameDt;
}
