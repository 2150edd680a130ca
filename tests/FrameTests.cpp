// Whole frames through plugMain, as a host draws them: routes, target
// sizes, the pool, warm-up and reveal, the beat clock, the memory passes
// of a test effect, scratch targets shared by instances, refused records
// and the host's GL state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Image.h"
#include "support/GLTestEnv.h"
#include "support/TestInstance.h"
#include "support/PluginFixture.h"

using hostcore::Image;
using testenv::Instance;

namespace {

// Textures alive in the current context of this size (and format, if given).
int CountTextures(int width, int height, GLint format = 0) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    int n = 0;
    for (GLuint name = 1; name < 4096; ++name) {
        if (glIsTexture(name) != GL_TRUE) continue;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0, f = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &f);
        if (w == width && h == height && (format == 0 || f == format)) ++n;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return n;
}

Image Solid(int w, int h, float r, float g, float b) {
    return hostcore::Solid(w, h, static_cast<uint8_t>(std::lround(r * 255)), static_cast<uint8_t>(std::lround(g * 255)),
                           static_cast<uint8_t>(std::lround(b * 255)), 255);
}

double MeanAlpha(const Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += img.At(x, y)[3];
    return sum / ((x1 - x0) * (y1 - y0) * 255.0);
}

}  // namespace

TEST(Frame, DefaultFullHDFrameDrawsStraightAndLeavesTheHostAsItWas) {
    Instance rig(KYR_PLUGIN_PATH, 1920, 1080, 1920, 1080);
    const Image performer = hostcore::DemoPerformer(1920, 1080, 0.5);

    // A host with its own state: program, vertex array, textures on two
    // units, active unit 3, blending on, a viewport of its own choosing.
    GLuint hostTex[2];
    glGenTextures(2, hostTex);
    GLuint hostVao = 0;
    glGenVertexArrays(1, &hostVao);
    GLuint hostProgram = glCreateProgram();
    rig.input.Create(1920, 1080, nullptr);
    rig.input.Upload(hostcore::ToBottomUp(performer).data());
    rig.output.BindAndClear();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hostTex[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, hostTex[1]);
    glBindVertexArray(hostVao);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    // Scissor boxes and a second viewport of the host's own (the passes
    // drawn by regions set sixteen of each).
    glScissor(10, 20, 30, 40);
    glScissorIndexed(5, 1, 2, 3, 4);
    glViewportIndexedf(7, 8.0f, 9.0f, 100.0f, 50.0f);
    GLuint unpack = 0;  // a pixel-unpack buffer would feed every texture allocation
    glGenBuffers(1, &unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    GLint readBefore = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBefore);

    ASSERT_EQ(rig.host.ProcessFrame(rig.instance, rig.input.Record(), rig.output.Fbo()), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint v[4], i = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &i);
    EXPECT_EQ(static_cast<GLuint>(i), rig.output.Fbo());
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &i);
    EXPECT_EQ(i, readBefore);
    glGetIntegerv(GL_CURRENT_PROGRAM, &i);
    EXPECT_EQ(i, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &i);
    EXPECT_EQ(static_cast<GLuint>(i), hostVao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &i);
    EXPECT_EQ(i, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &i);
    EXPECT_EQ(static_cast<GLuint>(i), hostTex[1]);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &i);
    EXPECT_EQ(static_cast<GLuint>(i), hostTex[0]);
    for (int unit : {1, 2, 5, 6, 15}) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &i);
        EXPECT_EQ(i, 0) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 1920);
    EXPECT_EQ(v[3], 1080);
    glGetIntegerv(GL_SCISSOR_BOX, v);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[3], 40);
    glGetIntegeri_v(GL_SCISSOR_BOX, 5, v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[3], 4);
    glGetIntegeri_v(GL_VIEWPORT, 7, v);
    EXPECT_EQ(v[0], 8);
    EXPECT_EQ(v[2], 100);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    glGetIntegerv(GL_BLEND_DST_RGB, &i);
    EXPECT_EQ(i, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_DEPTH_FUNC, &i);
    EXPECT_EQ(i, GL_LEQUAL);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &i);
    EXPECT_EQ(static_cast<GLuint>(i), unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &unpack);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[2], 0.3f);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostVao);
    glDeleteTextures(2, hostTex);
    glDeleteProgram(hostProgram);

    // Transparent outside the subject, gold columns on it, no scratch target.
    const Image out = rig.Output();
    EXPECT_EQ(MeanAlpha(out, 0, 0, 200, 200), 0.0);
    EXPECT_GT(MeanAlpha(out, 900, 380, 1020, 560), 0.3);  // torso
    EXPECT_EQ(CountTextures(960, 540), 0);
    // work, mask, motion, physics and spring pairs, and the inertia field
    EXPECT_EQ(CountTextures(480, 270, GL_RGBA16F), 11);
}

