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
#include "debris/shaders/Shaders.h"
#include "effects/KETA_Strataflux.h"
#include "framework/shaders/Shaders.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "hostcore/Image.h"
#include "support/GLTestEnv.h"

namespace {

constexpr uint32_t kW = 160;
constexpr int kGasFire = 7;  // the Material option of the cloud shape
constexpr uint32_t kH = 90;

std::unique_ptr<DebrisRoute> SystemOf(const debris::DebrisSources& texts) {
    return std::make_unique<debris::DebrisSystem>(debris::DebrisMaterialId::Light, texts);
}

debris::DebrisSources Broken() {
    debris::DebrisSources broken;
    broken.render = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedName; }\n";
    return broken;
}

debris::DebrisSources EveryPiece() {
    static const std::string text = gl::WithDefines(kDebrisRenderFS, "#define DEBRIS_EVERY_PIECE\n");
    debris::DebrisSources plain;
    plain.render = text.c_str();
    plain.cloudsAtHalfResolution = false;
    return plain;
}

debris::DebrisSources FullResolutionClouds() {
    debris::DebrisSources full;
    full.cloudsAtHalfResolution = false;
    return full;
}

class BrokenDebrisEffect : public KETA_Strataflux {
public:
    BrokenDebrisEffect() : KETA_Strataflux(SystemOf(Broken())) {}
};

class PlainRenderEffect : public KETA_Strataflux {
public:
    PlainRenderEffect() : KETA_Strataflux(SystemOf(EveryPiece())) {}
};

// Clouds shaded at full resolution, as every other shape: the picture the
// half-resolution clouds are held to.
class FullResolutionCloudsEffect : public KETA_Strataflux {
public:
    FullResolutionCloudsEffect() : KETA_Strataflux(SystemOf(FullResolutionClouds())) {}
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

// A host's input and output of w x h, and its viewport; released at the end.
struct HostSide {
    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    const FFGLViewportStruct viewport;
    HostSide(uint32_t w, uint32_t h) : viewport{0, 0, w, h} {
        testenv::Context();
        EXPECT_TRUE(output.Create(w, h));
    }
    ~HostSide() {
        input.Release();
        output.Release();
    }
    // A frame of the demo performer at `t` through `fx`, read back.
    hostcore::Image Frame(CFFGLPlugin& fx, double t) {
        return DrawFrame(fx, t, viewport.width, viewport.height, input, output);
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(DebrisFallback, FailedCompileRendersWithoutDebrisUntilGLIsMadeAgain) {
    HostSide host(kW, kH);

    KETA_Strataflux plain;
    BrokenDebrisEffect broken;
    Set(broken, "Material", static_cast<float>(debris::MaterialOption(debris::DebrisMaterialId::Sparks)));
    Set(broken, "Debris", 0.8f);
    ASSERT_EQ(plain.InitGL(&host.viewport), ffgl::kSuccess);
    ASSERT_EQ(broken.InitGL(&host.viewport), ffgl::kSuccess);

    auto frame = [&](CFFGLPlugin& fx, double t) { return host.Frame(fx, t); };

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
    ASSERT_EQ(broken.InitGL(&host.viewport), ffgl::kSuccess);
    testing::internal::CaptureStdout();
    frame(broken, 1.0);
    frame(broken, 1.1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "undefinedName"), 1u) << out;

    plain.DeInitGL();
    broken.DeInitGL();
}

TEST(DebrisTiles, HalfResolutionCloudsStayWithinAStepOfTheFullResolutionOnes) {
    testenv::Context();
    constexpr uint32_t w = 1280, h = 720;
    HostSide host(w, h);
    KETA_Strataflux half;
    FullResolutionCloudsEffect full;
    ASSERT_TRUE(StartDebris(half, kGasFire, host.viewport) && StartDebris(full, kGasFire, host.viewport));
    int worst = 0;
    double mean = 0.0;
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        const double t = 0.5 + i / 30.0;
        const hostcore::ImageDifference d =
            hostcore::Compare(host.Frame(half, t), host.Frame(full, t));
        worst = std::max(worst, d.maxDifference);
        mean += d.meanDifference / kFrames;
    }
    std::printf("half-resolution clouds against full resolution: max %d, mean %.4f (of 255)\n", worst, mean);
    EXPECT_LE(worst, 16);
    EXPECT_LE(mean, 1.0);
    half.DeInitGL();
    full.DeInitGL();
}

TEST(DebrisTiles, EveryMaterialOverAClipDrawsWhatThePlainRenderDraws) {
    testenv::Context();
    constexpr uint32_t w = 256, h = 144;
    HostSide host(w, h);
    auto frame = [&](CFFGLPlugin& fx, double t) { return host.Frame(fx, t); };
    for (int material = 2; material < 12; ++material) {
        // Clouds at full resolution, as the plain render draws them: the
        // half-resolution ones have a test of their own.
        FullResolutionCloudsEffect tiled;
        PlainRenderEffect plain;
        ASSERT_TRUE(StartDebris(tiled, material, host.viewport) && StartDebris(plain, material, host.viewport));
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
}

// A render target the debris cannot make is seen: Ensure says no, and the
// frame takes the way without debris, until the target can be made.
TEST(DebrisFallback, TargetsThatCannotBeMadeLeaveDebrisOff) {
    testenv::Context();
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    debris::DebrisSystem system(debris::DebrisMaterialId::Light);
    FrameResources resources;
    system.Declare(resources);
    DebrisControls controls;
    controls.amount = 0.8f;
    controls.materialOption = debris::MaterialOption(debris::DebrisMaterialId::Sparks);
    const gl::TargetSize scaled{160, 90};
    bool ready = false;
    for (int i = 0; i < 10000 && !ready; ++i) ready = system.Ensure(controls, scaled, scaled) != nullptr;
    ASSERT_TRUE(ready);
    // A larger output needs larger tiles, which cannot be made.
    const gl::TargetSize larger{640, 360};
    gl::testing::LimitTargetAllocations(0);
    EXPECT_EQ(system.Ensure(controls, scaled, larger), nullptr);
    EXPECT_EQ(system.Ensure(controls, scaled, larger), nullptr);
    gl::testing::LimitTargetAllocations(-1);
    EXPECT_NE(system.Ensure(controls, scaled, larger), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    resources.Release();
    quad.Release();
}
