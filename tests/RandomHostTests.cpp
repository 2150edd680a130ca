// A seeded random host: frames with random parameter values (in and out of
// range, NaN, infinities, 1e30), host times (NaN, negative, backwards),
// input records (missing, empty, larger than their texture), pictures in
// padded textures whose margin is opaque, target formats and sizes (some
// from 1920x1080 on, where the tile paths draw). After every frame: no GL error, the host's GL state as it was,
// and every pixel of a successful frame valid premultiplied.
//
// KYR_RANDOM_FRAMES sets the number of frames (default 200), KYR_RANDOM_SEED
// the seed (default: a new one, printed); a failure prints both to replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hostcore/DemoPerformer.h"
#include "gl/GLStateSnapshot.h"
#include "hostcore/HostGL.h"
#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace {

// Unset and empty variables give the fallback. Text that does not start with a number parses as 0,
// and "12abc" as 12.
unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

}  // namespace

TEST(RandomHost, FramesStayValidWhateverTheHostSends) {
    testenv::Context();
    hostcore::PluginHost& host = testenv::Plugin();
    const unsigned seed = EnvNumber("KYR_RANDOM_SEED", std::random_device{}());
    const unsigned frames = EnvNumber("KYR_RANDOM_FRAMES", 200);
    std::printf("random host: seed %u, %u frames (KYR_RANDOM_SEED=%u replays it)\n", seed, frames, seed);
    std::mt19937 rng(seed);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    const uint32_t count = host.NumParameters();
    std::vector<hostcore::ParameterInfo> params = host.Parameters();
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -1.0f, 2.0f, 500.0f};
    const GLenum formats[] = {GL_RGBA8, GL_RGBA16F, GL_RGBA32F};
    struct Size {
        uint32_t w, h;
    };
    const Size sizes[] = {{1, 1},    {7, 3},   {64, 36}, {96, 54},      {160, 90},
                          {200, 8},  {8, 120}, {33, 33}, {1920, 1080}, {2100, 1000}};
    const int sizeCount = static_cast<int>(std::size(sizes));

    // The host's own state, which no frame may change.
    GLuint hostVao = 0, hostTex = 0;
    glGenVertexArrays(1, &hostVao);
    glGenTextures(1, &hostTex);

    void* id = host.Instantiate(96, 54);
    ASSERT_NE(id, nullptr);
    std::vector<std::vector<uint8_t>> performers;
    double time = 0.0;
    unsigned succeeded = 0;
    for (unsigned frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " frame " + std::to_string(frame));
        // Parameters: a few change each frame.
        for (int k = pick(4); k >= 0; --k) {
            const uint32_t i = static_cast<uint32_t>(pick(static_cast<int>(count)));
            const RangeStruct r = params[i].range;
            const float v = pick(3) == 0 ? specials[pick(8)] : uniform(r.min, r.max);
            host.SetFloat(id, i, v);
        }
        // Time: mostly forwards, sometimes broken.
        const int how = pick(20);
        time = how == 0 ? std::numeric_limits<double>::quiet_NaN() : how == 1 ? -3.0 : how == 2 ? time - 1.0
                                                                                     : (std::isfinite(time) ? time : 0.0) + 1.0 / 30.0;
        host.SetTime(id, time);
        if (pick(25) == 0) {
            const Size s = sizes[pick(sizeCount)];
            host.Resize(id, s.w, s.h);
        }

        const Size out = sizes[pick(sizeCount)];
        const GLenum format = formats[pick(3)];
        GLuint target = 0, fbo = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(out.w),
                     static_cast<GLsizei>(out.h), 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glViewport(0, 0, static_cast<GLsizei>(out.w), static_cast<GLsizei>(out.h));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        hostcore::HostTexture input;
        const uint32_t iw = out.w, ih = out.h;
        // A third of the pictures in a larger texture, its margin opaque.
        const bool pad = pick(3) == 0;
        input.Create(iw, ih,
                     hostcore::ToBottomUp(hostcore::DemoPerformer(static_cast<int>(iw), static_cast<int>(ih),
                                                                  0.5 + frame / 30.0))
                         .data(),
                     pad ? iw + 1 + static_cast<uint32_t>(pick(64)) : 0u, pad ? ih + static_cast<uint32_t>(pick(40)) : 0u);
        FFGLTextureStruct record = input.Record();
        const int broken = pick(12);
        if (broken == 0) record.Width = 0;
        if (broken == 1) record.HardwareWidth = record.Width / 2;
        if (broken == 2) record.Handle = 0;

        glBindVertexArray(hostVao);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, hostTex);
        const gl::GLStateSnapshot before = gl::GLStateSnapshot::Capture();
        // 3: no input for an effect; 4: no frame record at all.
        const uint32_t result = broken == 4 ? host.CallPtr(ffgl::kProcessOpenGL, nullptr, id)
                                            : host.ProcessFrame(id, &record, broken == 3 ? 0u : 1u, fbo);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(before.Differences(gl::GLStateSnapshot::Capture()), "");
        if (broken <= 4) {
            EXPECT_EQ(result, ffgl::kFail);
        } else {
            ASSERT_EQ(result, ffgl::kSuccess);
            ++succeeded;
            std::vector<float> px(static_cast<size_t>(out.w * out.h * 4));
            glReadPixels(0, 0, static_cast<GLsizei>(out.w), static_cast<GLsizei>(out.h), GL_RGBA, GL_FLOAT, px.data());
            const float tolerance = format == GL_RGBA16F ? 1e-3f : 1e-6f;
            for (size_t p = 0; p < px.size(); p += 4) {
                const float a = px[p + 3];
                bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f + tolerance;
                for (int c = 0; c < 3 && ok; ++c)
                    ok = std::isfinite(px[p + c]) && px[p + c] >= -tolerance && px[p + c] <= a + tolerance;
                ASSERT_TRUE(ok) << "pixel " << p / 4 << ": " << px[p] << " " << px[p + 1] << " " << px[p + 2] << " "
                                << a;
            }
        }
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &target);
    }
    host.Deinstantiate(id);
    glDeleteVertexArrays(1, &hostVao);
    glDeleteTextures(1, &hostTex);
    std::printf("random host: %u of %u frames drawn, all valid\n", succeeded, frames);
    EXPECT_GT(succeeded, frames / 2);
}