TEST(Frame, RenderScaleOptionsAndThePooledTarget) {
    const Image performer = hostcore::DemoPerformer(480, 270, 0.5);
    {
        Instance half(KYR_PLUGIN_PATH, 1920, 1080, 1920, 1080);
        half.Set("Render_Scale", 3.0f);  // "50%"
        ASSERT_EQ(half.Frame(performer, 0.0), ffgl::kSuccess);
        EXPECT_EQ(CountTextures(960, 540, GL_RGBA8), 1);
        const Image out = half.Output();
        EXPECT_EQ(MeanAlpha(out, 0, 0, 200, 200), 0.0);
        EXPECT_GT(MeanAlpha(out, 900, 380, 1020, 560), 0.3);  // the copy fills the whole viewport

        // A second instance at the same size shares the pooled target.
        Instance other(KYR_PLUGIN_PATH, 1920, 1080, 1920, 1080);
        other.Set("Render_Scale", 3.0f);
        ASSERT_EQ(other.Frame(performer, 0.0), ffgl::kSuccess);
        EXPECT_EQ(CountTextures(960, 540, GL_RGBA8), 1);

        // A value no option has, or NaN, acts as the automatic rule (full size here).
        other.Set("Render_Scale", std::numeric_limits<float>::quiet_NaN());
        other.Set("Material", std::numeric_limits<float>::infinity());
        other.Set("Mask_Source", std::numeric_limits<float>::quiet_NaN());
        ASSERT_EQ(other.Frame(performer, 0.1), ffgl::kSuccess);
        EXPECT_GT(MeanAlpha(other.Output(), 900, 380, 1020, 560), 0.3);
    }
    EXPECT_EQ(CountTextures(960, 540, GL_RGBA8), 0);  // released with the last holder

    // 8K-class output: "Auto" renders 3840 x 2160 and copies it up.
    Instance huge(KYR_PLUGIN_PATH, 7680, 4320, 7680, 4320);
    ASSERT_EQ(huge.Frame(performer, 0.0), ffgl::kSuccess);
    EXPECT_EQ(CountTextures(3840, 2160, GL_RGBA8), 1);
    EXPECT_EQ(CountTextures(480, 270, GL_RGBA8), 3);  // the host input and the stabiliser pair at its size
    const Image out = huge.Output();
    EXPECT_GT(MeanAlpha(out, 3600, 1520, 4080, 2240), 0.3);
}

