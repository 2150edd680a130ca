// Size rules, render targets and the shared target pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>
#include <limits>

#include "gl/PassDraw.h"
#include "gl/HostGLState.h"
#include "gl/RenderTarget.h"
#include "framework/shaders/Shaders.h"
#include "framework/TargetSizes.h"
#include "support/GLTestEnv.h"

using sizes::FieldHeight;
using sizes::RenderScaleFactor;
using sizes::ScaledSize;

// Options 1, 2 and 3 fix the factor at 1, 0.75 and 0.5; 0 and values out of range choose it by
// pixel count. 4096x2160 still stays whole, while 4096x2400 shrinks to the area of 3840x2160:
// sqrt(8294400 / 9830400) is about 0.9186, giving 3762x2205 after rounding. No side goes below 16,
// so 20x20 at half gives 16x16 and not 10x10.
TEST(RenderScale, AutomaticRuleAndFixedOptions) {
    struct Case {
        int option, w, h;
        float factor;
        int scaledW, scaledH;
    } cases[] = {
        {0, 1920, 1080, 1.0f, 1920, 1080},    {0, 3840, 2160, 1.0f, 3840, 2160}, {0, 4096, 2160, 1.0f, 4096, 2160},
        {0, 4096, 2400, 0.91857f, 3762, 2205}, {0, 5120, 2880, 0.75f, 3840, 2160}, {0, 7680, 4320, 0.5f, 3840, 2160},
        {-1, 7680, 4320, 0.5f, 3840, 2160},   {7, 7680, 4320, 0.5f, 3840, 2160},  {1, 7680, 4320, 1.0f, 7680, 4320},
        {2, 1920, 1080, 0.75f, 1440, 810},    {3, 1920, 1080, 0.5f, 960, 540},    {3, 20, 20, 0.5f, 16, 16},
        {0, 1, 1, 1.0f, 16, 16},              {0, 0, 0, 1.0f, 16, 16},
    };
    for (const Case& c : cases) {
        const float f = RenderScaleFactor(c.option, c.w, c.h);
        EXPECT_NEAR(f, c.factor, 1e-4f) << c.option << " " << c.w << "x" << c.h;
        const gl::TargetSize s = ScaledSize(c.w, c.h, f);
        EXPECT_EQ(s.width, c.scaledW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.scaledH) << c.w << "x" << c.h;
    }
}

TEST(RenderScale, OptionRoundingNeverConvertsANonFiniteValue) {
    // Halves round away from zero: 2.5 gives 3 and -0.5 gives -1, where rounding to even would
    // give 2 and 0.
    EXPECT_EQ(sizes::RoundOption(2.5f, 0), 3);
    EXPECT_EQ(sizes::RoundOption(2.49f, 0), 2);
    EXPECT_EQ(sizes::RoundOption(-0.5f, 0), -1);
    EXPECT_EQ(sizes::RoundOption(std::numeric_limits<float>::quiet_NaN(), 0), 0);
    EXPECT_EQ(sizes::RoundOption(std::numeric_limits<float>::infinity(), 7), 7);
    // 1e30 does not fit an int, and converting it directly is undefined in C++. The exact result
    // is left open; it only has to stay beyond the options on the same side.
    EXPECT_GT(sizes::RoundOption(1e30f, 0), 3);
    EXPECT_LT(sizes::RoundOption(-1e30f, 0), 0);
}

