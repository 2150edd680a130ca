// The field set is all or nothing: when one of its targets cannot be made,
// the frame fails, later frames try again, and no pass ever draws into an
// absent target (framebuffer 0) or into the host's framebuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/KETA_Strataflux.h"
#include "gl/RenderTarget.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "support/GLTestEnv.h"

namespace {

constexpr uint32_t kW = 160;
constexpr uint32_t kH = 90;
// More allocations than a frame makes targets (field set, stabiliser and
// their flags).
constexpr int kMostTargets = 64;

bool AllZero(const std::vector<uint8_t>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; });
}

}  // namespace

TEST(FieldSet, PartialAllocationFailureDrawsNowhere) {
    testenv::Context();
    // Framebuffer 0 of the test context has no surface: a draw into it
    // raises an error, which is how a stray draw would show.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_FRAMEBUFFER_OPERATION));

    std::vector<uint8_t> person(kW * kH * 4, 0);
    for (uint32_t y = 20; y < 70; ++y)
        for (uint32_t x = 60; x < 100; ++x)
            std::fill_n(&person[(y * kW + x) * 4], 4, uint8_t{255});
    hostcore::HostTexture input;
    ASSERT_TRUE(input.Create(kW, kH, person.data()));
    hostcore::HostFramebuffer output;
    ASSERT_TRUE(output.Create(kW, kH));

    KETA_Strataflux fx;
    FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(fx.InitGL(&viewport), ffgl::kSuccess);
    double t = 0.0;
    auto frame = [&] { return hostcore::FrameInProcess(fx, input, output, t += 1.0 / 30.0); };
    // Each allocation in turn fails, until the frame has all it needs.
    int made = 0;
    for (;; ++made) {
        ASSERT_LT(made, kMostTargets);
        SCOPED_TRACE(made);
        gl::testing::LimitTargetAllocations(made);
        if (frame() == ffgl::kSuccess) break;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(AllZero(output.Read()));
        for (int repeat = 0; repeat < 2; ++repeat) {
            EXPECT_EQ(frame(), ffgl::kFail);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            EXPECT_TRUE(AllZero(output.Read()));
        }
    }
    // The field set alone is more than a dozen targets.
    EXPECT_GT(made, 12);

    // With memory again, the set is made and the frame draws the effect.
    gl::testing::LimitTargetAllocations(-1);
    EXPECT_EQ(frame(), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(AllZero(output.Read()));
    fx.DeInitGL();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
