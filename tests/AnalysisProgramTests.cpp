// The analysis programs on the GPU, on small crafted fields, against plain
// C++ references of their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gl/Program.h"
#include "framework/FieldPasses.h"
#include "framework/FieldRegions.h"
#include "framework/FrameResources.h"
#include "framework/PhysicsPasses.h"
#include "framework/ProgramAssembly.h"
#include "framework/shaders/Shaders.h"
#include "library/CommonLibrary.h"
#include "sdk/FFGLPlugin.h"
#include "support/GLTestEnv.h"

using testenv::BindInput;
using testenv::Evaluate;
using testenv::FloatImage;
using testenv::SetFloat;
using testenv::SetVec2;

namespace {

// A half float's relative rounding step (10 bits of mantissa): the
// physics pass keeps its state in half floats.
constexpr float kHalfStep = 1.0f / 1024.0f;

// The order and tight packing of the four floats matter: the stabiliser test takes the address of
// r and indexes through to a.
struct Px {
    float r, g, b, a;
};

// Keeps the row-major order of the pixels, four floats each, as the texture uploads below expect.
std::vector<float> Flatten(const std::vector<Px>& px) {
    std::vector<float> out;
    for (const Px& p : px) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

// Same formula as GLSL's smoothstep. e0 and e1 must differ, since their difference is the divisor.
// For 2.5, 5 and x = 4, t is 0.6 and the result 0.36 * 1.8 = 0.648.
float Smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
// The weights add up to 1, so a grey pixel's luma is its grey value; the tests rely on this to
// choose a luma directly.
float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Changes the given texture and returns the same name, so it can wrap a creation call. Ownership
// stays with the caller, and the active unit is left with no 2D texture bound.
GLuint Nearest(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

}  // namespace

// An 8x4 input under a 4x2 field: every field texel's four sub-samples
// land on the centres of its own 2x2 input texels.
TEST(MaskField, ModesAndSubSamples) {
    testenv::Context();
    std::vector<Px> input(32);
    // Two alphas lie below the 1e-4 limit under which a pixel counts as having no colour, and two
    // lie above it, so both branches of the reference are used.
    const float alphas[4] = {0.0f, 0.00005f, 0.3f, 1.0f};
    for (int i = 0; i < 32; ++i) {
        // Along a row the index steps through the four alphas, and i / 8 shifts the pattern by one
        // per row. The first 2x2 block thus mixes alphas 0, 1, 0.00005 and 0 instead of holding
        // one value.
        const float a = alphas[(i * 7 + i / 8) % 4];
        const float grey = 0.02f + 0.05f * static_cast<float>(i % 5);  // straight luma 0.02 .. 0.22
        // Colour is stored premultiplied. The straight greys 0.02, 0.07, 0.12, 0.17 and 0.22 fall
        // below, inside and above the key's ramp from 0.08 to 0.16.
        input[static_cast<size_t>(i)] = {grey * a, grey * a, grey * a, a};
    }
    GLuint tex = testenv::MakeTexture(8, 4, Flatten(input));
    // The fractional modes test rounding: 1.4 must act as 1 and 1.6 as 2. Mode 3 has no case of
    // its own and must fall back to alpha, as mode 0 does.
    for (float mode : {0.0f, 1.0f, 2.0f, 1.4f, 1.6f, 3.0f}) {
        const FloatImage out = Evaluate(kMaskFieldFS, 4, 2, [&](GLuint p) {
            BindInput(p, "inputTexture", tex, 0);
            SetVec2(p, "maxUV", 1.0f, 1.0f);
            SetVec2(p, "fieldTexel", 0.25f, 0.5f);
            SetFloat(p, "maskMode", mode);
            // The reference ramp runs 0.04 to either side of this key, so the grey of 0.12 sits in
            // its middle and gives a mask of 0.5.
            SetFloat(p, "lumaKey", 0.12f);
        });
        const int m = static_cast<int>(mode + 0.5f);
        for (int fy = 0; fy < 2; ++fy)
            for (int fx = 0; fx < 4; ++fx) {
                float mask = 0.0f, luma = 0.0f;
                for (int sy = 0; sy < 2; ++sy)
                    for (int sx = 0; sx < 2; ++sx) {
                        // Maps a sub-sample to its input texel. For fx = 3, fy = 1 and sx = sy = 1
                        // this is (2 + 1) * 8 + 6 + 1 = 31, the last one.
                        const Px& q = input[static_cast<size_t>((fy * 2 + sy) * 8 + fx * 2 + sx)];
                        // Undoes the premultiplication before taking the luma. The limit keeps
                        // near-zero alphas out of the division, and such pixels count as black.
                        const float y = q.a > 1e-4f ? Luma(q.r / q.a, q.g / q.a, q.b / q.a) : 0.0f;
                        // Mode 1 keys on luma but still needs some alpha; mode 2 counts a
                        // sub-sample as 1 even where the input is fully transparent.
                        mask += m == 1 ? Smoothstep(0.08f, 0.16f, y) * (q.a >= 1e-4f ? 1.0f : 0.0f)
                                       : (m == 2 ? 1.0f : q.a);
                        // Luma is weighted by alpha, so a bright but nearly transparent pixel adds
                        // little to the average.
                        luma += y * q.a;
                    }
                const float* o = out.At(fx, fy);
                // The mask goes into red and the luma into alpha. Green and blue must be exactly
                // zero here; the blur is what later puts its soft and wide masks there.
                EXPECT_NEAR(o[0], mask / 4.0f, 1e-4f) << "mode " << mode << " texel " << fx << "," << fy;
                EXPECT_NEAR(o[3], luma / 4.0f, 1e-4f) << "mode " << mode << " texel " << fx << "," << fy;
                EXPECT_EQ(o[1], 0.0f);
                EXPECT_EQ(o[2], 0.0f);
            }
    }
    glDeleteTextures(1, &tex);
}

// A 6x2 picture in an 8x2 texture whose margin is opaque white: nothing of
// the margin shows in the field, not even at the picture's right edge.
TEST(MaskField, NeverReadsTheMarginBeyondThePicture) {
    testenv::Context();
    std::vector<Px> input(16, Px{0.0f, 0.0f, 0.0f, 0.0f});
    for (int y = 0; y < 2; ++y) {
        // Columns 6 and 7 form the white margin, and column 5 is the picture's last column. The
        // columns left of it stay transparent.
        input[static_cast<size_t>(y * 8 + 6)] = input[static_cast<size_t>(y * 8 + 7)] = Px{1, 1, 1, 1};
        input[static_cast<size_t>(y * 8 + 5)] = Px{0.5f, 0.5f, 0.5f, 0.5f};
    }
    GLuint tex = testenv::MakeTexture(8, 2, Flatten(input));
    const FloatImage out = Evaluate(kMaskFieldFS, 6, 2, [&](GLuint p) {
        BindInput(p, "inputTexture", tex, 0);
        // The picture takes up 6 of the texture's 8 columns, hence 0.75. Field coordinates have to
        // be scaled by this before the input is read.
        SetVec2(p, "maxUV", 0.75f, 1.0f);
        SetVec2(p, "fieldTexel", 1.0f / 6.0f, 0.5f);
        SetFloat(p, "maskMode", 0.0f);
    });
    // The last field texel's right sub-samples clamp to the picture edge,
    // whose texel holds alpha 0.5: the mask there never exceeds 0.5.
    EXPECT_LE(out.At(5, 0)[0], 0.5f + 1e-4f);
    // The leftmost samples reach across the texture's left border when filtered. If reads wrapped
    // round, the white of column 7 would show up here.
    EXPECT_NEAR(out.At(0, 0)[0], 0.0f, 1e-6f);
    glDeleteTextures(1, &tex);
}

namespace {
// Runs the blur across and then down, with passIndex telling the shader which half it is doing.
// The caller keeps ownership of field; the texture between the passes is freed here, and the
// result is an image the caller can read directly.
FloatImage Blur(GLuint field, int w, int h) {
    const FloatImage pass0 = Evaluate(kFieldBlurFS, w, h, [&](GLuint p) {
        BindInput(p, "src", field, 0);
        SetVec2(p, "dir", 1.0f / static_cast<float>(w), 0.0f);
        SetFloat(p, "passIndex", 0.0f);
    });
    // The second pass needs the first one's output as a texture. Both soft masks are built up from
    // it, so the passes can't be run separately on the original field.
    GLuint mid = testenv::TextureOf(pass0);
    const FloatImage pass1 = Evaluate(kFieldBlurFS, w, h, [&](GLuint p) {
        BindInput(p, "src", mid, 0);
        SetVec2(p, "dir", 0.0f, 1.0f / static_cast<float>(h));
        SetFloat(p, "passIndex", 1.0f);
    });
    glDeleteTextures(1, &mid);
    return pass1;
}
}  // namespace

TEST(FieldBlur, SingleSpotAndConstantField) {
    testenv::Context();
    const int n = 64;
    std::vector<float> spot(static_cast<size_t>(n * n * 4), 0.0f);
    // The spot has a mask of 1 and a luma of 0.25, so a mix-up of the two channels would show at
    // the centre.
    spot[static_cast<size_t>((32 * n + 32) * 4)] = 1.0f;
    spot[static_cast<size_t>((32 * n + 32) * 4 + 3)] = 0.25f;
    GLuint tex = testenv::MakeTexture(n, n, spot);
    const FloatImage out = Blur(tex, n, n);
    const float* c = out.At(32, 32);
    EXPECT_NEAR(c[0], 1.0f, 1e-6f);   // mask carried through
    EXPECT_NEAR(c[3], 0.25f, 1e-6f);  // luma carried through
    // The peaks are the squared inverses of the kernel sums, one factor per direction: the nine
    // small weights add up to about 4.898 and the fifteen large ones to about 9.424.
    EXPECT_NEAR(c[1], 1.0f / (4.898f * 4.898f), 2e-4f);
    EXPECT_NEAR(c[2], 1.0f / (9.424f * 9.424f), 1e-4f);
    // Separable reference at a few texels away from the spot.
    auto small = [](int i) { return std::exp(-static_cast<float>(i * i) / 8.0f); };
    // The large kernel's index counts taps that lie three texels apart, so i = 7 is 21 texels
    // away. The small kernel steps by single texels and ends at 4.
    auto large = [](int i) { return std::exp(-static_cast<float>(i * i) / 32.0f); };
    float smallSum = 0, largeSum = 0;
    for (int i = -4; i <= 4; ++i) smallSum += small(i);
    for (int i = -7; i <= 7; ++i) largeSum += large(i);
    // The offsets pick different cases: (1, 0) and (2, 3) lie inside the soft kernel, (-4, 4) at
    // its corner, and (6, -3) beyond it but on the wide kernel's grid.
    for (auto [dx, dy] : {std::pair{1, 0}, {2, 3}, {-4, 4}, {6, -3}}) {
        const float* o = out.At(32 + dx, 32 + dy);
        const float soft = (std::abs(dx) <= 4 && std::abs(dy) <= 4) ? small(dx) * small(dy) / (smallSum * smallSum) : 0;
        // A single spot reaches a texel through the wide kernel when both distances are multiples
        // of three. At (6, -3) that is large(2) * large(-1) / largeSum^2, about 0.0096; at (2, 3)
        // it is 0.
        const float wide = (dx % 3 == 0 && dy % 3 == 0) ? large(dx / 3) * large(dy / 3) / (largeSum * largeSum) : 0;
        EXPECT_NEAR(o[1], soft, 1e-5f) << dx << "," << dy;
        EXPECT_NEAR(o[2], wide, 1e-5f) << dx << "," << dy;
    }
    glDeleteTextures(1, &tex);

    // The wide kernel's 21 texels exceed both sides of this 16x8 field. Taps beyond the border
    // must still find 0.7, and the weights must add up to 1, or some texel would drift off the
    // constant.
    std::vector<float> flat(static_cast<size_t>(16 * 8 * 4), 0.7f);
    GLuint flatTex = testenv::MakeTexture(16, 8, flat);
    const FloatImage flatOut = Blur(flatTex, 16, 8);
    for (int i = 0; i < 16 * 8; ++i)
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(flatOut.data[static_cast<size_t>(i * 4 + ch)], 0.7f, 1e-5f);
    glDeleteTextures(1, &flatTex);
}

// One case per texel: cur and prev inputs side by side.
TEST(Stabilisers, InputAndFieldFollowTheirRules) {
    testenv::Context();
    struct Case {
        Px cur, prev;
        // amin is the lowest share of the current frame that gets blended in; warm tells whether
        // the previous frame may be used at all.
        float amin, warm;
    } cases[] = {
        {{0.4f, 0.2f, 0.1f, 1.0f}, {0, 0, 0, 0}, 0.28f, 1.0f},         // alpha step 0 -> 1: followed at once
        {{0.3f, 0.3f, 0.3f, 0.55f}, {0.5f, 0.5f, 0.5f, 0.5f}, 0.28f, 1.0f},  // small step: rate amin
        {{0.0f, 0.0f, 0.0f, 0.01f}, {0.4f, 0.2f, 0.2f, 0.8f}, 0.28f, 1.0f},  // faint now: previous colour
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0.28f, 1.0f},                     // both empty: transparent
        {{0.3f, 0.3f, 0.3f, 0.55f}, {0.5f, 0.5f, 0.5f, 0.5f}, 0.28f, 0.0f},  // cold: current frame
        {{0.3f, 0.3f, 0.3f, 0.55f}, {0.5f, 0.5f, 0.5f, 0.5f}, 1.0f, 1.0f},   // amin 1 (Edge_Smooth 0)
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        GLuint cur = Nearest(testenv::MakeTexture(1, 1, {c.cur.r, c.cur.g, c.cur.b, c.cur.a}));
        GLuint prev = Nearest(testenv::MakeTexture(1, 1, {c.prev.r, c.prev.g, c.prev.b, c.prev.a}));
        const FloatImage in = Evaluate(kInputStabFS, 1, 1, [&](GLuint p) {
            BindInput(p, "inputTexture", cur, 0);
            BindInput(p, "prevTex", prev, 1);
            SetFloat(p, "amin", c.amin);
            SetFloat(p, "warm", c.warm);
        });
        // The blend rate grows with the alpha step. In the second case the step of 0.05 is below
        // 0.1, so the rate stays at 0.28; in the first it would reach 1.28 and is clamped to 1 so
        // that it can't overshoot.
        const float k = std::clamp(c.amin + Smoothstep(0.1f, 0.45f, std::fabs(c.cur.a - c.prev.a)), 0.0f, 1.0f);
        // For the second case this gives 0.5 + 0.05 * 0.28 = 0.514. A cold frame takes the current
        // alpha unchanged, whatever prev holds.
        const float as = c.warm > 0.5f ? c.prev.a + (c.cur.a - c.prev.a) * k : c.cur.a;
        float col[3] = {0, 0, 0};
        // The colour comes whole from one frame and is not blended: the current one unless it is
        // too faint, then the previous one, and black if both are. In the third case the previous
        // colour gives a straight red of 0.4 / 0.8 = 0.5.
        const float* src = c.cur.a > 0.02f ? &c.cur.r : (c.prev.a > 1e-3f ? &c.prev.r : nullptr);
        // When both frames are empty this is zero, but src is then null and the loop below ends
        // before it divides.
        const float srcA = c.cur.a > 0.02f ? c.cur.a : c.prev.a;
        for (int ch = 0; ch < 3 && src; ++ch) col[ch] = src[ch] / srcA;
        // The straight colour is multiplied by the stabilised alpha, so the output is
        // premultiplied again and colour and alpha can't drift apart.
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(in.At(0, 0)[ch], col[ch] * as, 1e-5f) << "input case " << i;
        EXPECT_NEAR(in.At(0, 0)[3], as, 1e-5f) << "input case " << i;

        const FloatImage field = Evaluate(kFieldStabFS, 1, 1, [&](GLuint p) {
            BindInput(p, "curTex", cur, 0);
            BindInput(p, "prevTex", prev, 1);
            SetFloat(p, "amin", c.amin);
            SetFloat(p, "warm", c.warm);
        });
        const float* cc = &c.cur.r;
        const float* pc = &c.prev.r;
        for (int ch = 0; ch < 4; ++ch) {
            // Unlike the input stabiliser, each channel gets its own rate from its own step, on a
            // ramp from 0.06 to 0.35. In the first case green steps by 0.2, which gives a rate of
            // about 0.754 and a result of about 0.151.
            const float f = std::clamp(c.amin + Smoothstep(0.06f, 0.35f, std::fabs(cc[ch] - pc[ch])), 0.0f, 1.0f);
            const float expected = c.warm > 0.5f ? pc[ch] + (cc[ch] - pc[ch]) * f : cc[ch];
            EXPECT_NEAR(field.At(0, 0)[ch], expected, 1e-5f) << "field case " << i << " channel " << ch;
        }
        glDeleteTextures(1, &cur);
        glDeleteTextures(1, &prev);
    }
}

// On a cold frame the stabiliser passes the input through: texel for texel
// at the input's size (a texture shorter than the target repeats its last
// texel), filtered when the target is smaller, and then never past the
// picture's edge into the texture's margin.
TEST(Stabilisers, InputReadTexelForTexelOrFiltered) {
    testenv::Context();
    std::vector<float> pixels;
    for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), {0.1f * static_cast<float>(i), 0.05f, 0.5f, 1.0f});
    const GLuint input = testenv::MakeTexture(4, 2, pixels);  // linear filtering
    auto run = [&](const char* fragment, int width, int height, float maxU = 1.0f) {
        const std::vector<float> empty(static_cast<size_t>(width * height * 4), 0.0f);
        const GLuint prev = Nearest(testenv::MakeTexture(width, height, empty));
        const FloatImage out = Evaluate(fragment, width, height, [&](GLuint p) {
            BindInput(p, "inputTexture", input, 0);
            BindInput(p, "prevTex", prev, 1);
            SetFloat(p, "amin", 0.28f);
            SetFloat(p, "warm", 0.0f);
            SetVec2(p, "maxUV", maxU, 1.0f);
        });
        glDeleteTextures(1, &prev);
        return out;
    };
    const FloatImage same = run(kInputStabFS, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_FLOAT_EQ(same.At(x, y)[0], 0.1f * static_cast<float>(y * 4 + x)) << x << "," << y;
    const FloatImage wider = run(kInputStabFS, 6, 2);
    for (int x = 4; x < 6; ++x) EXPECT_FLOAT_EQ(wider.At(x, 1)[0], 0.7f) << x;
    const std::string resample = gl::WithDefines(kInputStabFS, "#define FX_RESAMPLE\n");
    const FloatImage half = run(resample.c_str(), 2, 1);
    EXPECT_NEAR(half.At(0, 0)[0], 0.25f, 1e-3f);  // the mean of 0, 0.1, 0.4, 0.5
    EXPECT_NEAR(half.At(1, 0)[0], 0.45f, 1e-3f);
    EXPECT_NEAR(half.At(1, 0)[3], 1.0f, 1e-5f);
    // The picture its first three columns, the fourth a margin (0.3 and
    // 0.7): the last texel of a target four wide would blend an eighth of
    // the margin in; it reads no further than the last column's centre.
    const FloatImage picture = run(resample.c_str(), 4, 1, 0.75f);
    const float expected[4] = {0.2f, 0.2625f, 0.3375f, 0.4f};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(picture.At(x, 0)[0], expected[x], 1e-3f) << x;
    glDeleteTextures(1, &input);
}

