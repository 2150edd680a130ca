// The hosted instance (hostcore::Instance) of a test's plugin, in the test
// process's context, with what a test reaches for (the host, the
// instance, its input texture and output framebuffer) and the checks every
// test wants: the instance exists, a parameter name is known, a frame
// leaves no GL error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "hostcore/Instance.h"
#include "hostcore/Presets.h"
#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace testenv {

class Instance : public hostcore::Instance {
public:
    Instance(const char* plugin, uint32_t storedWidth, uint32_t storedHeight, int outWidth, int outHeight)
        : host(testenv::Plugin(plugin)), input(InputTexture()), output(OutputFramebuffer()) {
        testenv::Context();
        std::string error;
        EXPECT_TRUE(Open(host, storedWidth, storedHeight, &error, static_cast<uint32_t>(outWidth),
                         static_cast<uint32_t>(outHeight)))
            << error;
        instance = Id();
    }
    void Set(const char* name, float value) { ASSERT_TRUE(hostcore::Instance::Set(name, value)) << name; }
    // Draws one frame of `in` at host time `seconds`; the result code.
    uint32_t Frame(const hostcore::Image& in, double seconds) {
        const uint32_t r = hostcore::Instance::Frame(in, seconds);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error after a frame";
        return r;
    }

    hostcore::PluginHost& host;
    void* instance = nullptr;
    hostcore::HostTexture& input;
    hostcore::HostFramebuffer& output;
};

// The value of an option parameter's `label`, as a host sends it; a test
// failure and 0 when the plugin has no such option.
inline float OptionValue(hostcore::PluginHost& host, const char* param, const char* label) {
    hostcore::ResolvedSetting setting;
    std::string error;
    if (hostcore::ResolveSetting(host, {param, label}, &setting, &error)) return setting.value;
    ADD_FAILURE() << error;
    return 0.0f;
}

// The material table's labels, row by row.
inline std::vector<std::string> MaterialLabels() {
#define KYR_TEST_MATERIAL_LABEL(id, label, ...) label,
    return {KYR_DEBRIS_MATERIAL_TABLE(KYR_TEST_MATERIAL_LABEL)};
#undef KYR_TEST_MATERIAL_LABEL
}

// The Material option's value for material `id`, as a host sends it (found
// by its label among the plugin's options).
inline float MaterialValue(hostcore::PluginHost& host, debris::DebrisMaterialId id) {
    return OptionValue(host, "Material", MaterialLabels()[static_cast<size_t>(id)].c_str());
}

}  // namespace testenv