// Instances in one context share the field passes' scratch targets (one
// terms target for two instances here), and each draws, frame by frame,
// exactly what it draws alone.
TEST(Frame, InstancesShareScratchTargetsAndDrawAsAlone) {
    constexpr int kFrames = 6;
    auto setUp = [](Instance& rig, bool moving) {
        if (!moving) return;
        rig.Set("Motion_Mode", 1.0f);
        rig.Set("Inertia", 2.0f);
    };
    std::vector<Image> alone[2];
    for (int k = 0; k < 2; ++k) {
        Instance rig(KYR_PLUGIN_PATH, 320, 180, 320, 180);
        setUp(rig, k == 1);
        for (int f = 0; f < kFrames; ++f) {
            const double t = 0.4 + f / 20.0;
            ASSERT_EQ(rig.Frame(hostcore::DemoPerformer(320, 180, t + k), t), ffgl::kSuccess);
            alone[k].push_back(rig.Output());
        }
    }
    Instance a(KYR_PLUGIN_PATH, 320, 180, 320, 180);
    Instance b(KYR_PLUGIN_PATH, 320, 180, 320, 180);
    setUp(b, true);
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        const double t = 0.4 + f / 20.0;
        ASSERT_EQ(a.Frame(hostcore::DemoPerformer(320, 180, t), t), ffgl::kSuccess);
        ASSERT_EQ(b.Frame(hostcore::DemoPerformer(320, 180, t + 1), t), ffgl::kSuccess);
        EXPECT_EQ(hostcore::Compare(a.Output(), alone[0][static_cast<size_t>(f)]).maxDifference, 0);
        EXPECT_EQ(hostcore::Compare(b.Output(), alone[1][static_cast<size_t>(f)]).maxDifference, 0);
    }
    EXPECT_EQ(CountTextures(488, 278, GL_RGBA32F), 1);
}

TEST(Frame, FieldSizeFollowsTheStoredViewport) {
    const Image performer = hostcore::DemoPerformer(160, 90, 0.5);
    Instance rig(KYR_PLUGIN_PATH, 1024, 768, 160, 90);
    const int cases[][3] = {{1024, 768, 360}, {720, 576, 384}, {1080, 1920, 853}, {7680, 100, 16}, {1280, 720, 270}};
    for (const auto& c : cases) {
        ASSERT_EQ(rig.host.Resize(rig.instance, static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1])), ffgl::kSuccess);
        ASSERT_EQ(rig.Frame(performer, 0.0), ffgl::kSuccess);
        EXPECT_EQ(CountTextures(480, c[2], GL_RGBA16F), 11) << c[0] << "x" << c[1];
    }
}

TEST(Frame, RefusesBrokenTextureRecordsAndStaysUsable) {
    Instance rig(KYR_PLUGIN_PATH, 1920, 64, 96, 54);
    const Image performer = hostcore::DemoPerformer(96, 54, 0.5);
    ASSERT_EQ(rig.Frame(performer, 0.0), ffgl::kSuccess);
    const FFGLTextureStruct good = rig.input.Record();
    const FFGLTextureStruct broken[] = {
        {0, good.Height, good.HardwareWidth, good.HardwareHeight, good.Handle},
        {good.Width, 0, good.HardwareWidth, good.HardwareHeight, good.Handle},
        {good.Width, good.Height, 0, 0, good.Handle},
        {good.Width, good.Height, good.Width - 1, good.Height, good.Handle},
        {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 0},
    };
    for (const FFGLTextureStruct& t : broken) {
        EXPECT_EQ(rig.host.ProcessFrame(rig.instance, t, rig.output.Fbo()), ffgl::kFail);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Non-finite values never reach the fields: the subject still shows.
    rig.Set("Edge_Smooth", std::numeric_limits<float>::quiet_NaN());
    rig.Set("Inertia", std::numeric_limits<float>::infinity());
    rig.Set("Motion_Decay", -std::numeric_limits<float>::infinity());
    rig.Set("Columns", std::numeric_limits<float>::quiet_NaN());
    rig.Set("Mask_Source", std::numeric_limits<float>::infinity());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.Frame(performer, 0.1 * (i + 1)), ffgl::kSuccess);
    // The program that drew was sent the defaults; none was sent a non-finite
    // value (the variants built ahead of need and not drawn with hold zeros).
    bool sentDefaults = false;
    for (const GLuint p : testenv::ProgramsWithUniform("Columns")) {
        const float columns = testenv::UniformFloat(p, "Columns"), source = testenv::UniformFloat(p, "Mask_Source");
        EXPECT_TRUE(std::isfinite(columns) && std::isfinite(source)) << p;
        sentDefaults = sentDefaults || (columns == 160.0f && source == 0.0f);
    }
    EXPECT_TRUE(sentDefaults);
    EXPECT_TRUE(std::isnan(rig.host.GetFloat(rig.instance, 0)));        // what the host set is kept
    rig.Set("Columns", 160.0f);
    rig.Set("Mask_Source", 0.0f);
    rig.Set("Edge_Smooth", 0.8f);
    rig.Set("Inertia", 1.0f);
    ASSERT_EQ(rig.Frame(performer, 0.5), ffgl::kSuccess);
    EXPECT_GT(MeanAlpha(rig.Output(), 40, 20, 56, 30), 0.2);
}