TEST(MotionField, ThresholdsWarmUpAndFading) {
    testenv::Context();
    struct Case {
        // The previous field is given by two values, its luma and its motion history. sens moves
        // the threshold, and decay is the part of the history that is kept per frame.
        float luma, prevLuma, prevHistory, sens, decay, warm;
    } cases[] = {
        {0.5f, 0.5f, 0.6f, 0.6f, 0.9f, 1.0f},      // still: history fades by decay
        {0.512f, 0.5f, 0.0f, 1.0f, 0.9f, 1.0f},    // sens 1: a step of 0.012 just starts
        {0.55f, 0.5f, 0.0f, 1.0f, 0.9f, 1.0f},     // ... and 0.05 counts fully
        {0.64f, 0.5f, 0.0f, 0.0f, 0.9f, 1.0f},     // sens 0: 0.14 starts
        {0.87f, 0.5f, 0.0f, 0.0f, 0.9f, 1.0f},     // ... 0.37 counts fully
        {0.9f, 0.1f, 0.3f, 0.6f, 0.9f, 0.0f},      // cold: no raw motion
        {0.55f, 0.5f, 0.8f, 0.6f, 0.0f, 1.0f},     // decay 0: history is the raw motion
    };
    for (const Case& c : cases) {
        GLuint input = testenv::MakeTexture(4, 4, std::vector<float>(64, 0.0f));
        std::vector<float> in(64);
        for (int i = 0; i < 16; ++i) {
            // An opaque grey makes the field's luma equal to c.luma, since the luma weights add up
            // to 1.
            in[static_cast<size_t>(i * 4)] = in[static_cast<size_t>(i * 4 + 1)] = in[static_cast<size_t>(i * 4 + 2)] = c.luma;
            in[static_cast<size_t>(i * 4 + 3)] = 1.0f;
        }
        glDeleteTextures(1, &input);
        input = testenv::MakeTexture(4, 4, in);
        std::vector<float> prev(64);
        for (int i = 0; i < 16; ++i) {
            // Red carries the history and blue the previous luma, the same layout the motion
            // output has. Output of one frame can therefore serve as prevTex in the next.
            prev[static_cast<size_t>(i * 4)] = c.prevHistory;
            prev[static_cast<size_t>(i * 4 + 2)] = c.prevLuma;
            prev[static_cast<size_t>(i * 4 + 3)] = 1.0f;
        }
        GLuint prevTex = testenv::MakeTexture(4, 4, prev);
        // The motion field is the mask field program's second output.
        const FloatImage out =
            testenv::EvaluateOutputs(gl::WithDefines(kMaskFieldFS, "#define FX_WITH_MOTION\n"), 4, 4, 2, [&](GLuint p) {
                BindInput(p, "inputTexture", input, 0);
                BindInput(p, "prevTex", prevTex, 1);
                SetVec2(p, "maxUV", 1.0f, 1.0f);
                SetVec2(p, "fieldTexel", 0.25f, 0.25f);
                SetFloat(p, "sens", c.sens);
                SetFloat(p, "decay", c.decay);
                SetFloat(p, "warm", c.warm);
            })[1];
        // The threshold falls linearly from 0.14 at sens 0 to 0.012 at sens 1. With sens 0.6 it is
        // 0.0632.
        const float thr = 0.14f + (0.012f - 0.14f) * c.sens;
        // The ramp ends at 2.5 times the threshold plus 0.02, so at 0.05 for sens 1 and at 0.37
        // for sens 0. In the last case the step of 0.05 stays below 0.0632 and gives no motion.
        const float raw = Smoothstep(thr, thr * 2.5f + 0.02f, std::fabs(c.luma - c.prevLuma)) * c.warm;
        // New motion takes over at once and old motion fades: in the still case raw is 0 and the
        // history drops from 0.6 to 0.54.
        const float hist = std::max(raw, c.prevHistory * c.decay);
        const float* o = out.At(1, 1);
        EXPECT_NEAR(o[0], hist, 2e-4f) << c.luma << " " << c.sens;
        EXPECT_NEAR(o[1], raw, 2e-4f) << c.luma << " " << c.sens;
        EXPECT_NEAR(o[2], c.luma, 1e-5f);
        glDeleteTextures(1, &input);
        glDeleteTextures(1, &prevTex);
    }
}

