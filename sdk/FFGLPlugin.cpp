#include "FFGLPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "gl/HostGLState.h"

#include <algorithm>

int HostDimension(uint32_t value) { return static_cast<int>(std::min(value, kMaxHostDimension)); }

namespace {

// The first input of a record a frame can use: a picture inside its
// allocation, in a texture that exists (a deleted or never made name would
// leave the host an error on the first bind; glIsTexture itself raises
// none). A picture that is empty or larger than its allocation would make
// maxUV divide by zero or read past the texture.
std::optional<ffglqs::InputTexture> UsableInput(const ProcessOpenGLStruct* pGL) {
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures) return std::nullopt;
    const FFGLTextureStruct* t = pGL->inputTextures[0];
    if (!t || t->Handle == 0 || t->Width == 0 || t->Height == 0 || t->HardwareWidth < t->Width ||
        t->HardwareHeight < t->Height || glIsTexture(t->Handle) != GL_TRUE)
        return std::nullopt;
    return ffglqs::InputTexture{t->Handle,
                        HostDimension(t->Width),
                        HostDimension(t->Height),
                        HostDimension(t->HardwareWidth),
                        HostDimension(t->HardwareHeight),
                        static_cast<float>(t->Width) / static_cast<float>(t->HardwareWidth),
                        static_cast<float>(t->Height) / static_cast<float>(t->HardwareHeight)};
}

}  // namespace

// ---------------------------------------------------------------- manager

ffglqs::Param* CFFGLPluginManager::GetParam(uint32_t index) const {
    return index < params.size() ? params[index].get() : nullptr;
}

int CFFGLPluginManager::FindParamIndex(const std::string& name) const {
    // The first match wins, so a later parameter with the same name cannot be found this way.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i]->GetName() == name) return static_cast<int>(i);
    return -1;
}

void CFFGLPluginManager::SetParamDisplayName(uint32_t index, std::string name, bool notifyHost) {
    ffglqs::Param* p = GetParam(index);
    if (!p) return;
    p->SetDisplayName(std::move(name));
    if (notifyHost) p->RaiseEvents(ffgl::kEventDisplayName);
}

uint32_t CFFGLPluginManager::GetCapability(uint32_t capability) const {
    switch (capability) {
    case ffgl::kCapSetTime: return ffgl::kTrue;
    case ffgl::kCapMinInputFrames: return minInputs;
    case ffgl::kCapMaxInputFrames: return maxInputs;
    case ffgl::kCapTopLeftTextureOrientation: return ffgl::kFalse;
    default: return ffgl::kFalse;
    }
}

// ------------------------------------------------------------------ plugin

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return ffgl::kSuccess;
}

FFResult CFFGLPlugin::DeInitGL() { return ffgl::kSuccess; }

const char* CFFGLPlugin::GetParameterDisplay(uint32_t index) {
    // One 16-byte buffer shared by every instance, as hosts are used to,
    // always NUL-terminated. "%f" of a value far outside the range (1e30)
    // needs dozens of characters; such a value is shown in exponent form
    // instead of being cut into a misleading number.
    static char display[16];
    ffglqs::Param* p = GetParam(index);
    if (!p) return nullptr;
    // Points into the parameter's own string, so it holds only until the text is next set.
    if (p->IsTextType()) return p->GetText().c_str();
    const double value = static_cast<double>(p->GetValue());
    char wide[64];
    const int length = std::snprintf(wide, sizeof wide, "%f", value);
    // snprintf returns the full length without the terminator, so up to 15 characters fit. 1.5
    // gives "1.500000", 8 characters, copied with its NUL; 123456789 would need 16 and is shown as
    // 1.2345679e+08.
    if (length >= 0 && static_cast<size_t>(length) < sizeof display)
        std::memcpy(display, wide, static_cast<size_t>(length) + 1);
    else
        std::snprintf(display, sizeof display, "%.8g", value);
    return display;
}

FFResult CFFGLPlugin::SetFloatParameter(uint32_t index, float value) {
    ffglqs::Param* p = GetParam(index);
    if (!p || p->IsTextType()) return ffgl::kFail;
    // Stored unclamped, so the host reads back what it set; ReadSharedUniforms takes the cleaned
    // value.
    p->SetValue(value);
    return ffgl::kSuccess;
}

