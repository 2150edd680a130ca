#include "FXBase.h"

#include <algorithm>
#include <cmath>

#include "ProgramAssembly.h"
#include "shaders/FieldShaders.h"
#include "shaders/MotionShaders.h"
#include "shaders/PhysicsShaders.h"

FXBase::FXBase() {
    SetMinInputs(1);
    SetMaxInputs(1);
}

// Program objects hold only names here; their GL objects were released by
// Clean (DeInitGL) while the host context was current.
FXBase::~FXBase() = default;

void FXBase::EnableHistory(int pastFrames, float scale, float delaySeconds) {
    historyCount = std::clamp(pastFrames, 0, 4);
    historyScale = scale;
    historyDelay = delaySeconds;
}

void FXBase::EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight) {
    preEnabled = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preFixedWidth = std::max(0, fixedWidth);
    preFixedHeight = std::max(0, fixedHeight);
}

void FXBase::EnableState(float scale, int iterations) {
    stateEnabled = true;
    stateScale = scale;
    stateIterations = std::max(1, iterations);
}

// A value a host set to NaN or infinity counts as absent: it must neither
// reach a float-to-int conversion nor poison the fields' temporal state.
float FXBase::ParamValue(const char* name, float absent) const {
    const int index = FindParamIndex(name);
    if (index < 0) return absent;
    const float v = GetParam(static_cast<uint32_t>(index))->GetValue();
    return std::isfinite(v) ? v : absent;
}

void FXBase::SetupEffect(const char* effectSource, int make3D, int material, int subjectDefault) {
    const std::string source = effectSource ? effectSource : "";
    defaultMaterial = std::clamp(material, 0, 9);
    AddCommonParameters(make3D, subjectDefault, source);

    assembly::Switches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = make3D != 0;
    switches.motionReveal = motionReveal;
    switches.brand = brandEnabled;
    SetFragmentShader(assembly::AssembleMainSource(source, switches));
    if (preEnabled) preSource = assembly::AssemblePassSource(source, assembly::PassKind::Pre);
    if (stateEnabled) stateSource = assembly::AssemblePassSource(source, assembly::PassKind::State);
}

bool FXBase::CompileFieldProgram(ShaderProgram& program, const char* fragment) {
    return program.Compile(kFieldVS, fragment);
}

bool FXBase::CompileEffectPassProgram(ShaderProgram& program, const std::string& source) {
    return program.Compile(ffglqs::kEffectVertexShader, ffglqs::BuildFragmentHeader(*this) + source);
}

FFResult FXBase::Init() {
    if (!CompileFieldProgram(maskFieldProgram, kMaskFieldFS)) return ffgl::kFail;
    if (!CompileFieldProgram(fieldBlurProgram, kFieldBlurFS)) return ffgl::kFail;
    if (motionEnabled && !CompileFieldProgram(motionProgram, kMotionFS)) return ffgl::kFail;
    if (stateEnabled && !CompileEffectPassProgram(stateProgram, stateSource)) return ffgl::kFail;
    if (preEnabled && !CompileEffectPassProgram(preProgram, preSource)) return ffgl::kFail;
    if (historyCount > 0 && !CompileFieldProgram(inputCopyProgram, kInputCopyFS)) return ffgl::kFail;
    if (!CompileFieldProgram(physicsProgram, kPhysicsFS)) return ffgl::kFail;
    if (!CompileFieldProgram(inputStabProgram, kInputStabFS)) return ffgl::kFail;
    if (!CompileFieldProgram(fieldStabProgram, kFieldStabFS)) return ffgl::kFail;
    if (genericInertia && !CompileFieldProgram(inertiaProgram, kInertiaFS)) return ffgl::kFail;
    return ffgl::kSuccess;
}

void FXBase::Clean() {
    for (ShaderProgram* p : {&maskFieldProgram, &fieldBlurProgram, &motionProgram, &stateProgram, &preProgram,
                             &inputCopyProgram, &physicsProgram, &inputStabProgram, &fieldStabProgram,
                             &inertiaProgram, &copyProgram, &revealProgram})
        p->Release();
    copyFailed = false;
    revealFailed = false;

    for (RenderTarget* t : {&fieldWork[0], &fieldWork[1], &maskField[0], &maskField[1], &motionField[0],
                            &motionField[1], &physField[0], &physField[1], &springState[0], &springState[1],
                            &inertiaField, &stabInput[0], &stabInput[1], &revealField[0], &revealField[1], &echo[0],
                            &echo[1], &echo[2], &echo[3], &stateTargets[0], &stateTargets[1], &preTarget})
        t->Release();
    scaledSlot.Release();
    fieldWidth = fieldHeight = 0;
    stabSize = historySize = stateSize = preSize = TargetSize{};
    historyWriteIndex = 0;
    historyClock = -1.0;
    stateClock = -1.0;
    stabActive = false;
    revealWanted = false;
}