// Two unshared contexts, instances in each, and a host that misuses the
// plugin between legal calls: drops with no context or the other context
// current, frames in the wrong context or none, calls on freed instances
// and on pointers that were never instances. After every call the program
// cache of the checked build must hold in both contexts (every program it
// shares is live there), and a legal call must leave no GL error.
//
// KYR_RANDOM_CALLS sets the number of calls (default 600), KYR_RANDOM_SEED
// the seed.
namespace {

using CacheFaultsFunc = int(FFGL_CALL*)(char*, int);

// One context of the host: its own input picture and output target.
struct HostContext {
    // Not owned: the first context belongs to the test environment, the second to a local of the
    // test. It must be set before any method is called.
    hostcore::HeadlessGL* gl = nullptr;
    hostcore::HostTexture input;
    GLuint target = 0;
    GLuint fbo = 0;

    // The assertion only leaves this method. Callers carry on, and the test loop stops later
    // through HasFatalFailure.
    void MakeCurrent() { ASSERT_TRUE(gl->MakeCurrent()); }
    // Leaves this context current, with its texture and framebuffer unbound.
    void Make(uint32_t w, uint32_t h) {
        MakeCurrent();
        input.Create(w, h, hostcore::ToBottomUp(hostcore::DemoPerformer(static_cast<int>(w), static_cast<int>(h), 0.5))
                               .data());
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Names belong to a context that shares nothing with the other, where the same number may name
    // a different object. Deleting therefore needs this context current.
    void Free() {
        MakeCurrent();
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &target);
        input.Release();
    }
};

// An instance with the index into `contexts` of the context it was created in, the only one where
// its frames are legal.
struct Live {
    void* id;
    int context;
};

}  // namespace