// With the motion reveal on, a still picture shows unchanged; what moves
// shows the effect. Switching the reveal back on starts its warm-up again.
TEST(Frame, MotionRevealShowsTheInputWhereNothingMoves) {
    Instance rig(KYR_PLUGIN_PATH, 1920, 64, 96, 54);
    rig.Set("Motion_Mode", 1.0f);
    rig.Set("Motion", 1.0f);
    Image still = Solid(96, 54, 0.2f, 0.4f, 0.6f);
    double t = 0.0;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(rig.Frame(still, t += 1.0 / 30), ffgl::kSuccess);
    const hostcore::ImageDifference same = hostcore::Compare(rig.Output(), still);
    EXPECT_LE(same.maxDifference, 2) << "a still input passes through";

    rig.Set("Motion_Mode", 0.0f);
    ASSERT_EQ(rig.Frame(still, t += 1.0 / 30), ffgl::kSuccess);
    EXPECT_GT(hostcore::Compare(rig.Output(), still).maxDifference, 40) << "without the reveal the effect shows";

    rig.Set("Motion_Mode", 1.0f);
    Image moved = still;
    for (int y = 10; y < 40; ++y)
        for (int x = 30; x < 60; ++x) {
            uint8_t* p = moved.At(x, y);
            p[0] = p[1] = p[2] = 250;
        }
    // Cold for two frames after switching on: nothing counts as motion yet.
    ASSERT_EQ(rig.Frame(moved, t += 1.0 / 30), ffgl::kSuccess);
    EXPECT_LE(hostcore::Compare(rig.Output(), moved).maxDifference, 2);
    ASSERT_EQ(rig.Frame(still, t += 1.0 / 30), ffgl::kSuccess);
    ASSERT_EQ(rig.Frame(moved, t += 1.0 / 30), ffgl::kSuccess);
    const Image out = rig.Output();
    int differing = 0;
    for (int y = 12; y < 38; ++y)
        for (int x = 32; x < 58; ++x) differing += std::abs(out.At(x, y)[0] - moved.At(x, y)[0]) > 30 ? 1 : 0;
    EXPECT_GT(differing, 100) << "the moving block shows the effect";
    EXPECT_LE(std::abs(out.At(5, 50)[2] - moved.At(5, 50)[2]), 2) << "the still corner passes through";
}

// Every pass of a frame, the pre and state passes as the effect pass, sees
// the clock of that frame: across a bar wrap none of them steps back.
TEST(Frame, BeatClockCountsBars) {
    Instance rig(TEST_EFFECT_MEMORY_PATH, 1920, 64, 64, 36);
    // The newest program with the beat clock that reads (or not) past
    // frames and the state: the main, state and pre programs.
    auto newest = [](bool echoes, bool state) {
        GLuint found = 0;
        for (GLuint p : testenv::LivePrograms())
            if (glGetUniformLocation(p, "beatClock") >= 0 && (glGetUniformLocation(p, "echoTex0") >= 0) == echoes &&
                (glGetUniformLocation(p, "stateTex") >= 0) == state)
                found = std::max(found, p);
        return found;
    };
    const GLuint programs[] = {newest(true, true), newest(false, true), newest(false, false)};
    for (GLuint p : programs) ASSERT_NE(p, 0u);
    const Image in = Solid(64, 36, 0.5f, 0.5f, 0.5f);
    struct Step {
        float phase, beatClock;
    } steps[] = {{0.9f, 0.9f}, {0.1f, 1.1f}, {0.9f, 1.9f}, {0.5f, 1.5f}, {0.6f, 1.6f}, {0.05f, 2.05f}};
    double t = 0.0;
    for (const Step& s : steps) {
        rig.host.SetBeat(rig.instance, 120.0f, s.phase);
        ASSERT_EQ(rig.Frame(in, t += 0.05), ffgl::kSuccess);
        for (GLuint p : programs) EXPECT_NEAR(testenv::UniformFloat(p, "beatClock"), s.beatClock, 1e-5f) << s.phase;
    }
}