TEST(RevealMotion, IsolatedPixelsDoNotCountBlocksDo) {
    testenv::Context();
    const int n = 16;
    std::vector<float> still(static_cast<size_t>(n * n * 4), 0.0f);
    for (int i = 0; i < n * n; ++i) still[static_cast<size_t>(i * 4 + 3)] = 1.0f;
    // Returns a copy of the still image with a white square whose lowest corner is (x0, y0). The
    // square must fit inside the image, as the indices are not checked.
    auto changed = [&](int x0, int y0, int size) {
        std::vector<float> img = still;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                for (int ch = 0; ch < 3; ++ch) img[static_cast<size_t>((y * n + x) * 4 + ch)] = 1.0f;
        return img;
    };
    GLuint prev = Nearest(testenv::MakeTexture(n, n, still));
    // With an empty history, red can show nothing but this frame's motion, which is why it equals
    // green in the block's interior.
    GLuint hist = Nearest(testenv::MakeTexture(n, n, std::vector<float>(static_cast<size_t>(n * n * 4), 0.0f)));
    // Comes to 0.074, far below the change from black to white, so each texel clearly counts as
    // changed or unchanged.
    const float thr = 0.14f - 0.11f * 0.6f;
    auto run = [&](const std::vector<float>& cur, float warm) {
        GLuint curTex = Nearest(testenv::MakeTexture(n, n, cur));
        const FloatImage out = Evaluate(kRevealMotionFS, n, n, [&](GLuint p) {
            BindInput(p, "curTex", curTex, 0);
            BindInput(p, "prevTex", prev, 1);
            BindInput(p, "histTex", hist, 2);
            SetVec2(p, "texel", 1.0f / n, 1.0f / n);
            SetFloat(p, "thr", thr);
            SetFloat(p, "decay", 0.9f);
            SetFloat(p, "warm", warm);
        });
        glDeleteTextures(1, &curTex);
        return out;
    };
    // Any 3x3 neighbourhood holds at most one changed texel here. The ramp starts at 2.5, so the
    // result must be exactly zero everywhere, the changed texel included.
    const FloatImage single = run(changed(8, 8, 1), 1.0f);
    for (int i = 0; i < n * n; ++i) EXPECT_EQ(single.data[static_cast<size_t>(i * 4 + 1)], 0.0f) << i;
    const FloatImage block = run(changed(5, 5, 5), 1.0f);
    EXPECT_FLOAT_EQ(block.At(7, 7)[1], 1.0f);  // interior: nine changed neighbours
    EXPECT_FLOAT_EQ(block.At(7, 7)[0], 1.0f);
    // The block covers texels 5 to 9, so the neighbourhood of its corner holds a 2x2 part of it.
    // Four lies between 2.5 and 5 and gives 0.648, partial motion.
    EXPECT_FLOAT_EQ(block.At(5, 5)[1], Smoothstep(2.5f, 5.0f, 4.0f));  // corner: four
    EXPECT_FLOAT_EQ(block.At(1, 1)[1], 0.0f);
    // The same block as before, so a zero here can come from nothing but warm.
    const FloatImage cold = run(changed(5, 5, 5), 0.0f);
    EXPECT_FLOAT_EQ(cold.At(7, 7)[1], 0.0f);
    glDeleteTextures(1, &prev);
    glDeleteTextures(1, &hist);
}

