// Debris through plugMain, as a host sees it: with debris off the frame is
// exactly that of the other routes; every material throws pieces off the
// moving demo performer within a second, with valid premultiplied output
// and the host's GL state left as it was; and the pieces' state survives
// a change of output size.
#include <gtest/gtest.h>

#include <string>

#include "hostcore/DemoPerformer.h"
#include "support/TestInstance.h"

using hostcore::Image;
using testenv::Instance;

namespace {

constexpr int kW = 160;
constexpr int kH = 90;
constexpr double kFps = 12.0;
constexpr int kFrames = 16;  // 1.3 seconds


std::vector<Image> Render(Instance& rig, int frames, int w = kW, int h = kH) {
    std::vector<Image> out;
    for (int f = 0; f < frames; ++f) {
        const double t = f / kFps;
        EXPECT_EQ(rig.Frame(hostcore::DemoPerformer(w, h, t), t), ffgl::kSuccess);
        out.push_back(rig.Output());
    }
    return out;
}

// Pixels outside the subject (transparent in `reference`) that show something.
int PiecesOutside(const Image& frame, const Image& reference) {
    int n = 0;
    for (size_t i = 3; i < frame.rgba.size(); i += 4)
        if (reference.rgba[i] == 0 && frame.rgba[i] > 16) ++n;
    return n;
}

// Pixels that are not valid premultiplied colour (a channel above alpha).
int InvalidPixels(const Image& img) {
    int bad = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        if (img.rgba[i] > img.rgba[i + 3] || img.rgba[i + 1] > img.rgba[i + 3] || img.rgba[i + 2] > img.rgba[i + 3])
            ++bad;
    return bad;
}

}  // namespace

TEST(DebrisFrames, OffIsExactlyTheOtherRoutes) {
    struct Case {
        const char* material;
        float debris;
        const char* scale;
    };
    const std::string sparks = testenv::MaterialLabels()[static_cast<size_t>(debris::DebrisMaterialId::Sparks)];
    for (const Case c : {Case{"None", 1.0f, "Full"}, Case{sparks.c_str(), 0.001f, "Full"},
                         Case{sparks.c_str(), 0.0f, "50%"}, Case{"None", 0.8f, "50%"}}) {
        SCOPED_TRACE(std::string(c.material) + " " + c.scale);
        Instance plain(KYR_PLUGIN_PATH, kW, kH, kW, kH);
        Instance off(KYR_PLUGIN_PATH, kW, kH, kW, kH);
        for (Instance* r : {&plain, &off}) r->Set("Render_Scale", testenv::OptionValue(r->host, "Render_Scale", c.scale));
        off.Set("Material", testenv::OptionValue(off.host, "Material", c.material));
        off.Set("Debris", c.debris);
        const std::vector<Image> a = Render(plain, 4);
        const std::vector<Image> b = Render(off, 4);
        for (size_t f = 0; f < a.size(); ++f) EXPECT_EQ(hostcore::Compare(a[f], b[f]).maxDifference, 0) << f;
    }
}

TEST(DebrisFrames, EveryMaterialThrowsPiecesOutsideTheSubjectWithinASecond) {
    Instance plain(KYR_PLUGIN_PATH, kW, kH, kW, kH);
    const std::vector<Image> reference = Render(plain, kFrames);
    for (const std::string& material : testenv::MaterialLabels()) {
        SCOPED_TRACE(material);
        Instance rig(KYR_PLUGIN_PATH, kW, kH, kW, kH);
        rig.Set("Material", testenv::OptionValue(rig.host, "Material", material.c_str()));
        rig.Set("Debris", 0.8f);
        const std::vector<Image> frames = Render(rig, kFrames);
        // No piece lives in the first frame: the debris render is the effect.
        EXPECT_LE(hostcore::Compare(frames[0], reference[0]).maxDifference, 1);
        int firstOutside = -1;
        for (size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(InvalidPixels(frames[f]), 0) << "frame " << f;
            if (firstOutside < 0 && PiecesOutside(frames[f], reference[f]) > 0) firstOutside = static_cast<int>(f);
        }
        EXPECT_GE(firstOutside, 1);
        EXPECT_LE(firstOutside, static_cast<int>(kFps)) << "pieces outside the subject first in frame " << firstOutside;
    }
}

TEST(DebrisFrames, HostStateStaysAndPiecesSurviveAResize) {
    Instance rig(KYR_PLUGIN_PATH, kW, kH, kW, kH);
    rig.Set("Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::Solid));
    rig.Set("Debris", 1.0f);
    Render(rig, 8);

    // A host with blending on, its own vertex array and unit 3 active.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    rig.output.BindAndClear();
    glBindVertexArray(vao);
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_BLEND);
    glViewport(0, 0, kW, kH);
    ASSERT_EQ(rig.host.ProcessFrame(rig.instance, rig.input.Record(), rig.output.Fbo()), ffgl::kSuccess);
    GLint i = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &i);
    EXPECT_EQ(static_cast<GLuint>(i), vao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &i);
    EXPECT_EQ(i, GL_TEXTURE3);
    glGetIntegerv(GL_CURRENT_PROGRAM, &i);
    EXPECT_EQ(i, 0);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &i);
    EXPECT_EQ(static_cast<GLuint>(i), rig.output.Fbo());
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], kW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);

    // A larger output: only the effect target is made anew; the pieces in
    // flight go on, so the new size shows them at once.
    Instance plain(KYR_PLUGIN_PATH, kW, kH, 2 * kW, 2 * kH);
    rig.output.Create(2 * kW, 2 * kH);
    const Image performer = hostcore::DemoPerformer(2 * kW, 2 * kH, 9 / kFps);
    ASSERT_EQ(rig.Frame(performer, 9 / kFps), ffgl::kSuccess);
    ASSERT_EQ(plain.Frame(performer, 9 / kFps), ffgl::kSuccess);
    EXPECT_GT(hostcore::Compare(rig.Output(), plain.Output()).maxDifference, 8);
    EXPECT_EQ(InvalidPixels(rig.Output()), 0);
}
