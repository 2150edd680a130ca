#include "FXBase.h"

#include <algorithm>
#include <cmath>

#include "ProgramAssembly.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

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

}  // namespace

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

// The owners hold only names here; their GL objects were released by Clean
// (DeInitGL) while the host context was current.
FXBase::~FXBase() = default;

void FXBase::EnableHistory(int pastFrames, float scale, float delaySeconds) {
    historySettings = {std::clamp(pastFrames, 0, kEchoSlots), scale, delaySeconds};
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preSettings = {scale, pixelBudget, std::max(0, fixedWidth), std::max(0, fixedHeight)};
}

void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateSettings = {scale, std::max(1, iterations)};
}

void FXBase::SetupEffect(const char* effectSource, const EffectSetup& setup) {
    const std::string source = effectSource ? effectSource : "";
    defaultMaterial = std::clamp(static_cast<int>(setup.defaultMaterial), 0, kDebrisMaterialCount - 1);
    AddCommonParameters(setup.make3D, setup.subject, source);

    params.motionMode = FindParam("Motion_Mode");
    params.motion = FindParam("Motion");
    params.motionSens = FindParam("Motion_Sens");
    params.motionDecay = FindParam("Motion_Decay");
    params.debris = FindParam("Debris");
    params.collide = FindParam("Collide");
    params.ground = FindParam("Ground");
    params.material = FindParam("Material");
    params.edgeSmooth = FindParam("Edge_Smooth");
    params.inertia = FindParam("Inertia");
    params.scope = FindParam("Scope");
    params.maskSource = FindParam("Mask_Source");
    params.lumaKey = FindParam("Luma_Key");
    params.renderScale = FindParam("Render_Scale");
    params.delay = FindParam("Delay");
    params.studio3D = FindParam("Studio_3D");
    params.volume3D = FindParam("Volume_3D");
    volumeFollowsParam = params.volume3D.IsValid() && assembly::VolumeAmountIsAlways(source, "Volume_3D");

    assembly::Switches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = setup.make3D;
    switches.motionReveal = motionReveal;
    switches.brand = brandEnabled;
    effectText = source;
    mainSwitches = switches;
    SetFragmentShader(assembly::AssembleMainSource(source, switches));
    if (preEnabled) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (stateEnabled) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);
}

bool FXBase::CompileFieldProgram(ShaderProgram& program, const char* fragment) {
    return program.Compile(kFieldVS, fragment);
}

bool FXBase::CompileFieldRegionProgram(ShaderProgram& program, const char* fragment) {
    static const std::string vertex = WithDefines(kFieldVS, "#define FX_REGIONS\n");
    static const std::string geometry = WithDefines(kRegionsGS, "#define FX_REGION_OUT uv\n");
    return program.Compile(vertex.c_str(), geometry.c_str(), fragment);
}

bool FXBase::CompileEffectPassProgram(ShaderProgram& program, const std::string& source) {
    return program.Compile(ffglqs::kEffectVertexShader, ffglqs::BuildFragmentHeader(*this) + source);
}

