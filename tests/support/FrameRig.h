// One plugin instance as a host drives it: its input texture, the host
// framebuffer it draws into, parameters by name and frames at host times.
#pragma once

#include <gtest/gtest.h>

#include "hostcore/HostGL.h"
#include "hostcore/Image.h"
#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace testenv {

class Rig {
public:
    Rig(const char* plugin, uint32_t storedWidth, uint32_t storedHeight, int outWidth, int outHeight)
        : host(testenv::Plugin(plugin)) {
        testenv::Context();
        instance = host.Instantiate(storedWidth, storedHeight);
        EXPECT_NE(instance, nullptr);
        output.Create(static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight));
    }
    ~Rig() {
        if (instance) host.Deinstantiate(instance);
    }
    void Set(const char* name, float value) {
        const int index = host.FindParameter(name);
        ASSERT_GE(index, 0) << name;
        ASSERT_EQ(host.SetFloat(instance, static_cast<uint32_t>(index), value), ffgl::kSuccess);
    }
    // Draws one frame of `in` at host time `seconds`; the result code.
    uint32_t Frame(const hostcore::Image& in, double seconds) {
        if (input.Record().Width != static_cast<uint32_t>(in.width) || input.Record().Height != static_cast<uint32_t>(in.height))
            input.Create(static_cast<uint32_t>(in.width), static_cast<uint32_t>(in.height), nullptr);
        input.Upload(hostcore::ToBottomUp(in).data());
        host.SetTime(instance, seconds);
        output.BindAndClear();
        const uint32_t r = host.ProcessFrame(instance, input.Record(), output.Fbo());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error after a frame";
        return r;
    }
    hostcore::Image Output() const { return hostcore::FromBottomUp(static_cast<int>(output.Width()), static_cast<int>(output.Height()), output.Read()); }

    hostcore::PluginHost& host;
    void* instance = nullptr;
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
};

}  // namespace testenv