// The physics pass on a w x h field, run as the frame runs it: its
// programs and targets declared with the region flags' and made as the
// frame makes them, its regions flagged by the frame's flags, a FrameIn
// with the step's time and the inertia. The state pairs are half floats,
// as in the frame.
class PhysicsRig {
public:
    PhysicsRig(int w, int h, const FastPaths& paths = {}) : fast(paths) {
        flags.Declare(resources);
        pass.Configure(flags);
        pass.Declare(resources);
        EXPECT_TRUE(resources.BuildPrograms() && quad.Initialise());
        in.field = {w, h};
        EXPECT_EQ(resources.Field().Ensure(in.field), TargetGroup::Result::Made);
    }
    ~PhysicsRig() {
        resources.Release();
        quad.Release();
    }
    PhysicsRig(const PhysicsRig&) = delete;
    PhysicsRig& operator=(const PhysicsRig&) = delete;

    // The previous step's physics and spring fields (textures of the
    // field's size).
    void Seed(GLuint physics, GLuint spring) {
        CopyInto(physics, pass.PhysicsPair().Current());
        CopyInto(spring, pass.SpringPair().Current());
    }
    // The pairs have run their cold frames; an even count of advances
    // leaves the seeded fields current.
    void Warm() {
        static_assert(gl::kColdFrames % 2 == 0);
        for (int k = 0; k < gl::kColdFrames; ++k) {
            pass.PhysicsPair().Advance();
            pass.SpringPair().Advance();
        }
    }
    // One step of `dt` from `mask`: the spring state and the physics field
    // it wrote, in that order.
    std::vector<FloatImage> Step(GLuint mask, float dt, float inertia) {
        in.stepDt = dt;
        in.inertia = inertia;
        FrameRecord record;
        record.Write(record::kMask) = {mask, in.field};
        PassContext context{fast, quad, history};
        pass.Execute(in, record, context);
        EXPECT_EQ(record.Read(record::kPhys).name, pass.PhysicsPair().Current().Texture());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return {Read(pass.SpringPair().Current()), Read(pass.PhysicsPair().Current())};
    }

private:
    void CopyInto(GLuint texture, const gl::RenderTarget& target) {
        GLuint read = 0;
        glGenFramebuffers(1, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Framebuffer());
        glBlitFramebuffer(0, 0, in.field.width, in.field.height, 0, 0, in.field.width, in.field.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &read);
    }
    FloatImage Read(const gl::RenderTarget& target) const {
        FloatImage image{target.Width(), target.Height(), {}};
        image.data.resize(static_cast<size_t>(image.width * image.height * 4));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer());
        glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.data.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return image;
    }

    FastPaths fast;
    CarriedState history;
    FrameResources resources;
    FieldRegionFlags flags;
    PhysicsPass pass;
    gl::ScreenQuad quad;
    FrameIn in;
};

