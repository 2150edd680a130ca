// The common GLSL library and the safe-math block, evaluated on the GPU
// and compared with plain C++ references of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/ProgramAssembly.h"
#include "library/CommonLibrary.h"
#include "support/GLTestEnv.h"

namespace {

// The library compiled as the assembly compiles it, behind the uniforms it
// expects from the header, with a test `main` that evaluates case i at
// pixel column i.
std::string LibraryProgram(const std::string& testMain) {
    // GLSL wants `#version` before anything but comments and blank space, and every uniform
    // declared before its use, so this string goes first. `zero` exists for the tests alone: a
    // division by it cannot be folded at shader compile time as a division by a literal could.
    const std::string header =
        "#version 410 core\nout vec4 fragColor;\nin vec2 uv;\nuniform vec2 resolution;\nuniform float time;\n"
        "uniform sampler2D inputTexture;\nuniform float Scope;\nuniform float Mask_Source;\nuniform float Luma_Key;\n"
        "uniform float Inertia;\nuniform float zero;\n";
    // Only the library and the test's `main` pass through the rewrite; the safe-math block is
    // joined on as it is, ahead of the code that calls its fx functions.
    return header + kSafeMathBlock + assembly::RewriteSafeMath(std::string(kCommonLibrary) + testMain);
}

// Reads row 0 only, and x serves as both the pixel column and the case number in the message. A
// tolerance of 0 asks for exact equality, and a NaN in the image fails at any tolerance because
// its difference never compares as small enough.
void ExpectPixel(const testenv::FloatImage& img, int x, float r, float g, float b, float a, float tol,
                 const char* what) {
    const float* p = img.At(x, 0);
    EXPECT_NEAR(p[0], r, tol) << what << " case " << x << " r";
    EXPECT_NEAR(p[1], g, tol) << what << " case " << x << " g";
    EXPECT_NEAR(p[2], b, tol) << what << " case " << x << " b";
    EXPECT_NEAR(p[3], a, tol) << what << " case " << x << " a";
}

// floor, not truncation, so negative input wraps upward as in GLSL's fract: -0.25 gives 0.75. The
// hash test feeds negative coordinates and relies on this.
float Fract(float x) { return x - std::floor(x); }

struct V3 {
    float x, y, z;
};

// The last product is p * (p + p), that is 2p². For p = 1: 0.1031, then about 3.447, then about
// 23.763, so the result is about 0.763.
float Hash11(float p) {
    p = Fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return Fract(p);
}
// q is p.xyx, and d is its dot product with q.yzx + 33.33. d is taken from the unshifted q and
// then added to all three components, so the order of these two steps matters.
float Hash21(float px, float py) {
    V3 q{Fract(px * 0.1031f), Fract(py * 0.1031f), Fract(px * 0.1031f)};
    const float d = q.x * (q.y + 33.33f) + q.y * (q.z + 33.33f) + q.z * (q.x + 33.33f);
    q = {q.x + d, q.y + d, q.z + d};
    return Fract((q.x + q.y) * q.z);
}
// As Hash21, but each component has its own multiplier. That keeps q.x and q.z apart although both
// come from px, and so lets the two outputs, which swap y and z, differ.
void Hash22(float px, float py, float out[2]) {
    V3 q{Fract(px * 0.1031f), Fract(py * 0.1030f), Fract(px * 0.0973f)};
    const float d = q.x * (q.y + 33.33f) + q.y * (q.z + 33.33f) + q.z * (q.x + 33.33f);
    q = {q.x + d, q.y + d, q.z + d};
    out[0] = Fract((q.x + q.y) * q.z);
    out[1] = Fract((q.x + q.z) * q.y);
}
void Hash32(float px, float py, float out[3]) {
    V3 q{Fract(px * 0.1031f), Fract(py * 0.1030f), Fract(px * 0.0973f)};
    // The swizzle here is yxz, not the yzx of Hash22: z is paired with itself. Bringing the two
    // into line would change every value.
    const float d = q.x * (q.y + 33.33f) + q.y * (q.x + 33.33f) + q.z * (q.z + 33.33f);
    q = {q.x + d, q.y + d, q.z + d};
    out[0] = Fract((q.x + q.y) * q.z);
    out[1] = Fract((q.x + q.z) * q.y);
    out[2] = Fract((q.y + q.z) * q.x);
}

}  // namespace

