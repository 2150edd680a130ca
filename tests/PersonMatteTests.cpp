// The person matte in the frame: what its pass leaves for the stabiliser
// when the network draws, while it builds, and when it fails; and the
// network on pictures with nothing in them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/FrameHistory.h"
#include "framework/MattePass.h"
#include "gl/ScreenQuad.h"
#include "net/GpuNetwork.h"
#include "support/GLTestEnv.h"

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
        return record.analysis.matte;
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
    FrameHistory history;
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