// Over a moving-then-stopping clip, the fast step (the terms pass, the taps
// copy, the two-output step, by regions) gives the fields the plain step
// gives, border texels included.
TEST(BodyPhysics, SharedTermsMatchThePlainStep) {
    testenv::Context();
    const int w = 40, h = 24;
    const float dt = 1.0f / 30.0f;
    auto blobField = [&](float cx) {
        std::vector<float> f(static_cast<size_t>(w * h * 4), 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = ((x + 0.5f) / w - cx) * w, dy = ((y + 0.5f) / h - 0.4f) * h;
                const float g = std::exp(-(dx * dx + dy * dy) / (2.0f * 20.0f));
                float* p = &f[static_cast<size_t>((y * w + x) * 4)];
                p[0] = g > 0.5f ? 1.0f : 0.0f;
                p[1] = g;
                p[2] = g;
                p[3] = 0.3f * g + 0.1f * static_cast<float>(x % 3);
            }
        return f;
    };
    FastPaths plainStep;
    plainStep.physicsTerms = false;
    PhysicsRig fast(w, h), plain(w, h, plainStep);
    float largest = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        // Moves right across the left border for a second, then stops.
        const float cx = -0.05f + 0.6f * std::min(frame * dt, 1.0f);
        GLuint field = testenv::MakeTexture(w, h, blobField(cx));
        const std::vector<FloatImage> shared = fast.Step(field, dt, 1.0f);
        const std::vector<FloatImage> direct = plain.Step(field, dt, 1.0f);
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < direct[static_cast<size_t>(k)].data.size(); ++i) {
                const float a = shared[static_cast<size_t>(k)].data[i], b = direct[static_cast<size_t>(k)].data[i];
                largest = std::max(largest, std::fabs(a - b) / std::max(1.0f, std::fabs(b)));
            }
        glDeleteTextures(1, &field);
    }
    // Float rounding only: the terms are summed in another order, which
    // now and then moves a value across a half float's rounding step.
    EXPECT_LE(largest, kHalfStep);
}