FFResult FXBase::Init() {
    FrameworkPrograms& p = programs;
    static const std::string maskMotion = WithDefines(kMaskFieldFS, "#define FX_WITH_MOTION\n");
    if (!CompileFieldProgram(p.maskField, motionEnabled ? maskMotion.c_str() : kMaskFieldFS)) return ffgl::kFail;
    if (!CompileFieldRegionProgram(p.fieldBlur, kFieldBlurFS)) return ffgl::kFail;
    if (stateEnabled && !CompileEffectPassProgram(p.state, stateSource)) return ffgl::kFail;
    if (preEnabled && !CompileEffectPassProgram(p.pre, preSource)) return ffgl::kFail;
    if (historySettings.count > 0 && !CompileFieldProgram(p.inputCopy, kInputCopyFS)) return ffgl::kFail;
    if (!CompileFieldRegionProgram(p.physicsTerms, kPhysicsTermsFS)) return ffgl::kFail;
    if (!CompileFieldRegionProgram(p.physics, kPhysicsFS)) return ffgl::kFail;
    if (!CompileFieldProgram(p.physicsTaps, kPhysicsTapsFS)) return ffgl::kFail;
    if (!CompileFieldProgram(p.inputStab, kInputStabFS)) return ffgl::kFail;
    if (!CompileFieldProgram(p.fieldStab, kFieldStabFS)) return ffgl::kFail;
    if (genericInertia && !CompileFieldProgram(p.inertia, kInertiaFS)) return ffgl::kFail;
    if (genericInertia && !CompileFieldProgram(p.inertiaTaps, kInertiaTapsFS)) return ffgl::kFail;
    if (genericInertia && !CompileFieldProgram(p.inertiaRegions, kInertiaRegionsFS)) return ffgl::kFail;
    if (!CompileFieldProgram(p.fieldBlocks, kFieldBlocksFS)) return ffgl::kFail;
    static const std::string blocks3 = WithDefines(kFieldBlocksFS, "#define FX_THREE_SOURCES\n");
    if (!CompileFieldProgram(p.fieldBlocks3, blocks3.c_str())) return ffgl::kFail;
    if (!CompileFieldProgram(p.fieldRegions, kFieldRegionsFS)) return ffgl::kFail;
    // The variant for the parameters and size the instance starts with;
    // others follow on first need. A variant that fails only costs speed.
    const MainFeatures start =
        FeaturesFor(LargeOutputAt(HostDimension(GetViewport().width), HostDimension(GetViewport().height)));
    MainProgramOf(start);
    if (!timerJoined) diagnostics::PassTimer::Process().Join();
    timerJoined = true;
    return ffgl::kSuccess;
}

bool FXBase::LargeOutputAt(int width, int height) const {
    const int scaleOption =
        params.renderScale.IsValid() ? sizes::RoundOption(Param(params.renderScale, 0.0f), 0) : -1;
    const float scale = sizes::RenderScaleFactor(scaleOption, width, height);
    return IsLargeOutput(sizes::ScaledSize(width, height, scale));
}

bool FXBase::IsLargeOutput(TargetSize scaled) const {
    return genericInertia &&
           static_cast<double>(scaled.width) * static_cast<double>(scaled.height) > sizes::kLargeOutputPixels;
}

MainFeatures FXBase::FeaturesFor(bool largeOutput) const {
    // The same tests as the wrapper's, on the values the shader sees.
    MainFeatures f;
    f.studio3D = mainSwitches.make3D && UniformValue(params.studio3D, 0.0f) > 0.001f;
    f.reveal = mainSwitches.motionReveal && UniformValue(params.motionMode, 0.0f) > 0.5f &&
               UniformValue(params.motion, 0.0f) > 0.001f;
    f.inertia = mainSwitches.genericInertia && UniformValue(params.inertia, 0.0f) > 0.0f;
    f.lowPass = f.inertia && largeOutput;
    f.volume = !volumeFollowsParam || UniformValue(params.volume3D, 0.0f) > 0.001f;
    return f;
}

ShaderProgram* FXBase::MainProgramOf(const MainFeatures& features) {
    return variants.Get(
        features, features.regions ? kMainRegionsVS : ffglqs::kEffectVertexShader,
        features.regions ? kRegionsGS : "",
        [this](const MainFeatures& f) {
            return ffglqs::BuildFragmentHeader(*this) + assembly::AssembleMainSource(effectText, f.Apply(mainSwitches));
        },
        ShaderProgram::SupportsBackgroundCompile());
}

ShaderProgram& FXBase::MainProgramFor(const MainFeatures& features) {
    if (!framework::testing::MainVariantsEnabled()) return shader;
    ShaderProgram* variant = MainProgramOf(features);
    if (!variant) return shader;
    framework::testing::CountVariantDraw();
    return *variant;
}

void FXBase::Clean() {
    if (timerJoined) diagnostics::PassTimer::Process().Leave();
    timerJoined = false;
    programs.Release();
    variants.Release();
    fields.Release();
    stabiliser.Release();
    history.Release();
    memory.Release();
    scaledSlot.Release();
    if (debris) debris->Release();
    perfLog.Release();
}

