// The plugin classes of the kit, from the protocol's side down to the
// quick-start effect:
//
//   CFFGLPluginManager   parameter list, input counts, capabilities
//   CFFGLPlugin          the per-instance virtuals the dispatcher calls
//   ffglqs::Plugin       main program text, screen quad, shader clock, uniforms
//   ffglqs::Effect       one input, the effect vertex stage
//
// Only the dispatcher (FFGLDispatch.cpp) sees protocol structs coming from
// the host; these classes receive checked, typed calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FFGLParams.h"
#include "FFGLTypes.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"
#include "platform/Platform.h"

typedef uint32_t FFResult;

// Sizes in the protocol are unsigned; the kit hands them on as ints, each
// limited to kMaxHostDimension so that every conversion after stays defined.
constexpr uint32_t kMaxHostDimension = 1u << 30;
int HostDimension(uint32_t value);

// The viewport the host gave at instantiation or its last resize.
struct HostViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

namespace ffglqs {

// A host texture a frame can use: a picture of width x height in the lower
// left of an allocation of allocWidth x allocHeight, maxU x maxV of it.
struct InputTexture {
    GLuint texture = 0;
    int width = 0, height = 0;
    int allocWidth = 0, allocHeight = 0;
    float maxU = 1.0f, maxV = 1.0f;
};

// One frame as the host hands it: its first input when that is usable (a
// picture inside its allocation, in a texture that exists), else none.
struct FrameInput {
    std::optional<InputTexture> input;
};

}  // namespace ffglqs

// A parameter found by name once, at set-up; per-frame code reads it
// through the handle. Invalid when the plugin has no such parameter.
struct ParamHandle {
    int index = -1;
    bool IsValid() const { return index >= 0; }
};

// The uniforms of the fragment header every plugin program is compiled
// behind (BuildFragmentHeader).
namespace uniforms {
// The viewport and the input, the shader clock, the beat.
inline const gl::UniformName resolution{"resolution"}, inputTexture{"inputTexture"};
inline const gl::UniformName time{"time"}, deltaTime{"deltaTime"}, frame{"frame"};
inline const gl::UniformName bpm{"bpm"}, phase{"phase"};
}  // namespace uniforms

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    uint32_t GetNumParams() const { return static_cast<uint32_t>(params.size()); }
    // Null for an index outside the list.
    ffglqs::Param* GetParam(uint32_t index) const;
    // -1 when no parameter has exactly this name.
    int FindParamIndex(const std::string& name) const;
    ParamHandle FindParam(const std::string& name) const { return {FindParamIndex(name)}; }
    const std::vector<std::shared_ptr<ffglqs::Param>>& GetParams() const { return params; }

    uint32_t GetMinInputs() const { return minInputs; }
    uint32_t GetMaxInputs() const { return maxInputs; }

    // Answer to the host's capability query (code 10).
    uint32_t GetCapability(uint32_t capability) const;

protected:
    void AddParam(std::shared_ptr<ffglqs::Param> param) { params.push_back(std::move(param)); }
    void SetParamDisplayName(uint32_t index, std::string name, bool notifyHost);
    void SetMinInputs(uint32_t n) { minInputs = n; }
    void SetMaxInputs(uint32_t n) { maxInputs = n; }

private:
    std::vector<std::shared_ptr<ffglqs::Param>> params;
    uint32_t minInputs = 1;
    uint32_t maxInputs = 1;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    ~CFFGLPlugin() override = default;

    // Host GL context current: make GL resources / release them.
    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();

    // Text shown by the host for a parameter's value.
    virtual const char* GetParameterDisplay(uint32_t index);
    virtual FFResult SetFloatParameter(uint32_t index, float value);
    virtual FFResult SetTextParameter(uint32_t index, const char* value);
    virtual float GetFloatParameter(uint32_t index);
    virtual const char* GetTextParameter(uint32_t index);

    // One frame. The dispatcher has checked the record and its textures.
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL);

    virtual FFResult SetTime(double time);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(uint32_t sampleRate);
    // Runs before the host is told about pending parameter events.
    virtual void OnBeforeParamEvents() {}
    virtual FFResult GetInputStatus(uint32_t index);
    virtual const char* GetShortName() { return nullptr; }
    virtual FFResult Connect() { return ffgl::kSuccess; }
    virtual FFResult Disconnect() { return ffgl::kSuccess; }
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    bool IsConnected() const { return connected; }
    void SetConnected(bool c) { connected = c; }
    HostViewport GetViewport() const;
    double GetHostTime() const { return hostTime; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }

protected:
    FFGLViewportStruct currentViewport = {0, 0, 0, 0};

private:
    bool connected = false;
    double hostTime = 0.0;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string hostName;
    std::string hostVersion;
};

namespace ffglqs {

// The shader clock's two modes; chosen once per process at the first frame.
enum class ClockMode { SystemClock, HostTime };

// Values of the shader clock after a frame's advance.
struct ShaderClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    int32_t frame = 0;
    float previousTime = 0.0f;
};

// The clock of the frame after `before`: the system clock's seconds since
// the instance was made (`elapsedNanos`), or the host's time wrapped at
// 4096 s with its step limited to 0.25 s (a broken host time never moves it).
ShaderClock NextShaderClock(const ShaderClock& before, ClockMode mode, int64_t elapsedNanos, double hostTime);

// The header's uniforms for one frame, read once from the instance: the
// clock, the viewport, the beat and every parameter's value as shaders see
// it (Param::EffectiveValue: clamped into its range, the default for NaN or
// infinity, so no value a host sends reaches a float-to-int conversion or
// temporal state). Every program of the frame is given these values.
struct SharedUniforms {
    struct ParamValue {
        const std::string* name = nullptr;  // null: the parameter has no uniform (text, buffer)
        bool integer = false;               // boolean and event parameters are ints
        float value = 0.0f;
    };
    ShaderClock clock;
    float width = 0.0f;  // the stored viewport
    float height = 0.0f;
    float bpm = 120.0f;
    float phase = 0.0f;
    std::vector<ParamValue> params;  // by parameter index

    // The value of the parameter `handle` names, `absent` without one.
    float Value(ParamHandle handle, float absent) const;
    // Uploads all of them into `program`, which must be current.
    void Upload(gl::ShaderProgram& program) const;
};

// Header every fragment text of a plugin is compiled behind: version,
// output, shared uniforms, i_uv, inputTexture and one uniform per parameter.
std::string BuildFragmentHeader(const CFFGLPluginManager& plugin);

// Vertex stage of effect programs: i_uv = quad coordinate * maxUV.
extern const char* const kEffectVertexShader;

class Plugin : public CFFGLPlugin {
public:
    Plugin();
    ~Plugin() override = default;

    FFResult InitGL(const FFGLViewportStruct* viewport) override;
    FFResult DeInitGL() override;
    FFResult ProcessOpenGL(ProcessOpenGLStruct* pGL) override;

    // Hooks for the derived effect, all called with the host GL context current.
    virtual FFResult Init() { return ffgl::kSuccess; }
    virtual void Update() {}
    virtual FFResult Render(const FrameInput& frame) = 0;
    virtual void Clean() {}

    static ClockMode ProcessClockMode();

    // The source the main program is compiled from (header + fragment code),
    // and its vertex stage. The derived effect compiles and draws it.
    std::string MainFragmentSource() const;
    const std::string& MainVertexSource() const { return vertexShaderCode; }

    // This frame's shared uniforms (after the clock's advance).
    SharedUniforms ReadSharedUniforms() const;

protected:
    void SetFragmentShader(std::string code) { fragmentShaderCode = std::move(code); }
    void SetVertexShader(std::string code) { vertexShaderCode = std::move(code); }
    // The shader clock after the frames before, and this frame's once it
    // advanced: here the instance keeps it; an effect that carries what
    // its frames keep itself holds it there instead.
    virtual ShaderClock CarriedClock() const { return clock; }
    virtual void ClockAdvanced(const ShaderClock& next) { clock = next; }

    gl::ScreenQuad quad;     // the full-screen quad every pass draws
    // The context the instance's GL objects live in; a frame in any other
    // (or in none) is refused before it touches GL.
    platform::GLContextHandle glContext = nullptr;

private:
    std::string fragmentShaderCode;
    std::string vertexShaderCode;
    ShaderClock clock;       // carried, unless the derived effect carries it
    ShaderClock frameClock;  // this frame's
    int64_t clockStartNanos;
};

class Effect : public Plugin {
public:
    Effect();
};

}  // namespace ffglqs