// A soft blob that moves steadily, then stops: the displacement under it
// swings forward and rings down at the spring's damped frequency.
TEST(BodyPhysics, MovingThenStoppingSubjectRings) {
    testenv::Context();
    const int w = 48, h = 32;
    const float dt = 1.0f / 60.0f;
    const float speed = 0.25f;  // uv per second
    const float stopAt = 0.8f;  // seconds
    auto blobField = [&](float cx) {
        std::vector<float> f(static_cast<size_t>(w * h * 4), 0.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = ((x + 0.5f) / w - cx) * w, dy = ((y + 0.5f) / h - 0.5f) * h;
                const float g = std::exp(-(dx * dx + dy * dy) / (2.0f * 16.0f));
                float* p = &f[static_cast<size_t>((y * w + x) * 4)];
                p[0] = g > 0.5f ? 1.0f : 0.0f;
                p[1] = g;
                p[2] = g;
                p[3] = 0.5f * g;
            }
        return f;
    };
    PhysicsRig rig(w, h);
    const float startX = 0.5f - speed * stopAt;
    const int probeX = static_cast<int>(0.5f * w), probeY = h / 2;
    std::vector<float> displacement;
    float maxAbs = 0.0f;
    for (int frame = 0; frame < 150; ++frame) {
        const float t = frame * dt;
        GLuint field = testenv::MakeTexture(w, h, blobField(startX + speed * std::min(t, stopAt)));
        const std::vector<FloatImage> out = rig.Step(field, dt, 1.0f);
        glDeleteTextures(1, &field);
        if (frame < gl::kColdFrames) {  // cold frames: zero physics, spring state records the field
            EXPECT_EQ(out[1].At(probeX, probeY)[0], 0.0f);
            EXPECT_EQ(out[1].At(probeX, probeY)[2], 0.0f);
            EXPECT_GT(out[0].At(probeX - 8, probeY)[2], 0.0f);
        }
        for (size_t i = 0; i < out[1].data.size(); i += 4) {
            maxAbs = std::max({maxAbs, std::fabs(out[1].data[i + 2]), std::fabs(out[1].data[i + 3])});
            ASSERT_TRUE(std::isfinite(out[1].data[i]));
        }
        if (t >= stopAt) displacement.push_back(out[1].At(probeX, probeY)[2]);
        if (frame == 30) {
            EXPECT_GT(out[1].At(probeX - 4, probeY)[0], 0.05f) << "the body moves right";
        }
    }
    EXPECT_LE(maxAbs, 0.08f * (1.0f + kHalfStep));

    // After the stop the displacement swings forward (+x), then rings.
    ASSERT_GT(*std::max_element(displacement.begin(), displacement.begin() + 20), 0.0f);
    std::vector<float> crossings;
    for (size_t i = 1; i < displacement.size(); ++i)
        if ((displacement[i - 1] > 0.0f) != (displacement[i] > 0.0f)) {
            const float f = displacement[i - 1] / (displacement[i - 1] - displacement[i]);
            crossings.push_back((static_cast<float>(i) - 1.0f + f) * dt);
        }
    ASSERT_GE(crossings.size(), 3u);
    const float halfPeriod = (crossings[2] - crossings[0]) / 2.0f;
    EXPECT_NEAR(1.0f / (2.0f * halfPeriod), 1.5f, 0.2f) << "ringing frequency";
    // Envelope: successive opposite peaks shrink by about exp(-T/2 / 0.284 s).
    float peak1 = 0.0f, peak2 = 0.0f;
    for (size_t i = 0; i < displacement.size(); ++i) {
        const float at = static_cast<float>(i) * dt;
        if (at > crossings[0] && at < crossings[1]) peak1 = std::max(peak1, std::fabs(displacement[i]));
        if (at > crossings[1] && at < crossings[2]) peak2 = std::max(peak2, std::fabs(displacement[i]));
    }
    ASSERT_GT(peak1, 0.0f);
    EXPECT_NEAR(peak2 / peak1, std::exp(-halfPeriod / 0.284f), 0.12f) << "envelope";
}

TEST(BodyPhysics, ColdAndStillFields) {
    testenv::Context();
    const int w = 16, h = 8;
    std::vector<float> field(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < field.size(); i += 4) {
        field[i] = 1.0f;
        field[i + 1] = 1.0f;
        field[i + 2] = 1.0f;
        field[i + 3] = 0.4f;
    }
    std::vector<float> moving(static_cast<size_t>(w * h * 4));
    for (size_t i = 0; i < moving.size(); i += 4) {
        moving[i] = 0.5f;       // body velocity x
        moving[i + 2] = 0.05f;  // displacement x
    }
    GLuint f = testenv::MakeTexture(w, h, field), phys = testenv::MakeTexture(w, h, moving);
    std::vector<float> still(field);  // spring at rest, same signal: no temporal change
    for (size_t i = 0; i < still.size(); i += 4) {
        still[i] = still[i + 1] = 0.0f;
        still[i + 2] = 1.0f;
        still[i + 3] = 0.4f;
    }
    GLuint spring = testenv::MakeTexture(w, h, still);
    // Within a few rounding steps of the half floats the state is kept in.
    auto near = [](float value, float expected) { return std::fabs(value - expected) <= 2.0f * kHalfStep * std::fabs(expected) + 1e-6f; };
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        PhysicsRig rig(w, h);
        rig.Seed(phys, spring);
        if (warm) rig.Warm();
        const std::vector<FloatImage> out = rig.Step(f, 1.0f / 60.0f, 0.0f);
        const float* s = out[0].At(8, 4);
        const float* ph = out[1].At(8, 4);
        EXPECT_TRUE(near(s[2], 1.0f)) << s[2];  // soft mask recorded
        EXPECT_TRUE(near(s[3], 0.4f)) << s[3];  // luma recorded
        if (!warm) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(ph[c], 0.0f);
            EXPECT_EQ(s[0], 0.0f);
        } else {
            // Constant field: no flow; inside the body the velocity decays
            // by exp(-1.5 dt); with inertia 0 the spring only relaxes.
            EXPECT_TRUE(near(ph[0], 0.5f * std::exp(-1.5f / 60.0f))) << ph[0];
            const float sv = (-101.0f * 0.05f) / 60.0f;
            EXPECT_TRUE(near(s[0], sv)) << s[0];
            EXPECT_TRUE(near(ph[2], 0.05f + sv / 60.0f)) << ph[2];
        }
    }
    glDeleteTextures(1, &f);
    glDeleteTextures(1, &phys);
    glDeleteTextures(1, &spring);
}