FFResult CFFGLPlugin::SetTextParameter(uint32_t index, const char* value) {
    ffglqs::Param* p = GetParam(index);
    if (!p || !p->IsTextType()) return ffgl::kFail;
    p->SetText(value);
    return ffgl::kSuccess;
}

float CFFGLPlugin::GetFloatParameter(uint32_t index) {
    ffglqs::Param* p = GetParam(index);
    return (p && !p->IsTextType()) ? p->GetValue() : 0.0f;
}

const char* CFFGLPlugin::GetTextParameter(uint32_t index) {
    ffglqs::Param* p = GetParam(index);
    return (p && p->IsTextType()) ? p->GetText().c_str() : nullptr;
}

FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return ffgl::kFail; }

FFResult CFFGLPlugin::SetTime(double time) {
    hostTime = time;
    return ffgl::kSuccess;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(uint32_t) {}

FFResult CFFGLPlugin::GetInputStatus(uint32_t index) { return index < GetMaxInputs() ? 1u : ffgl::kFail; }

HostViewport CFFGLPlugin::GetViewport() const {
    return {HostDimension(currentViewport.x), HostDimension(currentViewport.y), HostDimension(currentViewport.width),
            HostDimension(currentViewport.height)};
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return ffgl::kSuccess;
}

// -------------------------------------------------------------- quickstart

namespace ffglqs {

// GLSL wants #version ahead of any other code, so the plugin's text is appended after this header
// and must not bring its own #version or redeclare these uniforms. Parameter names go in verbatim
// and so must be valid, distinct GLSL identifiers: a boolean called glow yields "uniform bool
// glow;".
std::string BuildFragmentHeader(const CFFGLPluginManager& plugin) {
    auto declare = [](const char* type, const gl::UniformName& name) {
        return std::string("uniform ") + type + " " + name.Text() + ";\n";
    };
    std::string h = "#version 410 core\nout vec4 fragColor;\n";
    h += declare("vec2", uniforms::resolution);
    h += declare("float", uniforms::time);
    h += declare("float", uniforms::deltaTime);
    h += declare("int", uniforms::frame);
    h += declare("float", uniforms::bpm);
    h += declare("float", uniforms::phase);
    h += "in vec2 i_uv;\n";
    h += declare("sampler2D", uniforms::inputTexture);
    for (const auto& p : plugin.GetParams()) {
        const ffgl::ParamType t = p->GetType();
        if (p->IsTextType() || t == ffgl::kTypeBuffer) continue;  // no uniform form
        const char* glslType = (t == ffgl::kTypeBoolean || t == ffgl::kTypeEvent) ? "bool" : "float";
        h += "uniform ";
        h += glslType;
        h += " " + p->GetName() + ";\n";
    }
    return h;
}

namespace {
enum class ClockChoice { Undecided, SystemClock, HostTime };
ClockChoice g_clockChoice = ClockChoice::Undecided;
}  // namespace

ClockMode Plugin::ProcessClockMode() {
    // The environment is looked up on the first call and the answer kept, so a later change to the
    // variable has no effect and all instances share one mode.
    if (g_clockChoice == ClockChoice::Undecided)
        g_clockChoice = platform::EnvironmentHas("FX_DEMO_CLOCK") ? ClockChoice::HostTime : ClockChoice::SystemClock;
    return g_clockChoice == ClockChoice::HostTime ? ClockMode::HostTime : ClockMode::SystemClock;
}

Plugin::Plugin() : clockStartNanos(platform::SystemClockNanos()) {}

std::string Plugin::MainFragmentSource() const { return BuildFragmentHeader(*this) + fragmentShaderCode; }

FFResult Plugin::InitGL(const FFGLViewportStruct* viewport) {
    // Recorded first, because both failure paths below call DeInitGL, which compares against it.
    // Clean can therefore run after Init failed halfway or was never called, and must cope with
    // both.
    glContext = platform::CurrentGLContext();
    if (!quad.Initialise()) {
        DeInitGL();
        return ffgl::kFail;
    }
    if (Init() != ffgl::kSuccess) {
        DeInitGL();
        return ffgl::kFail;
    }
    // The viewport is stored only now, so Init does not yet see it through GetViewport.
    return CFFGLPlugin::InitGL(viewport);
}

FFResult Plugin::DeInitGL() {
    // Only the instance's own context can delete its GL objects. In any
    // other, each call would reach that context's objects of the same names
    // (two contexts number their objects alike) and delete what its own
    // instances still draw with; in none, it would reach nothing. So a drop
    // outside the context releases nothing, not even the shares of programs
    // and scratch targets it holds: they stay live in their context, for
    // its other instances, and the context frees them when it goes.
    if (glContext != nullptr && platform::CurrentGLContext() != glContext) return ffgl::kSuccess;
    quad.Release();
    Clean();
    return ffgl::kSuccess;
}

ShaderClock NextShaderClock(const ShaderClock& before, ClockMode mode, int64_t elapsedNanos, double hostTime) {
    ShaderClock clock = before;
    clock.frame += 1;
    if (mode == ClockMode::SystemClock) {
        const float t = static_cast<float>(elapsedNanos) / 1000000.0f / 1000.0f;
        clock.deltaTime = t - clock.previousTime;
        clock.previousTime = t;
        clock.time = t;
    } else {
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        const float d = t - clock.previousTime;
        // d > 0 is false for NaN too: a broken host time never moves the clock.
        clock.deltaTime = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
        clock.previousTime = t;
        clock.time = t;
    }
    return clock;
}

SharedUniforms Plugin::ReadSharedUniforms() const {
    SharedUniforms values;
    values.clock = frameClock;
    values.width = static_cast<float>(currentViewport.width);
    values.height = static_cast<float>(currentViewport.height);
    values.bpm = GetBpm();
    values.phase = GetBarPhase();
    const auto& list = GetParams();
    values.params.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const Param& p = *list[i];
        const ffgl::ParamType t = p.GetType();
        SharedUniforms::ParamValue& v = values.params[i];
        v.value = p.EffectiveValue();
        if (p.IsTextType() || t == ffgl::kTypeBuffer) continue;
        v.name = &p.GetName();
        v.integer = t == ffgl::kTypeBoolean || t == ffgl::kTypeEvent;
    }
    return values;
}

float SharedUniforms::Value(ParamHandle handle, float absent) const {
    if (!handle.IsValid() || static_cast<size_t>(handle.index) >= params.size()) return absent;
    return params[static_cast<size_t>(handle.index)].value;
}

void SharedUniforms::Upload(gl::ShaderProgram& program) const {
    program.SetFloat(uniforms::time, clock.time);
    program.SetFloat(uniforms::deltaTime, clock.deltaTime);
    program.SetInt(uniforms::frame, clock.frame);
    program.SetVec2(uniforms::resolution, width, height);
    program.SetFloat(uniforms::bpm, bpm);
    program.SetFloat(uniforms::phase, phase);
    for (size_t i = 0; i < params.size(); ++i) {
        const ParamValue& p = params[i];
        if (!p.name) continue;
        const GLint location = program.ParamLocation(static_cast<uint32_t>(i), *p.name);
        if (location < 0) continue;
        if (p.integer)
            glUniform1i(location, p.value > 0.5f ? 1 : 0);
        else
            glUniform1f(location, p.value);
    }
}

FFResult Plugin::ProcessOpenGL(ProcessOpenGLStruct* pGL) {
    // Without the instance's context current, every GL call would go
    // elsewhere or nowhere, and what it returned would be cached.
    if (glContext == nullptr || platform::CurrentGLContext() != glContext) return ffgl::kFail;
    gl::HostGLState hostState;
    hostState.Enter();
    frameClock = NextShaderClock(CarriedClock(), ProcessClockMode(), platform::SystemClockNanos() - clockStartNanos,
                                 GetHostTime());
    ClockAdvanced(frameClock);
    Update();
    const FFResult result = Render(FrameInput{UsableInput(pGL)});
    for (const auto& p : GetParams())
        if (p->GetType() == ffgl::kTypeEvent) p->SetValue(0.0f);
    hostState.Leave();
    return result;
}

// With one input allowed, GetInputStatus answers 1 for index 0 and fails for higher ones.
Effect::Effect() {
    SetMinInputs(1);
    SetMaxInputs(1);
    SetVertexShader(kEffectVertexShader);
}

}  // namespace ffglqs
