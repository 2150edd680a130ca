// The person matte in the frame: what its pass leaves for the stabiliser
// when the network draws, while it builds, and when it fails; and the
// network on pictures with nothing in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/CarriedState.h"
#include "framework/MattePass.h"
#include "gl/ScreenQuad.h"
#include "net/GpuNetwork.h"
#include "support/GLTestEnv.h"
#include "support/TestInstance.h"
#include "hostcore/Image.h"

namespace {

// A picture of one colour (premultiplied RGBA) in a texture of its size.
GLuint Picture(int w, int h, float r, float g, float b, float a) {
    std::vector<float> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r * a, g * a, b * a, a});
    return testenv::MakeTexture(w, h, rgba, GL_RGBA8);
}

struct Rig {
    Rig() {
        testenv::Context();
        EXPECT_TRUE(quad.Initialise());
        pass.Declare(resources);
    }
    ~Rig() {
        resources.Release();
        quad.Release();
    }
    PersonMatte Run(GLuint texture, int w, int h) {
        FrameIn in;
        in.personMatte = true;
        in.inputTexture = texture;
        in.picture = {w, h};
        in.allocWidth = w;
        in.allocHeight = h;
        FrameRecord record;
        PassContext context{fast, quad, history};
        pass.Execute(in, record, context);
        return record.Read(record::kMatte);
    }
    // Frames until the programs are built (a driver that builds them in
    // the background leaves the first frames pending).
    PersonMatte RunUntilDone(GLuint texture, int w, int h) {
        PersonMatte m = Run(texture, w, h);
        for (int i = 0; i < 10000 && m.state == PersonMatte::State::Pending; ++i) m = Run(texture, w, h);
        return m;
    }
    FrameResources resources;
    PersonMattePass pass;
    gl::ScreenQuad quad;
    FastPaths fast;
    CarriedState history;
};

std::vector<float> ReadRed(GLuint texture, int w, int h) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<float> rgba(static_cast<size_t>(w * h * 4));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    std::vector<float> red;
    for (size_t i = 0; i < rgba.size(); i += 4) red.push_back(rgba[i]);
    return red;
}

}  // namespace

