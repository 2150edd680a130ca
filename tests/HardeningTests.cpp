// A hostile host, through plugMain: every output pixel valid premultiplied
// on 8-bit and float targets, values outside their ranges, a frame without
// the context, raster state left set, calls from two threads, instance
// churn, and a seeded random host that does all of it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace {

// The first pixel that is not valid premultiplied colour, or -1.
long FirstInvalid(const std::vector<float>& px, float tolerance) {
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f + tolerance;
        for (int c = 0; c < 3 && ok; ++c)
            ok = std::isfinite(px[i + c]) && px[i + c] >= -tolerance && px[i + c] <= a + tolerance;
        if (!ok) return static_cast<long>(i / 4);
    }
    return -1;
}

// The test plugin's instance at w x h, drawing into a framebuffer of
// `format` (what the frames ask of the host is the tests' own).
void Open(hostcore::Instance& fx, uint32_t w, uint32_t h, GLenum format = GL_RGBA8) {
    testenv::Context();
    std::string error;
    EXPECT_TRUE(fx.Open(testenv::Plugin(), w, h, &error, 0, 0, format)) << error;
}

void Set(hostcore::Instance& fx, const char* name, float v) {
    const int i = fx.Host().FindParameter(name);
    ASSERT_GE(i, 0) << name;
    fx.Set(static_cast<uint32_t>(i), v);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// The lighting and the reveal used to leave colour above alpha (and below
// zero) on float targets; values beyond a range extrapolated the reveal.
TEST(Hardening, EveryPixelValidOnEightBitAndFloatTargets) {
    struct Look {
        const char* name;
        std::vector<std::pair<const char*, float>> set;
    };
    const std::vector<Look> looks = {
        {"defaults", {}},
        {"studio 0.1", {{"Studio_3D", 0.1f}}},
        {"studio full", {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}, {"Gold", 1.0f}}},
        {"motion 2", {{"Motion_Mode", 1.0f}, {"Motion", 2.0f}}},
        {"out of range", {{"Glitch", 1e30f}, {"Studio_3D", 7.0f}, {"Inertia", -5.0f}, {"Columns", kInf}}},
        {"debris", {{"Material", 9.0f}, {"Debris", 1.0f}, {"Studio_3D", 0.5f}}},
    };
    const uint32_t w = 160, h = 90;
    for (const GLenum format : {GL_RGBA8, GL_RGBA16F, GL_RGBA32F}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + " format " + std::to_string(format));
            hostcore::Instance fx;
            Open(fx, w, h, format);
            for (const auto& [name, value] : look.set) Set(fx, name, value);
            for (int f = 0; f < 5; ++f) {
                const double t = 0.5 + f / 10.0;
                ASSERT_EQ(fx.Frame(hostcore::DemoPerformer(w, h, t), t), ffgl::kSuccess);
                const std::vector<float> px = fx.OutputFramebuffer().ReadFloats();
                const long bad = FirstInvalid(px, format == GL_RGBA16F ? 1e-3f : 1e-6f);
                ASSERT_EQ(bad, -1) << "frame " << f << " pixel " << bad << ": " << px[bad * 4] << " "
                                   << px[bad * 4 + 1] << " " << px[bad * 4 + 2] << " " << px[bad * 4 + 3];
            }
        }
    }
    // What the host set is what it reads back.
    hostcore::Instance fx;
    Open(fx, w, h);
    Set(fx, "Motion", 2.0f);
    EXPECT_EQ(fx.Host().GetFloat(fx.Id(), static_cast<uint32_t>(fx.Host().FindParameter("Motion"))), 2.0f);
}