// The wrapper's own nine taps and the pre-computed low-pass must give the
// same displacement.
TEST(InertiaLowPass, AgreesWithTheWrappersTaps) {
    testenv::Context();
    // The field has the same 16:9 shape as the 160x90 target below, so a texel covers an equal
    // distance in both directions.
    const int fw = 48, fh = 27;
    std::vector<float> phys(static_cast<size_t>(fw * fh * 4));
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            float* p = &phys[static_cast<size_t>((y * fw + x) * 4)];
            // The waves are long, over 40 texels each, so interpolating between field texels adds
            // little error to the comparison.
            p[2] = 0.03f * std::sin(x * 0.12f) + 0.004f;
            p[3] = 0.025f * std::cos(y * 0.15f + x * 0.05f);
        }
    GLuint physTex = testenv::MakeTexture(fw, fh, phys);
    const float W = 160.0f, H = 90.0f;
    const FloatImage low = Evaluate(kInertiaFS, fw, fh, [&](GLuint p) {
        BindInput(p, "physTex", physTex, 0);
        SetFloat(p, "aspYX", H / W);
    });
    GLuint inertiaTex = testenv::TextureOf(low);
    // The taps read the displacement from its float copy, as the frame makes it.
    const FloatImage taps = Evaluate(kInertiaTapsFS, fw, fh, [&](GLuint p) { BindInput(p, "physTex", physTex, 0); });
    GLuint tapsTex = testenv::TextureOf(taps);

    assembly::Switches switches;
    // Without this switch the assembled source would not be the variant under test, the one that
    // displaces an effect's coordinates by the inertia field.
    switches.genericInertia = true;
    // The effect draws the shift itself: the difference between fxUV0 and fxUV, divided by maxUV
    // to get picture units. This makes the displacement readable from red and green.
    const std::string effect = "void main() { fragColor = vec4((fxUV0 - fxUV) / maxUV, 0.0, 1.0); }\n";
    const std::string fragment =
        "#version 410 core\nout vec4 fragColor;\nuniform vec2 resolution;\nuniform float time;\n"
        "uniform float deltaTime;\nuniform int frame;\nuniform float bpm;\nuniform float phase;\nin vec2 i_uv;\n"
        "uniform sampler2D inputTexture;\nuniform float Inertia;\nuniform float Scope;\nuniform float Mask_Source;\n"
        "uniform float Luma_Key;\n" +
        assembly::AssembleMainSource(effect, switches);
    // Indexed by the value of fxInertiaPre, so the two entries come from the same program and
    // textures and differ in that one uniform.
    FloatImage ways[2];
    for (int pre = 0; pre < 2; ++pre)
        ways[pre] = Evaluate(
            fragment, 160, 90,
            [&](GLuint p) {
                // The three fields need different texture units, and they are bound in both runs,
                // so whichever path is taken finds its input.
                BindInput(p, "physField", physTex, 5);
                BindInput(p, "inertiaField", inertiaTex, 15);
                BindInput(p, "inertiaTapField", tapsTex, 2);
                SetVec2(p, "maxUV", 1.0f, 1.0f);
                SetVec2(p, "resolution", W, H);
                SetFloat(p, "Inertia", 1.5f);
                SetFloat(p, "fxInertiaPre", static_cast<float>(pre));
            },
            ffglqs::kEffectVertexShader);
    // The low-pass is sampled from a field-sized texture, the taps per
    // pixel: they agree up to the field's bilinear interpolation.
    float largest = 0.0f;
    for (int y = 0; y < 90; y += 3)
        for (int x = 0; x < 160; x += 3) {
            largest = std::max(largest, std::fabs(ways[0].At(x, y)[0]));
            EXPECT_NEAR(ways[0].At(x, y)[0], ways[1].At(x, y)[0], 2e-3f) << x << "," << y;
            EXPECT_NEAR(ways[0].At(x, y)[1], ways[1].At(x, y)[1], 2e-3f) << x << "," << y;
            // Shortened to 0.02 before Inertia scales it.
            EXPECT_LE(std::hypot(ways[0].At(x, y)[0], ways[0].At(x, y)[1]), 0.02f * 1.5f + 1e-5f);
        }
    // Two results that are zero throughout would agree as well, so the displacement has to be
    // visible for the comparison to mean anything.
    EXPECT_GT(largest, 0.005f);  // the displacement does show
    glDeleteTextures(1, &physTex);
    glDeleteTextures(1, &inertiaTex);
    glDeleteTextures(1, &tapsTex);
}

// A field with one live texel (or a NaN). Pass r covers the field and reads
// as the blur across does; pass g covers a target reaching 4 texels beyond
// the field on every side (as the physics terms' does) and reads 23 texels
// each way. Each must draw every region whose reach, limited to the field,
// holds the texel; regions farther than that by more than a block stay
// cleared.
TEST(FieldRegions, LiveWithinEachPasssReach) {
    testenv::Context();
    const int fw = 120, fh = 68;  // 17 block rows, regions of 8 or 9 rows
    // Rounds up, so a field whose size is not a multiple of the block still gets a block for its
    // last texels.
    const int bw = (fw + kFieldBlock - 1) / kFieldBlock, bh = (fh + kFieldBlock - 1) / kFieldBlock;
    struct Pass {
        // origin is the field coordinate of the target's first texel: 0 if the target matches the
        // field, -4 if it starts four texels outside.
        int reachX, reachY, width, height, origin;
    };
    const Pass passes[2] = {{kFieldBlurReach + 1, 1, fw, fh, 0}, {kFieldBlurReach + 2, kFieldBlurReach + 2, fw + 8, fh + 8, -4}};
    struct Spot {
        int x, y;
        float value;
    };
    // Two spots are opposite corners, and (59, 33) and (60, 34) lie on either side of the field's
    // middle. The value 0.001 must count as live although it is small, and so must NaN, which
    // fails ordinary comparisons. (-1, -1) means no spot at all.
    const Spot spots[] = {{0, 0, 1.0f}, {59, 33, 0.001f}, {60, 34, 1.0f}, {119, 67, 1.0f}, {37, 50, NAN}, {-1, -1, 0.0f}};
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        std::vector<float> field(static_cast<size_t>(fw * fh * 4), 0.0f);
        // Just the alpha channel is set, so a reduction that looked at the mask channels alone
        // would miss the texel.
        if (s.x >= 0) field[static_cast<size_t>((s.y * fw + s.x) * 4 + 3)] = s.value;
        GLuint fieldTex = testenv::MakeTexture(fw, fh, field, GL_RGBA16F);
        const FloatImage blocks = Evaluate(kFieldBlocksFS, bw, bh, [&](GLuint p) {
            BindInput(p, "blockSource", fieldTex, 0);
            glUniform1i(glGetUniformLocation(p, "blockSize"), kFieldBlock);
        });
        GLuint blockTex = testenv::TextureOf(blocks);
        const FloatImage regions = Evaluate(kFieldRegionsFS, kFieldRegionGrid, kFieldRegionGrid, [&](GLuint p) {
            BindInput(p, "blockFlags", blockTex, 0);
            glUniform1i(glGetUniformLocation(p, "blockSize"), kFieldBlock);
            glUniform1i(glGetUniformLocation(p, "regionGrid"), kFieldRegionGrid);
            SetVec2(p, "fieldSize", static_cast<float>(fw), static_cast<float>(fh));
            // The first index follows the order of passes: the R uniforms describe the blur pass,
            // whose flags land in red, and the G uniforms the other one, in green.
            const char* names[2][3] = {{"reachR", "targetR", "originR"}, {"reachG", "targetG", "originG"}};
            for (int ch = 0; ch < 2; ++ch) {
                const Pass& pass = passes[ch];
                SetVec2(p, names[ch][0], static_cast<float>(pass.reachX), static_cast<float>(pass.reachY));
                SetVec2(p, names[ch][1], static_cast<float>(pass.width), static_cast<float>(pass.height));
                SetFloat(p, names[ch][2], static_cast<float>(pass.origin));
            }
        });
        // How far the texel lies outside [lo, hi] (0 inside).
        auto outside = [](int v, int lo, int hi) { return std::max({lo - v, v - hi, 0}); };
        int live = 0;
        for (int gy = 0; gy < kFieldRegionGrid; ++gy)
            for (int gx = 0; gx < kFieldRegionGrid; ++gx) {
                const float* f = regions.At(gx, gy);
                for (int ch = 0; ch < 2; ++ch) {
                    const Pass& pass = passes[ch];
                    // The region's texels in field texels, widened by the reach, limited to the field.
                    const int x0 = pass.width * gx / kFieldRegionGrid + pass.origin - pass.reachX;
                    // The last texel is one before the next region's first, so regions join
                    // without gaps even when the division is uneven. With 68 rows in eight parts
                    // the first two cover rows 0 to 7 and 8 to 16.
                    const int x1 = pass.width * (gx + 1) / kFieldRegionGrid - 1 + pass.origin + pass.reachX;
                    const int y0 = pass.height * gy / kFieldRegionGrid + pass.origin - pass.reachY;
                    const int y1 = pass.height * (gy + 1) / kFieldRegionGrid - 1 + pass.origin + pass.reachY;
                    // Both ends are clamped because taps outside the field read its edge texels: a
                    // region lying wholly outside still depends on the border. Without a spot,
                    // 1000 stands for a distance beyond any reach.
                    const int dx = s.x < 0 ? 1000 : outside(s.x, std::clamp(x0, 0, fw - 1), std::clamp(x1, 0, fw - 1));
                    const int dy = s.y < 0 ? 1000 : outside(s.y, std::clamp(y0, 0, fh - 1), std::clamp(y1, 0, fh - 1));
                    if (dx == 0 && dy == 0) {
                        EXPECT_EQ(f[ch], 1.0f) << "region " << gx << "," << gy << " pass " << ch;
                    }
                    // Flags are gathered per block, so a region may be live although the texel
                    // lies slightly out of reach. Distances from 1 up to one block are left
                    // unchecked for that reason.
                    if (dx > kFieldBlock || dy > kFieldBlock) {
                        EXPECT_EQ(f[ch], 0.0f) << "region " << gx << "," << gy << " pass " << ch;
                    }
                    live += f[ch] > 0.5f;
                }
            }
        // Guards against flags that are simply always set, which would pass the reach check above.
        if (s.x < 0) {
            EXPECT_EQ(live, 0);
        }
        glDeleteTextures(1, &fieldTex);
        glDeleteTextures(1, &blockTex);
    }
}