TEST(RandomHost, TwoContextsAndMisuseKeepEveryInstancesProgramsLive) {
    testenv::Context();
    hostcore::PluginHost& host = testenv::Plugin(KYR_CHECKED_PLUGIN_PATH);
    const auto cacheFaults = reinterpret_cast<CacheFaultsFunc>(host.Symbol("KyrProgramCacheFaults"));
    ASSERT_NE(cacheFaults, nullptr);
    const unsigned seed = EnvNumber("KYR_RANDOM_SEED", std::random_device{}());
    const unsigned calls = EnvNumber("KYR_RANDOM_CALLS", 600);
    std::printf("random host, two contexts: seed %u, %u calls (KYR_RANDOM_SEED=%u replays it)\n", seed, calls, seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    std::string error;
    std::unique_ptr<hostcore::HeadlessGL> second = hostcore::HeadlessGL::Create(&error);
    ASSERT_TRUE(second) << error;
    constexpr uint32_t kWidth = 48, kHeight = 27;
    HostContext contexts[2];
    contexts[0].gl = &testenv::Context();
    contexts[1].gl = second.get();
    for (HostContext& c : contexts) c.Make(kWidth, kHeight);

    const uint32_t count = host.NumParameters();
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f,
                              1e30f};
    std::vector<Live> live;
    std::vector<void*> freed;
    int unknown = 0;  // an address that was never an instance
    double time = 0.0;
    unsigned frames = 0, misuses = 0;
    std::string last;

    // Makes `c` current, or none for -1.
    auto current = [&](int c) {
        if (c < 0)
            hostcore::HeadlessGL::ReleaseCurrent();
        else
            contexts[c].MakeCurrent();
    };
    auto checkCache = [&](unsigned call) {
        for (int c = 0; c < 2; ++c) {
            current(c);
            char text[1024] = {};
            ASSERT_EQ(cacheFaults(text, sizeof text), 0)
                << "context " << c << " after call " << call << " (" << last << "), seed " << seed << ":\n"
                << text;
        }
    };

    for (unsigned call = 0; call < calls; ++call) {
        const int what = pick(100);
        if (live.empty() || (what < 6 && live.size() < 4)) {
            const int c = pick(2);
            current(c);
            void* id = host.Instantiate(kWidth, kHeight);
            ASSERT_NE(id, nullptr) << "seed " << seed;
            live.push_back({id, c});
            // A new instance may take a freed one's address.
            freed.erase(std::remove(freed.begin(), freed.end(), id), freed.end());
            last = "instantiate in context " + std::to_string(c);
        } else if (what < 10) {
            const size_t k = static_cast<size_t>(pick(static_cast<int>(live.size())));
            const Live l = live[k];
            // Legal, or with the other context or none current.
            const int how = pick(3);
            const int c = how == 0 ? l.context : how == 1 ? 1 - l.context : -1;
            current(c);
            EXPECT_EQ(host.Deinstantiate(l.id), ffgl::kSuccess);
            if (how == 0) {
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "seed " << seed;
            }
            misuses += how != 0;
            live.erase(live.begin() + static_cast<long>(k));
            freed.push_back(l.id);
            last = std::string("drop with ") + (how == 0 ? "its context" : how == 1 ? "the other context" : "no context");
        } else if (what < 60) {
            const Live l = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
            const bool legal = pick(8) != 0;
            const int c = legal ? l.context : pick(2) == 0 ? 1 - l.context : -1;
            current(c);
            HostContext& h = contexts[legal ? l.context : 0];
            const uint32_t fbo = legal ? h.fbo : 0u;
            if (c >= 0) {
                while (glGetError() != GL_NO_ERROR) {
                }
                glBindFramebuffer(GL_FRAMEBUFFER, fbo);
                glViewport(0, 0, kWidth, kHeight);
            }
            const uint32_t result = host.ProcessFrame(l.id, h.input.Record(), fbo);
            if (c >= 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (legal) {
                ASSERT_EQ(result, ffgl::kSuccess) << "seed " << seed << " call " << call;
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "seed " << seed << " call " << call;
                ++frames;
            } else {
                EXPECT_EQ(result, ffgl::kFail) << "a frame outside the instance's context";
                ++misuses;
            }
            last = legal ? "frame" : "frame in the wrong context";
        } else if (what < 80) {
            const Live l = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
            const uint32_t i = static_cast<uint32_t>(pick(static_cast<int>(count)));
            host.SetFloat(l.id, i, pick(4) == 0 ? specials[pick(4)] : std::uniform_real_distribution<float>(0, 1)(rng));
            last = "set parameter " + std::to_string(i);
        } else if (what < 90) {
            time += pick(10) == 0 ? -1.0 : 1.0 / 30.0;
            host.SetTime(live[static_cast<size_t>(pick(static_cast<int>(live.size())))].id, time);
            last = "set time";
        } else {
            // A freed instance or a pointer that never was one; any context.
            void* id = !freed.empty() && pick(2) == 0 ? freed[static_cast<size_t>(pick(static_cast<int>(freed.size())))]
                                                      : static_cast<void*>(&unknown);
            current(pick(3) - 1);
            const uint32_t codes[] = {ffgl::kProcessOpenGL, ffgl::kDeinstantiateGL, ffgl::kSetParameter, ffgl::kResize};
            const uint32_t code = codes[pick(4)];
            FFGLTextureStruct record = contexts[0].input.Record();
            FFGLTextureStruct* records[1] = {&record};
            ProcessOpenGLStruct gl{1u, records, 0u};
            EXPECT_EQ(host.CallPtr(code, code == ffgl::kProcessOpenGL ? static_cast<const void*>(&gl) : nullptr, id),
                      ffgl::kFail);
            ++misuses;
            last = "call " + std::to_string(code) + " on a pointer that is no instance";
        }
        checkCache(call);
        if (HasFatalFailure()) return;
    }
    for (const Live& l : live) {
        current(l.context);
        host.Deinstantiate(l.id);
    }
    checkCache(calls);
    for (HostContext& c : contexts) c.Free();
    testenv::Context();
    std::printf("random host, two contexts: %u frames, %u misuses, cache held after every call\n", frames, misuses);
}