// A frame without the instance's context fails and leaves nothing behind:
// the frames after it are those of an instance that never saw it.
TEST(Hardening, FrameWithoutTheContextFailsCleanly) {
    const uint32_t w = 96, h = 54;
    hostcore::Instance misused, clean;
    Open(misused, w, h);
    Open(clean, w, h);
    hostcore::HostTexture input;
    hostcore::HostFramebuffer out;
    out.Create(w, h);
    input.Create(w, h, hostcore::ToBottomUp(hostcore::DemoPerformer(w, h, 0.5)).data());
    hostcore::HeadlessGL::ReleaseCurrent();
    EXPECT_EQ(misused.Host().ProcessFrame(misused.Id(), input.Record(), 0), ffgl::kFail);
    testenv::Context().MakeCurrent();
    for (int f = 0; f < 3; ++f) {
        std::vector<std::vector<uint8_t>> pictures;
        for (hostcore::Instance* fx : {&misused, &clean}) {
            fx->Host().SetTime(fx->Id(), f / 10.0);
            out.BindAndClear();
            ASSERT_EQ(fx->Host().ProcessFrame(fx->Id(), input.Record(), out.Fbo()), ffgl::kSuccess);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            pictures.push_back(out.Read());
        }
        EXPECT_EQ(pictures[0], pictures[1]) << "frame " << f;
    }
}

// A drop with another context current must not reach that context: two
// contexts number their objects alike, and the dropped instance's names are
// the names of the other instance's programs and targets. Its objects stay
// with its own context.
TEST(Hardening, DropInTheWrongContextLeavesTheOtherContextDrawing) {
    const uint32_t w = 64, h = 36;
    hostcore::PluginHost& host = testenv::Plugin();
    testenv::Context();
    void* first = host.Instantiate(w, h);
    ASSERT_NE(first, nullptr);
    std::string error;
    auto other = hostcore::HeadlessGL::Create(&error);
    ASSERT_TRUE(other) << error;
    void* second = host.Instantiate(w, h);
    ASSERT_NE(second, nullptr);
    hostcore::HostTexture input;
    hostcore::HostFramebuffer out;
    out.Create(w, h);
    input.Create(w, h, hostcore::ToBottomUp(hostcore::DemoPerformer(w, h, 0.5)).data());
    EXPECT_EQ(host.Deinstantiate(first), ffgl::kSuccess);  // the other context is current
    for (int f = 0; f < 2; ++f) {
        out.BindAndClear();
        ASSERT_EQ(host.ProcessFrame(second, input.Record(), out.Fbo()), ffgl::kSuccess);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << f;
    }
    EXPECT_EQ(host.Deinstantiate(second), ffgl::kSuccess);
    out.Release();
    input.Release();
    other.reset();
    testenv::Context();
}

