// Loads an FFGL 2.1 plugin library by path and talks to it exactly as a
// host does: every call goes through the library's plugMain with real
// protocol structs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"
#include "sdk/FFGLTypes.h"

namespace hostcore {

// The most inputs one frame call hands a plugin.
constexpr uint32_t kMaxFrameInputs = 8;

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;
    uint32_t type = 0;
    float defaultValue = 0.0f;  // 0 for a text parameter, whose default is its text
    std::string defaultText;    // a text parameter's default (at most 4096 characters read)
    RangeStruct range{0.0f, 1.0f};
    std::vector<std::string> elementNames;
    std::vector<float> elementValues;
};

// Told about every call into the plugin, before and after it (a validator
// keeps the last call to name it when the plugin crashes or hangs).
struct CallObserver {
    void (*before)(uint32_t code, FFMixed input, void* instance) = nullptr;
    void (*after)() = nullptr;
};

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool Load(const std::string& path, std::string* error);
    bool IsLoaded() const { return plugMain != nullptr; }
    // Hands the host's log function over; false when the plugin has no such export.
    bool SetLogCallback(FFGLLogFunc log) const;
    void SetCallObserver(CallObserver o) { observer = o; }

    // Another export of the library, or null.
    void* Symbol(const char* name) const;

    // Raw call, as a host makes it.
    FFMixed Call(uint32_t code, FFMixed input, void* instance = nullptr) const;
    uint32_t CallU32(uint32_t code, uint32_t value, void* instance = nullptr) const;
    uint32_t CallPtr(uint32_t code, const void* input, void* instance = nullptr) const;

    const PluginInfoStruct* Info() const;
    const PluginExtendedInfoStruct* ExtendedInfo() const;
    uint32_t NumParameters() const;
    // Everything the host shows about one parameter. A display name is
    // asked through code 51, which needs an instance; without one the
    // name stands in.
    ParameterInfo Parameter(uint32_t index, void* instance = nullptr) const;
    std::vector<ParameterInfo> Parameters(void* instance = nullptr) const;
    // -1 when the plugin has no parameter of that name.
    int FindParameter(const std::string& name) const;

    // Null when the plugin refused (the FAIL pointer).
    void* Instantiate(uint32_t width, uint32_t height) const;
    uint32_t Deinstantiate(void* instance) const;
    uint32_t SetFloat(void* instance, uint32_t index, float value) const;
    // A text (or file) parameter's value: the plugin copies the text.
    uint32_t SetText(void* instance, uint32_t index, const std::string& text) const;
    float GetFloat(void* instance, uint32_t index) const;
    uint32_t SetTime(void* instance, double seconds) const;
    uint32_t SetBeat(void* instance, float bpm, float barPhase) const;
    uint32_t Resize(void* instance, uint32_t width, uint32_t height) const;
    // One frame from one input texture into the framebuffer currently bound.
    uint32_t ProcessFrame(void* instance, const FFGLTextureStruct& input, uint32_t hostFbo) const;
    // The same with `count` inputs (none, for a source; FAIL above
    // kMaxFrameInputs), in the order given.
    uint32_t ProcessFrame(void* instance, const FFGLTextureStruct* inputs, uint32_t count, uint32_t hostFbo) const;
    // How many inputs a frame hands the plugin, as its input capabilities
    // ask (a source none, an effect one, a mixer two; at most two).
    uint32_t InputCount() const;

private:
    platform::LibraryHandle library;
    FFGLPlugMainFunc plugMain = nullptr;
    CallObserver observer;
};

// Text a host would show about the plugin: record, capabilities, parameters.
std::string DescribePlugin(const PluginHost& host, void* instance = nullptr);

// The option element whose value is the parameter's default, or -1.
int DefaultElement(const ParameterInfo& p);

// Parameter type as a word ("standard", "option", ...).
const char* ParameterTypeName(uint32_t type);
// Plugin type as a word ("effect", "source", "mixer").
const char* PluginTypeName(uint32_t type);
// The plugin at `path` in its own terms, for a message about its frames:
// "Add.so, a mixer given 2 inputs" (the inputs a host hands it).
std::string PluginInTerms(const std::string& path);
// A fixed-size record field, up to its first NUL.
std::string FixedField(const char* field, size_t size);

}  // namespace hostcore