TEST(SafeMath, EdgeInputsGiveDefinedResults) {
    // Each string is one vec4, so a case packs up to four results. Its position is the pixel
    // column that the ExpectPixel calls below name by number.
    const char* cases[] = {
        "vec4(fxPow(0.0, 0.0), fxPow(-2.0, 2.0), fxPow(2.0, 3.0), fxPow(vec2(4.0), vec2(0.5)).x)",
        "vec4(fxSqrt(-1.0), fxSqrt(4.0), fxSqrt(vec3(-4.0, 9.0, 0.0)).yz)",
        "vec4(fxLog(0.0), fxLog2(-1.0), fxLog(exp(1.0)), fxLog2(vec3(8.0)).x)",
        "vec4(fxAtan(0.0, 0.0), fxAtan(1.0, 1.0), fxAtan(1.0), fxAtan(1e-21, -1e-21))",
        "vec4(fxNormalize(vec3(0.0)), fxNormalize(vec2(0.0)).x)",
        "vec4(fxNormalize(vec2(3.0, 4.0)), fxNormalize(vec4(0.0)).xy)",
        "vec4(fxSmoothstep(0.3, 0.3, 0.2), fxSmoothstep(0.3, 0.3, 0.3), fxSmoothstep(0.0, 1.0, 0.25), "
        "fxSmoothstep(1.0, 0.0, 0.25))",
        "vec4(fxSmoothstep(vec3(0.0, 0.5, 0.2), vec3(1.0, 0.5, 0.4), vec3(0.5, 0.6, 0.3)), "
        "fxSmoothstep(0.0, 2.0, vec2(1.0, 3.0)).x)",
    };
    std::string body = "void main() {\n int i = int(gl_FragCoord.x);\n vec4 r = vec4(0.0);\n";
    // The shader picks its case by column. The 8 here and the width given to Evaluate must both
    // follow the number of strings in `cases`.
    for (int i = 0; i < 8; ++i) body += " if (i == " + std::to_string(i) + ") r = " + cases[i] + ";\n";
    body += " fragColor = r;\n}\n";
    const auto img = testenv::Evaluate(LibraryProgram(body), 8, 1);
    const float pi4 = 0.78539816f;
    // A negative base counts as zero: fxPow(-2, 2) is expected to be 0, not 4, while 0 to the
    // power 0 is 1.
    ExpectPixel(img, 0, 1.0f, 0.0f, 8.0f, 2.0f, 1e-4f, "pow");
    ExpectPixel(img, 1, 0.0f, 2.0f, 3.0f, 0.0f, 1e-5f, "sqrt");
    // Zero and negative input are both floored at 1e-30, which gives about -69.08 for the natural
    // log and -99.66 for log2.
    ExpectPixel(img, 2, std::log(1e-30f), std::log2(1e-30f), 1.0f, 3.0f, 1e-3f, "log");
    // The last channel has both arguments at 1e-21 in size. Their true angle would be 3π/4, but a
    // vector that short is expected to count as zero and give 0.
    ExpectPixel(img, 3, 0.0f, pi4, pi4, 0.0f, 1e-4f, "atan");
    // A zero vec3 becomes +z, still a unit vector, while a zero vec2 stays zero in x.
    ExpectPixel(img, 4, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, "normalize zero");
    ExpectPixel(img, 5, 0.6f, 0.8f, 0.0f, 0.0f, 1e-5f, "normalize");
    // Equal edges act as a step that is already 1 at the edge. At 0.25, t²(3 - 2t) = 0.0625 * 2.5
    // = 0.15625; with the edges reversed t is 0.75, which gives 0.84375.
    ExpectPixel(img, 6, 0.0f, 1.0f, 0.15625f, 0.84375f, 1e-5f, "smoothstep");
    // The guard works per component: y has equal edges (0.5, 0.5) and steps to 1 at 0.6, while x
    // and z sit halfway between theirs and give 0.5.
    ExpectPixel(img, 7, 0.5f, 1.0f, 0.5f, 0.5f, 1e-5f, "smoothstep vec");
}