TEST(FieldSize, FollowsTheStoredViewport) {
    // The expected heights are those of a field 480 wide in the viewport's shape: 480 * 768 / 1024
    // = 360. They are held between 16 and 4096, so 7680x100 gives 16 and not 6, and an empty
    // viewport counts as square.
    const int cases[][3] = {{1920, 1080, 270}, {1280, 720, 270}, {1024, 768, 360}, {720, 576, 384},
                            {1080, 1920, 853}, {7680, 100, 16},  {0, 0, 480},      {1, 100000, 4096}};
    for (const auto& c : cases) EXPECT_EQ(FieldHeight(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

TEST(TargetSizes, HistoryStateAndPre) {
    EXPECT_EQ(sizes::MemorySize(1920, 1080, 0.5f), (gl::TargetSize{960, 540}));
    EXPECT_EQ(sizes::MemorySize(3840, 2160, 0.5f), (gl::TargetSize{1920, 1080}));
    EXPECT_EQ(sizes::MemorySize(2560, 1440, 1.0f), (gl::TargetSize{1920, 1080}));
    EXPECT_EQ(sizes::MemorySize(10, 10, 0.5f), (gl::TargetSize{8, 8}));
    const double budget = 1036800.0;
    // Half of 1920x1080 would be 960x540, but the result stays at 1280x720; sources no larger than
    // that keep their size.
    EXPECT_EQ(sizes::PreSize({1920, 1080}, 0.5f, budget, 0, 0), (gl::TargetSize{1280, 720}));
    EXPECT_EQ(sizes::PreSize({1280, 720}, 0.5f, budget, 0, 0), (gl::TargetSize{1280, 720}));
    EXPECT_EQ(sizes::PreSize({640, 360}, 0.5f, budget, 0, 0), (gl::TargetSize{640, 360}));
    EXPECT_EQ(sizes::PreSize({2560, 1440}, 0.5f, budget, 0, 0), (gl::TargetSize{1280, 720}));
    // Half of this source is still over the budget, so the budget sets the scale: sqrt(1036800 /
    // 8294400) is about 0.3536, and the sides are cut down to 1357x763, not rounded up past the
    // budget.
    EXPECT_EQ(sizes::PreSize({3840, 2160}, 0.5f, budget, 0, 0), (gl::TargetSize{1357, 763}));
    // A size given in the last two arguments wins over both the scale and the budget.
    EXPECT_EQ(sizes::PreSize({3840, 2160}, 0.5f, budget, 64, 32), (gl::TargetSize{64, 32}));
    EXPECT_EQ(sizes::StabiliserSize(2048, 2048, false, {960, 540}), (gl::TargetSize{2048, 2048}));
    EXPECT_EQ(sizes::StabiliserSize(2048, 2048, true, {960, 540}), (gl::TargetSize{960, 540}));
    EXPECT_EQ(sizes::StabiliserSize(0, 0, false, {960, 540}), (gl::TargetSize{1, 1}));
}

// Tiles cut by regions cover the target once, each inside one region, with
// no edge but a square's (of the tile side, from the corner) or a region's.
TEST(TileGrid, TilesInRegionsPartitionTheTargetAlongBothCuts) {
    const int kCut = 8, kSide = 32;
    // 333x197 does not divide evenly by 8 or 32, and 7x5 and 1x1 have fewer pixels than regions,
    // so some regions are empty.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1920, 1080}, {333, 197}, {3840, 2160}, {7, 5}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const gl::TileGrid grid = gl::TilesInRegions(w, h, kSide, kCut);
        ASSERT_EQ(grid.columns, kCut * grid.perColumn);
        ASSERT_EQ(grid.rows, kCut * grid.perRow);
        std::vector<int> covered(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        // Gives the last region starting at or before a pixel, so empty regions are passed over.
        // With size 333, region 1 starts at 41: pixel 40 is in region 0, pixel 41 in region 1. The
        // pixel must be below size, or the loop would run past the last region.
        const auto regionOf = [&](int at, int size) { int r = 0; while (size * (r + 1) / kCut <= at) ++r; return r; };
        const auto edgeOk = [&](int at, int size) {
            if (at % kSide == 0 || at == size) return true;
            for (int r = 0; r <= kCut; ++r) if (size * r / kCut == at) return true;
            return false;
        };
        for (int k = 0; k < grid.columns * grid.rows; ++k) {
            const std::array<int, 4> t = gl::TileRect(grid, k, w, h);
            // Each region has the same number of slots whether it needs them or not; the spare
            // ones come back empty.
            if (t[2] == t[0] || t[3] == t[1]) continue;
            // Must come before the counting loop, which uses these bounds as indices into covered.
            // The right and top ends are exclusive, hence the - 1 in the region checks.
            ASSERT_TRUE(t[0] < t[2] && t[1] < t[3] && t[0] >= 0 && t[1] >= 0 && t[2] <= w && t[3] <= h);
            EXPECT_EQ(regionOf(t[0], w), regionOf(t[2] - 1, w)) << k;
            EXPECT_EQ(regionOf(t[1], h), regionOf(t[3] - 1, h)) << k;
            EXPECT_EQ(regionOf(t[0], w), (k % grid.columns) / grid.perColumn) << k;
            EXPECT_TRUE(edgeOk(t[0], w) && edgeOk(t[2], w) && edgeOk(t[1], h) && edgeOk(t[3], h)) << k;
            for (int y = t[1]; y < t[3]; ++y)
                for (int x = t[0]; x < t[2]; ++x) ++covered[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        }
        // A gap leaves a 0 and an overlap a 2 or more, so both lower the count of ones.
        EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<long>(covered.size()));
    }
}

TEST(RenderTargetGL, InitialiseReleaseAndRefusals) {
    testenv::Context();
    // A framebuffer other than 0 is bound so that putting the binding back can be told from merely
    // resetting it to 0.
    GLuint hostFbo = 0;
    glGenFramebuffers(1, &hostFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    gl::RenderTarget t;
    ASSERT_TRUE(t.Initialise(64, 32, GL_RGBA16F));
    EXPECT_FALSE(t.Initialise(8, 8, GL_RGBA8));  // already made: nothing changes
    EXPECT_EQ(t.Width(), 64);
    GLint draw = 0, read = 0, texture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(static_cast<GLuint>(draw), hostFbo);
    EXPECT_EQ(static_cast<GLuint>(read), hostFbo);
    EXPECT_EQ(texture, 0);
    t.Release();
    t.Release();
    EXPECT_FALSE(t.IsPresent());
    EXPECT_EQ(t.Width(), 0);
    gl::RenderTarget huge;
    EXPECT_FALSE(huge.Initialise(1 << 20, 4, GL_RGBA8));
    EXPECT_FALSE(huge.Initialise(0, 4, GL_RGBA8));
    EXPECT_FALSE(huge.IsPresent());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &hostFbo);
}

TEST(TargetPool, SharedPerSizeAndContext) {
    testenv::Context();
    // Later counts are relative to this one, so entries already in the pool do not matter.
    const size_t entries = gl::PoolSlot::PoolEntryCount();
    gl::PoolSlot a, b, c;
    ASSERT_TRUE(a.Acquire(1280, 720));
    ASSERT_TRUE(b.Acquire(1280, 720));
    EXPECT_EQ(a.Target(), b.Target());
    EXPECT_EQ(gl::PoolSlot::PoolReferences(1280, 720), 2);
    EXPECT_TRUE(a.Acquire(1280, 720));  // the size it holds: no change
    EXPECT_EQ(gl::PoolSlot::PoolReferences(1280, 720), 2);
    // Taken before a lets go, to check that the texture lives on through b's reference and ends
    // with the last holder.
    const GLuint texture = a.Target()->Texture();
    a.Release();
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    ASSERT_TRUE(c.Acquire(640, 360));
    EXPECT_EQ(gl::PoolSlot::PoolEntryCount(), entries + 2);
    ASSERT_TRUE(c.Acquire(1280, 720));  // moves to the shared entry, frees its old one
    EXPECT_EQ(gl::PoolSlot::PoolEntryCount(), entries + 1);
    {
        std::string error;
        auto other = hostcore::HeadlessGL::Create(&error);
        ASSERT_TRUE(other) << error;
        gl::PoolSlot elsewhere;
        ASSERT_TRUE(elsewhere.Acquire(1280, 720));
        EXPECT_EQ(gl::PoolSlot::PoolEntryCount(), entries + 2);
        elsewhere.Release();
    }
    // The other context was made current above; the texture must be released and looked up in the
    // context that owns it.
    testenv::Context();
    b.Release();
    c.Release();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(gl::PoolSlot::PoolEntryCount(), entries);
}

// A draw whose program reads an absent input is dropped, in every build:
// the target keeps what it held; with the input present the same draw draws.
TEST(PassDraw, AnAbsentInputDropsTheDraw) {
    testenv::Context();
    const gl::UniformName src{"src"};
    const char* const kPlusOne = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D src;\n"
                                 "void main() { fragColor = texture(src, uv) + vec4(1.0); }\n";
    gl::ShaderProgram program;
    ASSERT_TRUE(program.Compile(kFieldVS, kPlusOne));
    gl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    gl::RenderTarget target, input;
    ASSERT_TRUE(target.Initialise(4, 4, GL_RGBA8));
    ASSERT_TRUE(input.Initialise(4, 4, GL_RGBA8));
    input.Clear();
    // Returns whether the pass reached the target. The program adds 1 to a sample that is never
    // negative, so a drawn pixel is 255 whatever the texture holds. The target is cleared first so
    // that an earlier draw cannot pass for this one.
    const auto drawn = [&](GLuint texture) {
        target.Clear();
        gl::DrawPass(gl::Whole(target), program, quad, {{&src, texture}}, {});
        std::array<uint8_t, 4> pixel{};
        const gl::FramebufferBindings previous = gl::BindFramebuffer(target.Framebuffer());
        // glReadPixels reads from the read framebuffer, so that binding is set explicitly; both
        // bindings are put back afterwards.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer());
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        gl::RestoreFramebuffers(previous);
        return pixel[0] == 255 && pixel[3] == 255;
    };
    EXPECT_FALSE(drawn(0));
    EXPECT_TRUE(drawn(input.Texture()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    quad.Release();
    target.Release();
    input.Release();
    program.Release();
}