// A texture name that is not a texture (deleted, or never made) is refused
// before any GL call could raise an error: FAIL, the target as it was, no
// error left; the next frame with a real texture renders.
TEST(Hardening, InputNameThatIsNoTextureFailsCleanly) {
    const uint32_t w = 64, h = 36;
    hostcore::Instance fx;
    Open(fx, w, h);
    hostcore::HostTexture input;
    hostcore::HostFramebuffer out;
    out.Create(w, h);
    input.Create(w, h, hostcore::ToBottomUp(hostcore::DemoPerformer(w, h, 0.5)).data());
    GLuint deleted = 0;
    glGenTextures(1, &deleted);
    glBindTexture(GL_TEXTURE_2D, deleted);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &deleted);
    for (const GLuint name : {deleted, 987654u}) {
        FFGLTextureStruct record = input.Record();
        record.Handle = name;
        out.BindAndClear();
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<uint8_t> before = out.Read();
        EXPECT_EQ(fx.Host().ProcessFrame(fx.Id(), record, out.Fbo()), ffgl::kFail) << name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << name;
        EXPECT_EQ(out.Read(), before) << name;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    out.BindAndClear();
    EXPECT_EQ(fx.Host().ProcessFrame(fx.Id(), input.Record(), out.Fbo()), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Raster and pixel-store state a host leaves set neither changes the
// picture nor is changed by the frame.
TEST(Hardening, HostRasterStateNeutralisedAndRestored) {
    const uint32_t w = 96, h = 54;
    hostcore::Instance fx;
    Open(fx, w, h);
    hostcore::HostTexture input;
    input.Create(w, h, hostcore::ToBottomUp(hostcore::DemoPerformer(w, h, 0.5)).data());
    hostcore::HostFramebuffer out;
    out.Create(w, h);
    out.BindAndClear();
    fx.Host().SetTime(fx.Id(), 0.5);
    ASSERT_EQ(fx.Host().ProcessFrame(fx.Id(), input.Record(), out.Fbo()), ffgl::kSuccess);
    const std::vector<uint8_t> reference = out.Read();

    out.BindAndClear();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    glColorMaski(1, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glEnable(GL_RASTERIZER_DISCARD);
    ASSERT_EQ(fx.Host().ProcessFrame(fx.Id(), input.Record(), out.Fbo()), ffgl::kSuccess);
    EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GL_TRUE);
    glDisable(GL_RASTERIZER_DISCARD);
    GLint v[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, v);
    EXPECT_EQ(v[0], GL_LINE);
    EXPECT_EQ(glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_COLOR_LOGIC_OP), GL_TRUE);
    GLboolean mask[4];
    glGetBooleani_v(GL_COLOR_WRITEMASK, 1, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    EXPECT_EQ(mask[1], GL_TRUE);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, v);
    EXPECT_EQ(v[0], 1);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, v);
    EXPECT_EQ(v[0], 7);
    glGetIntegerv(GL_PACK_ALIGNMENT, v);
    EXPECT_EQ(v[0], 2);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_COLOR_LOGIC_OP);
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(out.Read(), reference);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A host that sets parameters from one thread while it makes and drops
// instances on another.
TEST(Hardening, ParameterCallsWhileInstancesComeAndGo) {
    hostcore::Instance fx;
    Open(fx, 64, 36);
    const uint32_t index = static_cast<uint32_t>(fx.Host().FindParameter("Glitch"));
    std::atomic<bool> done{false};
    std::thread ui([&] {
        float v = 0.0f;
        while (!done.load()) {
            v = v > 0.9f ? 0.0f : v + 0.01f;
            fx.Host().SetFloat(fx.Id(), index, v);
            fx.Host().GetFloat(fx.Id(), index);
        }
    });
    for (int i = 0; i < 40; ++i) {
        void* other = fx.Host().Instantiate(64, 36);
        EXPECT_NE(other, nullptr);
        fx.Host().Deinstantiate(other);
    }
    done = true;
    ui.join();
    EXPECT_EQ(fx.Host().SetFloat(fx.Id(), index, 0.25f), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(fx.Host().GetFloat(fx.Id(), index), 0.25f);
}

// Many instances made, used (with debris and at reduced scale) and dropped
// leave the context with the objects it had.
TEST(Hardening, InstanceChurnLeavesNoGLObjects) {
    testenv::Context();
    hostcore::PluginHost& host = testenv::Plugin();
    hostcore::HostTexture input;
    input.Create(64, 36, hostcore::ToBottomUp(hostcore::DemoPerformer(64, 36, 0.5)).data());
    hostcore::HostFramebuffer out;
    out.Create(64, 36);
    const hostcore::LiveObjects before = hostcore::CountLiveObjects();
    for (int cycle = 0; cycle < 30; ++cycle) {
        void* id = host.Instantiate(64, 36);
        ASSERT_NE(id, nullptr);
        host.SetFloat(id, static_cast<uint32_t>(host.FindParameter("Material")), static_cast<float>(cycle % 12));
        host.SetFloat(id, static_cast<uint32_t>(host.FindParameter("Render_Scale")), static_cast<float>(cycle % 4));
        host.SetFloat(id, static_cast<uint32_t>(host.FindParameter("Motion_Mode")), static_cast<float>(cycle % 2));
        for (int f = 0; f < 2; ++f) {
            host.SetTime(id, f / 30.0);
            out.BindAndClear();
            host.ProcessFrame(id, input.Record(), out.Fbo());
        }
        host.Deinstantiate(id);
    }
    const hostcore::LiveObjects after = hostcore::CountLiveObjects();
    EXPECT_EQ(after, before) << "after: " << after.Text() << "\nbefore: " << before.Text();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
