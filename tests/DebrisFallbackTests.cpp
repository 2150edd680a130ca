// The debris route with other program texts: a debris program that does not
// compile switches debris off (the frame is exactly the frame without
// debris, and the compile is not tried again until the host initialises
// the plugin's GL anew); the plain render, every pixel over all 96 pieces,
// draws what the tiled render draws over a real clip of every material.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gl/Program.h"
#include "debris/DebrisSystem.h"
#include "debris/shaders/DebrisShaders.h"
#include "effects/KETA_Strataflux.h"
#include "framework/shaders/AnalysisShaders.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "hostcore/Image.h"
#include "support/GLTestEnv.h"

namespace {

constexpr uint32_t kW = 160;
constexpr int kGasFire = 7;  // the Material option of the cloud shape
constexpr uint32_t kH = 90;

class BrokenDebrisEffect : public KETA_Strataflux {
public:
    BrokenDebrisEffect() {
        debris::DebrisSources broken;
        broken.render = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedName; }\n";
        UseDebris(std::make_unique<debris::DebrisSystem>(debris::DebrisMaterialId::Light, broken));
    }
};

class PlainRenderEffect : public KETA_Strataflux {
public:
    PlainRenderEffect() {
        static const std::string text = gl::WithDefines(kDebrisRenderFS, "#define DEBRIS_EVERY_PIECE\n");
        debris::DebrisSources plain;
        plain.render = text.c_str();
        plain.cloudsAtHalfResolution = false;
        UseDebris(std::make_unique<debris::DebrisSystem>(debris::DebrisMaterialId::Light, plain));
    }
};

// Clouds shaded at full resolution, as every other shape: the picture the
// half-resolution clouds are held to.
class FullResolutionCloudsEffect : public KETA_Strataflux {
public:
    FullResolutionCloudsEffect() {
        debris::DebrisSources full;
        full.cloudsAtHalfResolution = false;
        UseDebris(std::make_unique<debris::DebrisSystem>(debris::DebrisMaterialId::Light, full));
    }
};

// One frame of the demo performer at `t` through `fx`, read back; the
// frame must succeed and leave no GL error.
hostcore::Image DrawFrame(CFFGLPlugin& fx, double t, uint32_t w, uint32_t h, hostcore::HostTexture& input,
                          hostcore::HostFramebuffer& output) {
    const hostcore::Image performer = hostcore::DemoPerformer(w, h, t);
    input.Create(w, h, hostcore::ToBottomUp(performer).data());
    EXPECT_EQ(hostcore::FrameInProcess(fx, input, output, t), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return hostcore::FromBottomUp(w, h, output.Read());
}

void Set(CFFGLPlugin& fx, const char* name, float value) {
    ASSERT_EQ(fx.SetFloatParameter(static_cast<uint32_t>(fx.FindParamIndex(name)), value), ffgl::kSuccess);
}

// Debris 0.8 of a material on the floor, then GL made; false when the instance refused.
bool StartDebris(CFFGLPlugin& fx, int material, const FFGLViewportStruct& viewport) {
    Set(fx, "Material", static_cast<float>(material));
    Set(fx, "Debris", 0.8f);
    Set(fx, "Ground", 1.0f);
    return fx.InitGL(&viewport) == ffgl::kSuccess;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(DebrisFallback, FailedCompileRendersWithoutDebrisUntilGLIsMadeAgain) {
    testenv::Context();
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    ASSERT_TRUE(output.Create(kW, kH));
    const FFGLViewportStruct viewport{0, 0, kW, kH};

    KETA_Strataflux plain;
    BrokenDebrisEffect broken;
    Set(broken, "Material", static_cast<float>(debris::MaterialOption(debris::DebrisMaterialId::Sparks)));
    Set(broken, "Debris", 0.8f);
    ASSERT_EQ(plain.InitGL(&viewport), ffgl::kSuccess);
    ASSERT_EQ(broken.InitGL(&viewport), ffgl::kSuccess);

    auto frame = [&](CFFGLPlugin& fx, double t) { return DrawFrame(fx, t, kW, kH, input, output); };

    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) {
        const double t = 0.5 + i / 12.0;
        const hostcore::Image a = frame(plain, t);
        const hostcore::Image b = frame(broken, t);
        EXPECT_EQ(hostcore::Compare(a, b).maxDifference, 0) << "frame " << i;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "undefinedName"), 1u) << out;

    // The host makes the plugin's GL anew: one more attempt.
    broken.DeInitGL();
    ASSERT_EQ(broken.InitGL(&viewport), ffgl::kSuccess);
    testing::internal::CaptureStdout();
    frame(broken, 1.0);
    frame(broken, 1.1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "undefinedName"), 1u) << out;

    plain.DeInitGL();
    broken.DeInitGL();
    input.Release();
    output.Release();
}

TEST(DebrisTiles, HalfResolutionCloudsStayWithinAStepOfTheFullResolutionOnes) {
    testenv::Context();
    constexpr uint32_t w = 1280, h = 720;
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    ASSERT_TRUE(output.Create(w, h));
    const FFGLViewportStruct viewport{0, 0, w, h};
    KETA_Strataflux half;
    FullResolutionCloudsEffect full;
    ASSERT_TRUE(StartDebris(half, kGasFire, viewport) && StartDebris(full, kGasFire, viewport));
    int worst = 0;
    double mean = 0.0;
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        const double t = 0.5 + i / 30.0;
        const hostcore::ImageDifference d =
            hostcore::Compare(DrawFrame(half, t, w, h, input, output), DrawFrame(full, t, w, h, input, output));
        worst = std::max(worst, d.maxDifference);
        mean += d.meanDifference / kFrames;
    }
    std::printf("half-resolution clouds against full resolution: max %d, mean %.4f (of 255)\n", worst, mean);
    EXPECT_LE(worst, 16);
    EXPECT_LE(mean, 1.0);
    half.DeInitGL();
    full.DeInitGL();
    input.Release();
    output.Release();
}

TEST(DebrisTiles, EveryMaterialOverAClipDrawsWhatThePlainRenderDraws) {
    testenv::Context();
    constexpr uint32_t w = 256, h = 144;
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    ASSERT_TRUE(output.Create(w, h));
    const FFGLViewportStruct viewport{0, 0, w, h};
    auto frame = [&](CFFGLPlugin& fx, double t) { return DrawFrame(fx, t, w, h, input, output); };
    for (int material = 2; material < 12; ++material) {
        // Clouds at full resolution, as the plain render draws them: the
        // half-resolution ones have a test of their own.
        FullResolutionCloudsEffect tiled;
        PlainRenderEffect plain;
        ASSERT_TRUE(StartDebris(tiled, material, viewport) && StartDebris(plain, material, viewport));
        int worst = 0;
        for (int i = 0; i < 24; ++i) {
            const double t = 0.5 + i / 30.0;
            worst = std::max(worst, hostcore::Compare(frame(tiled, t), frame(plain, t)).maxDifference);
        }
        // At most a step of 1/255 where a shape's own program rounds a
        // float step differently (expected 0).
        EXPECT_LE(worst, 1) << "Material " << material;
        tiled.DeInitGL();
        plain.DeInitGL();
    }
    input.Release();
    output.Release();
}