TEST(Library, OutputGuardsAndColourHelpers) {
    const char* cases[] = {
        "safePM(vec4(2.0, 0.5, 0.5, 0.4))",
        "safePM(vec4(0.5, zero / zero, 0.5, 1.0))",
        "safePM(vec4(1.0 / zero, 0.5, 0.5, 1.0))",
        "safePM(vec4(-1.0, 0.2, 0.9, 0.5))",
        "outPM(vec3(2.0, 0.5, -1.0), 0.5)",
        "over(vec4(0.2, 0.1, 0.0, 0.5), vec4(0.4, 0.4, 0.4, 1.0))",
        "vec4(hex(0xFF8000), 1.0)",
        "vec4(grad4(0.5, vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)), 0.0)",
        "vec4(grad4(2.0, vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)), 0.0)",
        "vec4(grad4(-1.0, vec3(0.1), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0)), 0.0)",
        "hudCase(vec3(1.0, 0.0, 0.0), 0.5, vec4(0.0, 0.3, 0.0, 0.6))",
        "hudCase(vec3(1.0, 0.0, 0.0), 0.0, vec4(0.0))",
        "vec4(luma(vec3(1.0, 0.5, 0.25)), toP(vec2(0.5, 0.25)), toUV(vec2(1.0, 0.5)).x)",
        "vec4(rot2(1.5707963) * vec2(1.0, 0.0), ASPECT, PX)",
    };
    // Counted from the array, so a new string widens both the shader's case list and the image;
    // only its ExpectPixel has to be added.
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    // hudOver changes its colour and alpha arguments in place, so it cannot be called on literals
    // inside an expression. The wrapper gives it local copies and returns them as one vec4.
    std::string body =
        "vec4 hudCase(vec3 col, float al, vec4 h) { hudOver(col, al, h); return vec4(col, al); }\n"
        "void main() {\n int i = int(gl_FragCoord.x);\n vec4 r = vec4(0.0);\n";
    for (int i = 0; i < n; ++i) body += " if (i == " + std::to_string(i) + ") r = " + cases[i] + ";\n";
    body += " fragColor = r;\n}\n";
    const auto img = testenv::Evaluate(LibraryProgram(body), n, 1, [](GLuint p) {
        glUniform1f(glGetUniformLocation(p, "zero"), 0.0f);
        glUniform2f(glGetUniformLocation(p, "resolution"), 1920.0f, 1080.0f);
    });
    const float e = 1e-5f;
    ExpectPixel(img, 0, 0.4f, 0.4f, 0.4f, 0.4f, e, "safePM clamps");
    // One bad channel blanks the whole pixel, alpha included, and the tolerance of 0 demands exact
    // zeros.
    ExpectPixel(img, 1, 0, 0, 0, 0, 0, "safePM NaN");
    ExpectPixel(img, 2, 0, 0, 0, 0, 0, "safePM inf");
    ExpectPixel(img, 3, 0.0f, 0.2f, 0.5f, 0.5f, e, "safePM limits colour to alpha");
    // The straight colour is clamped to 0..1 before alpha multiplies it: 2.0 becomes 1.0 * 0.5 =
    // 0.5, and -1.0 becomes 0.
    ExpectPixel(img, 4, 0.5f, 0.25f, 0.0f, 0.5f, e, "outPM");
    ExpectPixel(img, 5, 0.4f, 0.3f, 0.2f, 1.0f, e, "over");
    ExpectPixel(img, 6, 1.0f, 128.0f / 255.0f, 0.0f, 1.0f, e, "hex");
    // Four evenly spaced stops put 0.5 halfway between the second and the third, here red and
    // green.
    ExpectPixel(img, 7, 0.5f, 0.5f, 0.0f, 0.0f, e, "grad4 mid");
    ExpectPixel(img, 8, 0.0f, 0.0f, 1.0f, 0.0f, e, "grad4 end");
    ExpectPixel(img, 9, 0.1f, 0.1f, 0.1f, 0.0f, e, "grad4 clamps");
    // hudOver reference: na = h.a + al (1 - h.a); col = (h.rgb + col al (1 - h.a)) / na
    const float na = 0.6f + 0.5f * 0.4f;
    // The layer on top is premultiplied, while the colour below and the result are straight. With
    // na = 0.8, red is 0.2 / 0.8 = 0.25 and green is 0.3 / 0.8 = 0.375.
    ExpectPixel(img, 10, (0.0f + 1.0f * 0.5f * 0.4f) / na, 0.3f / na, 0.0f, na, e, "hudOver");
    // Both alphas are zero, so na is 0 and the division has no meaning; the colour must come
    // through unchanged.
    ExpectPixel(img, 11, 1.0f, 0.0f, 0.0f, 0.0f, e, "hudOver onto nothing keeps colour");
    // toP scales x by the aspect ratio and leaves y alone; toUV divides x by it again, so 1.0
    // becomes 0.5625.
    ExpectPixel(img, 12, 0.299f + 0.2935f + 0.0285f, 0.5f * 1920.0f / 1080.0f, 0.25f, 1080.0f / 1920.0f, 1e-4f,
                "luma and spaces");
    ExpectPixel(img, 13, 0.0f, 1.0f, 1920.0f / 1080.0f, 1.0f / 1080.0f, 1e-4f, "rot2 and ASPECT");
}