// The memory passes, seen through the test effect: left half shows past
// frames 0, 1, 2 in red, green and blue; the right half the pre-pass,
// the state and past frame 3.
TEST(Frame, HistoryPreAndStatePassesOfATestEffect) {
    Instance rig(TEST_EFFECT_MEMORY_PATH, 1920, 64, 64, 36);
    const GLuint main = testenv::ProgramWithUniform("echoTex0");
    ASSERT_NE(main, 0u);
    auto left = [&](int channel) { return rig.Output().At(10, 18)[channel] / 255.0f; };
    auto right = [&](int channel) { return rig.Output().At(50, 18)[channel] / 255.0f; };

    // A fresh start fills every past frame with the current one; three
    // state iterations from transparent black reach 7/8 of the input.
    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.2f, 0.3f, 0.4f), 1.0), ffgl::kSuccess);
    EXPECT_NEAR(left(0), 0.2f, 0.01f);
    EXPECT_NEAR(left(1), 0.2f, 0.01f);
    EXPECT_NEAR(left(2), 0.2f, 0.01f);
    EXPECT_NEAR(right(0), 0.3f, 0.01f);          // pre-pass: the input's green
    EXPECT_NEAR(right(1), 0.875f * 0.4f, 0.01f);  // state
    EXPECT_EQ(testenv::UniformInt(main, "echoCount"), 3);
    EXPECT_NEAR(testenv::UniformFloat(main, "stateDt"), 1.0f / 60.0f, 1e-6f);

    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.5f, 0.3f, 0.4f), 1.1), ffgl::kSuccess);
    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.8f, 0.3f, 0.4f), 1.2), ffgl::kSuccess);
    EXPECT_NEAR(left(0), 0.8f, 0.01f);  // newest first
    EXPECT_NEAR(left(1), 0.5f, 0.01f);
    EXPECT_NEAR(left(2), 0.2f, 0.01f);
    EXPECT_NEAR(right(2), 0.2f, 0.01f);  // fewer than four: the oldest repeats
    EXPECT_NEAR(testenv::UniformFloat(main, "stateDt"), 1.0f / 15.0f, 1e-6f);  // 0.1 s, limited
    float age[4];
    glGetUniformfv(main, glGetUniformLocation(main, "echoAge"), age);
    EXPECT_NEAR(age[0], 0.0f, 1e-4f);
    EXPECT_NEAR(age[1], 0.1f, 1e-4f);
    EXPECT_NEAR(age[2], 0.2f, 1e-4f);
    EXPECT_NEAR(age[3], 0.2f, 1e-4f);

    // Within the 0.02 s delay (the effect's Delay is 0): no new capture.
    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.1f, 0.3f, 0.4f), 1.21), ffgl::kSuccess);
    EXPECT_NEAR(left(0), 0.8f, 0.01f);
    EXPECT_NEAR(testenv::UniformFloat(main, "stateDt"), 0.01f, 1e-4f);

    // After a gap of two seconds everything starts again from this frame.
    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.6f, 0.3f, 0.7f), 3.3), ffgl::kSuccess);
    EXPECT_NEAR(left(0), 0.6f, 0.01f);
    EXPECT_NEAR(left(1), 0.6f, 0.01f);
    EXPECT_NEAR(left(2), 0.6f, 0.01f);
    EXPECT_NEAR(right(1), 0.875f * 0.7f, 0.01f);  // state cleared: same as a fresh start
    EXPECT_NEAR(testenv::UniformFloat(main, "stateDt"), 1.0f / 60.0f, 1e-6f);

    // A gap of 1.2 s starts the state again (over 1 s) but not the past
    // frames (up to 1.5 s): one new capture, the older frames kept.
    ASSERT_EQ(rig.Frame(Solid(64, 36, 0.9f, 0.3f, 0.2f), 4.5), ffgl::kSuccess);
    EXPECT_NEAR(left(0), 0.9f, 0.01f);
    EXPECT_NEAR(left(1), 0.6f, 0.01f);
    EXPECT_NEAR(right(1), 0.875f * 0.2f, 0.01f);
    EXPECT_NEAR(testenv::UniformFloat(main, "stateDt"), 1.0f / 60.0f, 1e-6f);
}