// The frame: prologue, analysis (InputPasses, FieldPasses, PhysicsPasses),
// memory passes (MemoryPasses) and the effect pass with its output route
// (EffectPasses, with the debris step of the installed debris system). Fails only without a usable input or field targets.
FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
    // A record whose picture is empty or larger than its allocation would
    // make maxUV divide by zero or read past the texture.
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !UsableInput(pGL->inputTextures[0]))
        return ffgl::kFail;
    const FFGLTextureStruct& input = *pGL->inputTextures[0];

    Frame frame;
    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostFramebuffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    frame.host = {static_cast<GLuint>(hostFramebuffer), viewport[0], viewport[1], std::max(0, viewport[2]),
                  std::max(0, viewport[3])};
    frame.inputTexture = input.Handle;
    frame.currentInput = input.Handle;
    frame.allocWidth = HostDimension(input.HardwareWidth);
    frame.allocHeight = HostDimension(input.HardwareHeight);
    frame.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    frame.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);

    const TargetSize fieldSize{sizes::kFieldWidth, sizes::FieldHeight(HostDimension(GetViewport().width),
                                                                      HostDimension(GetViewport().height))};
    const FieldSet::Ensured fieldState = fields.Ensure(fieldSize, motionEnabled, genericInertia);
    if (fieldState == FieldSet::Ensured::Failed) return ffgl::kFail;
    if (fieldState == FieldSet::Ensured::Made) physClock = -1.0;

    frame.beatClock = AdvanceBeatClock();
    frame.scopeOn = !params.scope.IsValid() || Param(params.scope, 1.0f) >= 0.5f;
    frame.maskMode = frame.scopeOn ? Param(params.maskSource, 0.0f) : 2.0f;
    frame.lumaKey = Param(params.lumaKey, 0.12f);
    perfLog.FrameStart();

    const int scaleOption =
        params.renderScale.IsValid() ? sizes::RoundOption(Param(params.renderScale, 0.0f), 0) : -1;
    frame.scale = sizes::RenderScaleFactor(scaleOption, frame.host.width, frame.host.height);
    frame.scaled = sizes::ScaledSize(frame.host.width, frame.host.height, frame.scale);
    frame.largeOutput = IsLargeOutput(frame.scaled);

    frame.edgeSmooth = Param(params.edgeSmooth, 0.8f);
    frame.amin = 1.0f - std::pow(0.9f * frame.edgeSmooth, 60.0f * frameDt);
    frame.revealWanted =
        motionReveal && Param(params.motionMode, 0.0f) > 0.5f && Param(params.motion, 1.0f) > kOffGate;

    // Analysis.
    diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    timer.Open(diagnostics::Slot::Stab);
    RunInputStabiliser(frame);
    RunRevealTrail(frame);
    timer.Open(diagnostics::Slot::Fields);
    RunFieldChain(frame);
    RunPhysics(StepTime());
    frame.regionFlags = RunInertiaField(frame);
    RestoreHostViewport(frame);
    OnAfterAnalysis();

    // Memory, then the effect and its route to the host.
    timer.Open(diagnostics::Slot::Hist);
    CaptureHistory(frame);
    timer.Open(diagnostics::Slot::Pre);
    RunPrePass(frame);
    timer.Open(diagnostics::Slot::State);
    RunStatePasses(frame);
    timer.Open(diagnostics::Slot::Main);
    DrawEffect(frame);

    timer.EndOfFrame();
    perfLog.FrameEnd(frame.host.width, frame.host.height, frame.scale);
    return ffgl::kSuccess;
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

void FXBase::RestoreHostViewport(const Frame& frame) {
    glViewport(frame.host.x, frame.host.y, frame.host.width, frame.host.height);
}

void FXBase::SetFieldTexel(ShaderProgram& program) const {
    program.SetVec2(uniforms::fieldTexel, fields.TexelX(), fields.TexelY());
}

// d^(60 dt) with d the parameter limited to 0..0.999: the share a trail
// keeps per 1/60 s, whatever the frame rate.
float FXBase::DecayFactor(ParamHandle decay, float absent) const {
    const float d = std::clamp(Param(decay, absent), 0.0f, 0.999f);
    return std::pow(d, 60.0f * frameDt);
}