TEST(Library, HashesMatchTheirFormulas) {
    const int n = 64;
    // The 64 columns form an 8 by 8 grid of points, x from -3 to 4 and y from -11 to 38. Row 0
    // carries three hashes in four channels; hash32 needs three channels and so gets row 1.
    const std::string body =
        "void main() {\n int i = int(gl_FragCoord.x);\n vec2 p = vec2(float(i % 8) - 3.0, float(i / 8) * 7.0 - 11.0);\n"
        " int row = int(gl_FragCoord.y);\n"
        " if (row == 0) fragColor = vec4(hash11(p.x * 13.0 + p.y), hash21(p), hash22(p));\n"
        " else fragColor = vec4(hash32(p), 0.0);\n}\n";
    const auto img = testenv::Evaluate(LibraryProgram(body), n, 2);
    for (int i = 0; i < n; ++i) {
        // Must repeat the shader's mapping, integer division included: i = 10 gives px = -1 and py
        // = -4 on both sides.
        const float px = static_cast<float>(i % 8) - 3.0f;
        const float py = static_cast<float>(i / 8) * 7.0f - 11.0f;
        const float* a = img.At(i, 0);
        const float* b = img.At(i, 1);
        float h22[2], h32[3];
        Hash22(px, py, h22);
        Hash32(px, py, h32);
        // The last products reach ~10^3 before fract: a one-ulp difference in
        // how the GPU contracts the dot product shows as a few 1e-3. A wrong
        // formula differs by a uniformly random amount.
        const float tol = 1e-2f;
        EXPECT_NEAR(a[0], Hash11(px * 13.0f + py), tol) << "hash11 " << i;
        EXPECT_NEAR(a[1], Hash21(px, py), tol) << "hash21 " << i;
        EXPECT_NEAR(a[2], h22[0], tol) << "hash22.x " << i;
        EXPECT_NEAR(a[3], h22[1], tol) << "hash22.y " << i;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], h32[k], tol) << "hash32 " << k << " " << i;
    }
}

TEST(Library, NoiseStaysInItsRange) {
    // One noise function per channel, sampled from about -19.9 to 2.06 on both axes, so negative
    // and positive coordinates are both covered.
    const std::string body =
        "void main() {\n vec2 p = gl_FragCoord.xy * 0.173 - 20.0;\n"
        " fragColor = vec4(vnoise(p), fbm2(p * 0.37), snoise(vec3(p * 0.21, p.x * 0.05)), fbm3(vec3(p * 0.11, 3.7)));\n}\n";
    const auto img = testenv::Evaluate(LibraryProgram(body), 128, 128);
    float lo[4] = {1e9f, 1e9f, 1e9f, 1e9f}, hi[4] = {-1e9f, -1e9f, -1e9f, -1e9f};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 4; ++c) {
                lo[c] = std::min(lo[c], img.At(x, y)[c]);
                hi[c] = std::max(hi[c], img.At(x, y)[c]);
            }
    EXPECT_GE(lo[0], 0.0f);
    EXPECT_LE(hi[0], 1.0f);
    EXPECT_GE(lo[1], 0.0f);
    EXPECT_LE(hi[1], 1.0f);
    // snoise is signed, unlike the others, and gets 0.05 of slack at each end.
    EXPECT_GE(lo[2], -1.05f);
    EXPECT_LE(hi[2], 1.05f);
    EXPECT_LT(lo[2], -0.4f);  // and it does vary
    EXPECT_GT(hi[2], 0.4f);
    EXPECT_GE(lo[3], -0.05f);
    EXPECT_LE(hi[3], 1.05f);
    // The range checks alone would accept a constant, so fbm2 must also spread by more than 0.3.
    EXPECT_GT(hi[1] - lo[1], 0.3f);
}