// Transparent, black, white and one-pixel pictures, in both models' shapes:
// a matte in 0..1 everywhere, never NaN, and a map that keeps the
// picture's reads inside the matte.
TEST(PersonMatte, PicturesWithNothingInThemGiveAValidMatte) {
    Rig rig;
    struct Case {
        int w, h;
        float r, g, b, a;
    } cases[] = {{1280, 720, 0, 0, 0, 0}, {1280, 720, 0, 0, 0, 1}, {1280, 720, 1, 1, 1, 1},
                 {640, 480, 1, 1, 1, 1},  {1, 1, 0.5f, 0.2f, 0.1f, 1}, {3, 4096, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        const GLuint texture = Picture(c.w, c.h, c.r, c.g, c.b, c.a);
        const PersonMatte m = rig.RunUntilDone(texture, c.w, c.h);
        ASSERT_EQ(m.state, PersonMatte::State::Drawn) << c.w << "x" << c.h;
        const bool landscape = c.w * 3 > c.h * 4;
        const int mw = 256, mh = landscape ? 144 : 256;
        GLint tw = 0, th = 0;
        glBindTexture(GL_TEXTURE_2D, m.texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(tw, mw);
        EXPECT_EQ(th, mh);
        for (float v : ReadRed(m.texture, tw, th)) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
        }
        // The picture's corners read inside the matte's texture.
        for (float u : {0.0f, 1.0f})
            for (float v : {0.0f, 1.0f}) {
                const float s = u * m.map[0] + m.map[2], t = v * m.map[1] + m.map[3];
                EXPECT_GE(s, -1e-6f);
                EXPECT_LE(s, 1.0f + 1e-6f);
                EXPECT_GE(t, -1e-6f);
                EXPECT_LE(t, 1.0f + 1e-6f);
            }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDeleteTextures(1, &texture);
    }
}

// A stage program that does not compile leaves the matte failed, which
// the stabiliser reads as no matte: the alpha stands in. One line says
// so, the first time only; nothing is left to GL.
TEST(PersonMatte, AProgramThatFailsLeavesTheAlphaWithOneLogLine) {
    net::testing::BreakPrograms(true);
    {
        Rig rig;
        const GLuint texture = Picture(640, 360, 0.5f, 0.5f, 0.5f, 1);
        ::testing::internal::CaptureStdout();
        PersonMatte m = rig.RunUntilDone(texture, 640, 360);
        for (int i = 0; i < 3; ++i) m = rig.Run(texture, 640, 360);
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.state, PersonMatte::State::Failed);
        EXPECT_EQ(m.texture, 0u);
        size_t lines = 0;
        for (size_t at = log.find("Person Matte is off"); at != std::string::npos;
             at = log.find("Person Matte is off", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDeleteTextures(1, &texture);
    }
    net::testing::BreakPrograms(false);
}

// Through plugMain, as a host: a frame of the animated film (its model
// picture, 256x144, scaled to 1280x720) with Mask_Source on "Person
// Matte" and every other parameter at its default. The model's own
// runtime's mask of the same picture says where the people are. The look
// draws columns, with gaps between them: a person pixel counts as covered
// when the output holds alpha within half a column's spacing on its row.
TEST(PersonMatte, TheLookFollowsThePersonInAnOpaqueClip) {
    const std::string dir = KYR_TEST_DATA_DIR "/matte/";
    hostcore::Image picture, mask;
    std::string error;
    ASSERT_TRUE(hostcore::ReadPng(dir + "megamind_01.png", &picture, &error)) << error;
    ASSERT_TRUE(hostcore::ReadPng(dir + "megamind_01.mask.png", &mask, &error)) << error;
    constexpr int W = 1280, H = 720, kNear = 24, kHalfColumn = 4;
    const hostcore::Image frame = hostcore::Resize(picture, W, H);
    testenv::Instance rig(KYR_PLUGIN_PATH, W, H, W, H);
    rig.Set("Mask_Source", testenv::OptionValue(rig.host, "Mask_Source", "Person Matte"));
    for (int i = 0; i < 30; ++i) rig.Frame(frame, i / 30.0);
    const hostcore::Image out = hostcore::FromBottomUp(W, H, rig.output.Read());

    // The person at the output's size (the mask is a fifth of it), and each
    // pixel's distance to it (chessboard, two passes).
    std::vector<int> distance(static_cast<size_t>(W * H));
    long person = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = mask.At(x * mask.width / W, y * mask.height / H)[0] >= 128;
            person += in;
            distance[static_cast<size_t>(y * W + x)] = in ? 0 : W + H;
        }
    auto relax = [&](int x, int y, int dx, int dy) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) return;
        int& d = distance[static_cast<size_t>(y * W + x)];
        d = std::min(d, distance[static_cast<size_t>(ny * W + nx)] + 1);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) relax(x, y, -1, 0), relax(x, y, 0, -1), relax(x, y, -1, -1), relax(x, y, 1, -1);
    for (int y = H - 1; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x) relax(x, y, 1, 0), relax(x, y, 0, 1), relax(x, y, 1, 1), relax(x, y, -1, 1);

    long covered = 0, near = 0, personCovered = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (out.At(x, y)[3] > 0) {
                ++covered;
                near += distance[static_cast<size_t>(y * W + x)] <= kNear;
            }
            if (distance[static_cast<size_t>(y * W + x)] != 0) continue;
            bool any = false;
            for (int dx = -kHalfColumn; dx <= kHalfColumn && !any; ++dx)
                any = x + dx >= 0 && x + dx < W && out.At(x + dx, y)[3] > 0;
            personCovered += any;
        }
    ASSERT_GT(person, W * H / 20) << "the reference holds a person";
    EXPECT_GE(static_cast<double>(personCovered) / static_cast<double>(person), 0.9);
    EXPECT_GE(static_cast<double>(near) / static_cast<double>(std::max(covered, 1L)), 0.9);
    std::printf("of the person covered %.3f; covered within %d px of the person %.3f\n",
                static_cast<double>(personCovered) / static_cast<double>(person), kNear,
                static_cast<double>(near) / static_cast<double>(std::max(covered, 1L)));
}