// A picture in the lower left of a larger allocation whose margin is loud
// red: the stabilised input is the picture alone, and nothing of the
// margin reaches the output (Mix 0 passes the picture through).
TEST(Frame, PictureSmallerThanItsTexture) {
    Instance rig(KYR_PLUGIN_PATH, 1920, 64, 96, 54);
    rig.Set("Mix", 0.0f);
    const Image picture = Solid(96, 54, 0.1f, 0.6f, 0.3f);
    rig.input.Create(96, 54, hostcore::ToBottomUp(picture).data(), 128, 128);
    for (int i = 0; i < 3; ++i) {
        rig.output.BindAndClear();
        rig.host.SetTime(rig.instance, 0.1 * i);
        ASSERT_EQ(rig.host.ProcessFrame(rig.instance, rig.input.Record(), rig.output.Fbo()), ffgl::kSuccess);
    }
    EXPECT_EQ(CountTextures(128, 128, GL_RGBA8), 1);  // the host's texture
    EXPECT_EQ(CountTextures(96, 54, GL_RGBA8), 3);    // the stabiliser pair and the host's output
    EXPECT_LE(hostcore::Compare(rig.Output(), picture).maxDifference, 2);
}

// Mix 0 is the input at each pixel's own coordinate, guarded, however far
// the inertia moves the effect: Inertia 2 on an opaque clip (the performer
// on black, keyed by its luma, so that the body's moves drive the inertia).
TEST(Frame, MixZeroIsTheInputWhateverTheInertiaDoes) {
    for (const float mix : {0.0f, 1.0f}) {
        SCOPED_TRACE(mix == 0.0f ? "Mix 0" : "Mix 1");
        Instance rig(KYR_PLUGIN_PATH, 320, 180, 320, 180);
        rig.Set("Mix", mix);
        rig.Set("Inertia", 2.0f);
        rig.Set("Mask_Source", 1.0f);
        int moved = 0;
        for (int k = 0; k < 24; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k + 1));
            const double t = 0.5 + k / 10.0;  // fast moves, for a long displacement
            Image clip = hostcore::DemoPerformer(320, 180, t);
            for (size_t i = 3; i < clip.rgba.size(); i += 4) clip.rgba[i] = 255;
            ASSERT_EQ(rig.Frame(clip, t), ffgl::kSuccess);
            const int difference = hostcore::Compare(rig.Output(), clip).maxDifference;
            if (mix == 0.0f) {
                EXPECT_LE(difference, 1);
            }
            moved += difference > 1;
        }
        // At Mix 1 the effect draws (the case is not empty).
        if (mix == 1.0f) {
            EXPECT_GT(moved, 20);
        }
    }
}

// Stored viewports a host should not send still give defined frames.
TEST(Frame, ZeroAndHugeStoredViewports) {
    const Image performer = hostcore::DemoPerformer(64, 36, 0.5);
    for (auto [w, h, field] : {std::tuple{0u, 0u, 480}, std::tuple{4000000000u, 1u, 16}, std::tuple{1u, 0u, 480}}) {
        Instance rig(KYR_PLUGIN_PATH, w, h, 64, 36);
        ASSERT_NE(rig.instance, nullptr);
        EXPECT_EQ(rig.Frame(performer, 0.0), ffgl::kSuccess) << w << "x" << h;
        EXPECT_EQ(CountTextures(480, field, GL_RGBA16F), 11) << w << "x" << h;
    }
}