// maskAt over a 4-texel input: opaque luma 0.08, 0.12 and 0.16 greys and a
// transparent white.
TEST(Library, MaskAtHonoursScopeSourceAndKey) {
    testenv::Context();
    // The third texel is premultiplied: 0.08 at alpha 0.5 is a straight grey of 0.16.
    const std::vector<float> input = {0.08f, 0.08f, 0.08f, 1.0f, 0.12f, 0.12f, 0.12f, 1.0f,
                                      0.08f, 0.08f, 0.08f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    GLuint tex = testenv::MakeTexture(4, 1, input);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Scope 0 masks nothing, not even the transparent texel. A source of 0.4 acts as 0 and reads
    // alpha; 1.4 acts as 1 and keys on luma. The key is the middle of a soft ramp: with 0.12, luma
    // 0.08 gives 0, 0.12 gives 0.5 and 0.16 gives 1.
    struct Case {
        float scope, source, key;
        float expected[4];
    } cases[] = {
        {0.0f, 1.0f, 0.12f, {1, 1, 1, 1}},
        {1.0f, 0.0f, 0.12f, {1.0f, 1.0f, 0.5f, 0.0f}},
        {1.0f, 1.0f, 0.12f, {0.0f, 0.5f, 1.0f, 0.0f}},  // 0.04 / 0.5 = luma 0.16 after unpremultiplying
        {1.0f, 1.4f, 0.12f, {0.0f, 0.5f, 1.0f, 0.0f}},
        {1.0f, 0.4f, 0.12f, {1.0f, 1.0f, 0.5f, 0.0f}},
    };
    // For column 0, gl_FragCoord.x is 0.5, so u is 1 / 4 - 0.125 = 0.125, the centre of texel 0;
    // each later column lands on the next centre.
    const std::string body = "void main() { fragColor = vec4(maskAt(vec2((gl_FragCoord.x + 0.5) / 4.0 - 0.125, 0.5))); }\n";
    for (const Case& c : cases) {
        const auto img = testenv::Evaluate(LibraryProgram(body), 4, 1, [&](GLuint p) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glUniform1i(glGetUniformLocation(p, "inputTexture"), 0);
            glUniform2f(glGetUniformLocation(p, "maxUV"), 1.0f, 1.0f);
            glUniform1f(glGetUniformLocation(p, "Scope"), c.scope);
            glUniform1f(glGetUniformLocation(p, "Mask_Source"), c.source);
            glUniform1f(glGetUniformLocation(p, "Luma_Key"), c.key);
        });
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(img.At(x, 0)[0], c.expected[x], 1e-3f)
                << "scope " << c.scope << " source " << c.source << " texel " << x;
    }
    glDeleteTextures(1, &tex);
}

TEST(Library, EchoAtAndStateCellPickTheirTexels) {
    testenv::Context();
    GLuint echo[4];
    // The red value names the texture: 0.1 for echo 0 up to 0.4 for echo 3.
    for (int i = 0; i < 4; ++i) echo[i] = testenv::MakeTexture(1, 1, {0.1f * static_cast<float>(i + 1), 0, 0, 1});
    std::vector<float> state;
    // Each texel stores its own x and y, so the shader's output shows directly which cell was
    // read. y is the outer loop because texture data is laid out row by row.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) state.insert(state.end(), {static_cast<float>(x), static_cast<float>(y), 7.0f, 1.0f});
    GLuint stateTex = testenv::MakeTexture(4, 4, state);
    const std::string body =
        "void main() {\n int i = int(gl_FragCoord.x);\n"
        " const int idx[6] = int[6](-1, 0, 1, 2, 3, 7);\n"
        " const vec2 ps[6] = vec2[6](vec2(1.0), vec2(0.0), vec2(0.3, 0.6), vec2(-5.0, 9.0), vec2(0.99, 0.01), vec2(0.5));\n"
        " fragColor = vec4(echoAt(idx[i], vec2(0.5)).r, stateCell(ps[i]).xy, 0.0);\n}\n";
    const auto img = testenv::Evaluate(LibraryProgram(body), 6, 1, [&](GLuint p) {
        for (int i = 0; i < 4; ++i) {
            // Five textures are bound at once, echoes on units 9 to 12 and state on 8. The sampler
            // uniform takes the plain unit number, not the GL_TEXTURE enum.
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE9 + i));
            glBindTexture(GL_TEXTURE_2D, echo[i]);
            glUniform1i(glGetUniformLocation(p, ("echoTex" + std::to_string(i)).c_str()), 9 + i);
        }
        glActiveTexture(GL_TEXTURE8);
        glBindTexture(GL_TEXTURE_2D, stateTex);
        glUniform1i(glGetUniformLocation(p, "stateTex"), 8);
    });
    // Indices 0 to 2 pick their own texture, and 3, -1 and 7 all end at the last one, 0.4.
    const float echoExpected[6] = {0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.4f};
    // The cell is floor(p * 4) held to 0..3: 1.0 would give 4 and is held at 3, (0.3, 0.6) gives
    // (1, 2), and (-5, 9) gives (0, 3).
    const float cellExpected[6][2] = {{3, 3}, {0, 0}, {1, 2}, {0, 3}, {3, 0}, {2, 2}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(img.At(i, 0)[0], echoExpected[i], 1e-5f) << "echoAt case " << i;
        EXPECT_FLOAT_EQ(img.At(i, 0)[1], cellExpected[i][0]) << "stateCell x case " << i;
        EXPECT_FLOAT_EQ(img.At(i, 0)[2], cellExpected[i][1]) << "stateCell y case " << i;
    }
    glDeleteTextures(4, echo);
    glDeleteTextures(1, &stateTex);
}