namespace {
// The largest distance across and down from (cx, cy) of a texel that is not
// all zero.
std::pair<int, int> Spread(const FloatImage& image, int cx, int cy) {
    // Stays at -1 if the image is all zero, which tells "nothing moved" apart from 0, "only the
    // centre moved".
    int across = -1, down = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.At(x, y);
            // Compares exactly, without a tolerance, so even a tiny value counts as reached. A NaN
            // is not equal to zero and counts too.
            if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == 0.0f) continue;
            across = std::max(across, std::abs(x - cx));
            down = std::max(down, std::abs(y - cy));
        }
    return {across, down};
}
}  // namespace

// The reaches the region flags are drawn with hold: one live texel moves
// the output of the blur, the physics terms and the physics step no
// farther than them.
TEST(FieldRegions, PassesStayWithinTheirReach) {
    testenv::Context();
    const int n = 64, c = 32;
    std::vector<float> spot(static_cast<size_t>(n * n * 4), 0.0f);
    for (int ch = 0; ch < 4; ++ch) spot[static_cast<size_t>((c * n + c) * 4 + ch)] = 0.6f;
    GLuint spotTex = testenv::MakeTexture(n, n, spot, GL_RGBA16F);

    const FloatImage across = Evaluate(kFieldBlurFS, n, n, [&](GLuint p) {
        BindInput(p, "src", spotTex, 0);
        SetVec2(p, "dir", 1.0f / n, 0.0f);
        SetFloat(p, "passIndex", 0.0f);
    });
    EXPECT_EQ(Spread(across, c, c), std::make_pair(kFieldBlurReach, 0));
    const FloatImage both = Blur(spotTex, n, n);
    EXPECT_EQ(Spread(both, c, c), std::make_pair(kFieldBlurReach, kFieldBlurReach));

    GLuint zero = testenv::MakeTexture(n, n, std::vector<float>(static_cast<size_t>(n * n * 4), 0.0f));
    for (int source = 0; source < 3; ++source) {
        SCOPED_TRACE(source == 0 ? "mask" : (source == 1 ? "physics" : "spring"));
        PhysicsRig rig(n, n);
        rig.Seed(source == 1 ? spotTex : zero, source == 2 ? spotTex : zero);
        rig.Warm();
        const std::vector<FloatImage> out = rig.Step(source == 0 ? spotTex : zero, 1.0f / 60.0f, 1.0f);
        for (const FloatImage& image : out) {
            const auto [x, y] = Spread(image, c, c);
            EXPECT_LE(x, kPhysicsReach);
            EXPECT_LE(y, kPhysicsReach);
            EXPECT_GE(std::max(x, y), 0);  // something moved
        }
        if (source == 1) continue;  // the terms do not read the physics
        const int m = kPhysicsTermsMargin;
        const FloatImage terms = Evaluate(kPhysicsTermsFS, n + 2 * m, n + 2 * m, [&](GLuint p) {
            BindInput(p, "fieldTex", source == 0 ? spotTex : zero, 0);
            BindInput(p, "physVTex", source == 2 ? spotTex : zero, 1);
            SetVec2(p, "fieldTexel", 1.0f / n, 1.0f / n);
            SetFloat(p, "dt", 1.0f / 60.0f);
            SetFloat(p, "termsMargin", static_cast<float>(m));
        });
        const auto [x, y] = Spread(terms, c + m, c + m);
        EXPECT_LE(x, kPhysicsTermsReach);
        EXPECT_LE(y, kPhysicsTermsReach);
        EXPECT_GE(std::max(x, y), 0);
    }
    glDeleteTextures(1, &spotTex);
    glDeleteTextures(1, &zero);
}
