// The counting rewrite of `kyrhost cost` on shaders written as plugin
// authors write them: the rewritten text compiles, draws the same picture
// and counts every lookup it executes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cost/ShaderInstrument.h"
#include "support/GLTestEnv.h"

namespace {

// One shader and what the rewrite must report for it. The integers describe the text, while the
// doubles describe what the GPU ran, so the two may differ: a macro used three times is one
// rewritten call but three texels per pixel.
struct Case {
    const char* name;
    const char* source;
    // Counted in the text before the preprocessor chooses a branch: the case with two mains
    // expects 3, one in the main that is compiled and two in the other, although only one lookup
    // runs.
    int lookups;          // calls rewritten
    int discards;         // discards rewritten
    // Texels rather than calls: a textureGather weighs 4, so together with one texelFetch a pixel
    // counts 5.
    double texelsPerPixel;  // counted per pixel drawn on a 4x4 target
    // Stays 1.0 in the discard case too, because a fragment is counted even when it is discarded,
    // as is the read it made before that.
    double fragmentsPerPixel;
};

// Put before each table source, so the sources leave out the version line and may use uv,
// fragColor and src freely. It ends in a newline because some sources open with a # directive,
// which must start its own line.
const char* const kHead = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D src;\n";

// The fractional mean comes from control flow. In the early return case 8 of the 16 pixels stop
// after one read and the other 8 make a second, so 8 + 16 = 24 texels over 16 pixels gives 1.5.
const Case kCases[] = {
    {"one read", "void main() { fragColor = texture(src, uv); }", 1, 0, 1.0, 1.0},
    {"a read inside a read's coordinates",
     "void main() { fragColor = texture(src, texture(src, uv).xy * 0.5 + uv * 0.5); }", 2, 0, 2.0, 1.0},
    {"a read in a macro, used three times",
     "#define TAP(o) texture(src, uv + (o))\nvoid main() { fragColor = TAP(0.0) + TAP(0.1) + TAP(0.2); }", 1, 0, 3.0,
     1.0},
    {"queries and comments fetch nothing",
     "// texture(src, uv) in a comment\n/* texelFetch(src, ivec2(0), 0) */\n"
     "void main() { vec2 s = vec2(textureSize(src, 0)); fragColor = vec4(s / 8.0, 0.0, 1.0); }", 0, 0, 0.0, 1.0},
    {"a gather fetches four",
     "void main() { fragColor = textureGather(src, uv, 0) + texelFetch(src, ivec2(gl_FragCoord.xy), 0); }", 2, 0,
     5.0, 1.0},
    {"a discard in an if with an else, after a read",
     "void main() { vec4 c = texture(src, uv); if (uv.x < 0.5) discard; else c.a = 1.0; fragColor = c; }", 1, 1, 1.0,
     1.0},
    {"an early return from main",
     "void main() { fragColor = texture(src, uv); if (uv.y < 0.5) return; fragColor += texture(src, uv.yx); }", 2, 0,
     1.5, 1.0},
    {"one main of two, chosen by the preprocessor",
     "#define PLAIN 1\n#if PLAIN\nvoid main() { fragColor = texture(src, uv); }\n#else\n"
     "void main() { fragColor = texture(src, uv) + texture(src, uv.yx); }\n#endif",
     3, 0, 1.0, 1.0},
    {"a loop of reads in a function",
     "vec4 sum(int n) { vec4 s = vec4(0.0); for (int i = 0; i < n; ++i) s += texelFetch(src, ivec2(i, 0), 0); return s; }\n"
     "void main() { fragColor = sum(3) / 3.0; }", 1, 0, 3.0, 1.0},
};

// Draws each shader twice with the same inputs, first as written and then rewritten, and compares
// the pictures as well as the counters. The static counts are checked before any drawing, on the
// result of the rewrite alone.
TEST(ShaderInstrument, CountsWhatRunsAndDrawsTheSamePicture) {
    testenv::Context();
    // Four RGBA texels, 2 x 2 x 4 = 16 floats, with differing values, so that a rewrite which
    // disturbs a coordinate is likely to show in the picture.
    const std::vector<float> pixels = {
        0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.0f, 0.5f, 0.25f, 0.75f, 0.5f, 1.0f};
    const GLuint texture = testenv::MakeTexture(2, 2, pixels);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(kHead) + c.source + "\n";
        const cost::Instrumented made = cost::InstrumentFragmentShader(source);
        ASSERT_TRUE(made.ok) << made.why;
        EXPECT_EQ(made.lookups, c.lookups);
        EXPECT_EQ(made.discards, c.discards);

        GLuint counters = 0;
        glGenBuffers(1, &counters);
        const GLuint zero[cost::kCounterWords] = {};
        // Shared by both draws. glBindBufferBase also binds the buffer to the general storage
        // target, which is what lets the glBufferData after it allocate and clear this same
        // buffer; the order of the two calls matters.
        auto setup = [&](GLuint program) {
            testenv::BindInput(program, "src", texture, 0);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, counters);
            glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_READ);
        };
        const testenv::FloatImage plain = testenv::Evaluate(source, 4, 4, setup);
        glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_READ);
        const testenv::FloatImage counted = testenv::Evaluate(made.text, 4, 4, setup);
        // Only the first two counter words are read: word 0 holds the texels fetched, word 1 the
        // fragments run. The words after them belong to the loop counters.
        GLuint got[2] = {};
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, counters);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof got, got);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &counters);

        // Exact float equality, with no tolerance: counting must leave the shader's arithmetic as
        // it was.
        EXPECT_EQ(plain.data, counted.data);
        // The counters are totals for the whole 4x4 target, hence the division by its 16 pixels.
        EXPECT_DOUBLE_EQ(got[0] / 16.0, c.texelsPerPixel);
        EXPECT_DOUBLE_EQ(got[1] / 16.0, c.fragmentsPerPixel);
    }
    glDeleteTextures(1, &texture);
}

// One shader and the trips expected of its counted loops. The three vectors run in parallel, one
// entry per loop, and all are empty when no loop of the text can be counted.
struct LoopCase {
    const char* name;
    const char* source;
    std::vector<double> meanTrips;  // per fragment, per loop counted, in the text's order
    // The smallest and largest number of trips a single fragment made, summed over each time it
    // entered the loop: an inner loop of 3 inside an outer one of 2 expects 6, not 3.
    std::vector<unsigned> fewest, most;
};

// In the first case nothing sets the uniform n, so it keeps GL's initial value of 0 and the loop
// makes 0 + 3 trips. In the case that depends on the pixel, gl_FragCoord.x is 0.5, 1.5, 2.5 or
// 3.5, which int() cuts to 0, 1, 2 and 3: the mean is 1.5, the fewest 0 and the most 3.
const LoopCase kLoopCases[] = {
    {"a block body with a uniform count",
     "uniform int n;\nvoid main() { vec4 s = vec4(0.0); for (int i = 0; i < n + 3; ++i) { s += texture(src, uv); } fragColor = s; }",
     {3.0}, {3}, {3}},
    {"a plain statement as the body",
     "void main() { vec4 s = vec4(0.0); for (int i = 0; i < 2; ++i) s += texelFetch(src, ivec2(i, 0), 0); fragColor = s; }",
     {2.0}, {2}, {2}},
    {"trips that depend on the pixel",
     "void main() { float s = 0.0; for (int i = 0; i < int(gl_FragCoord.x); ++i) { s += 0.25; } fragColor = vec4(s); }",
     {1.5}, {0}, {3}},
    {"while and do-while",
     "void main() { int k = 0; while (k < 3) { k++; } int m = 0; do { m++; } while (m < 2); fragColor = vec4(float(k + m)); }",
     {3.0, 2.0}, {3, 2}, {3, 2}},
    {"nested loops count every trip of the inner one",
     "void main() { float s = 0.0; for (int y = 0; y < 2; ++y) { for (int x = 0; x < 3; ++x) s += 1.0; } fragColor = vec4(s); }",
     {2.0, 6.0}, {2, 6}, {2, 6}},
    {"a body that is an if is not counted, a loop in a macro neither",
     "#define SUM(n) for (int j = 0; j < n; ++j) { q += 1.0; }\n"
     "void main() { float q = 0.0; for (int i = 0; i < 2; ++i) if (uv.x > 2.0) q += 1.0; SUM(2) fragColor = vec4(q); }",
     {}, {}, {}},
};

// Checks the per-loop part of the counter buffer. After the two leading words, loop k owns three:
// the sum of trips at 2 + 3k, the fewest at 2 + 3k + 1 and the most at 2 + 3k + 2.
TEST(ShaderInstrument, CountsEachLoopsTrips) {
    testenv::Context();
    const GLuint texture = testenv::MakeTexture(1, 1, {0.5f, 0.5f, 0.5f, 1.0f});
    for (const LoopCase& c : kLoopCases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(kHead) + c.source + "\n";
        const cost::Instrumented made = cost::InstrumentFragmentShader(source);
        ASSERT_TRUE(made.ok) << made.why;
        // Must stop the test on a mismatch, since the checks below index made.loops and the
        // expected vectors with the same k.
        ASSERT_EQ(made.loops.size(), c.meanTrips.size()) << made.text;
        GLuint counters = 0;
        glGenBuffers(1, &counters);
        GLuint start[cost::kCounterWords] = {};
        // The fewest-trips word has to start at the largest unsigned value, or a minimum could
        // never rise above the initial 0. The sums and the maxima start at 0.
        for (int k = 0; k < cost::kMaxCountedLoops; ++k) start[2 + 3 * k + 1] = 0xffffffffu;
        const testenv::FloatImage plain = testenv::Evaluate(source, 4, 4, [&](GLuint program) {
            testenv::BindInput(program, "src", texture, 0);
        });
        const testenv::FloatImage counted = testenv::Evaluate(made.text, 4, 4, [&](GLuint program) {
            testenv::BindInput(program, "src", texture, 0);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, counters);
            glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof start, start, GL_DYNAMIC_READ);
        });
        GLuint got[cost::kCounterWords] = {};
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, counters);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof got, got);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &counters);
        EXPECT_EQ(plain.data, counted.data);
        // All 16 pixels must have run exactly once, otherwise dividing the sums by 16 below would
        // not give a mean per fragment.
        ASSERT_EQ(got[1], 16u);
        for (size_t k = 0; k < c.meanTrips.size(); ++k) {
            EXPECT_DOUBLE_EQ(got[2 + 3 * k] / 16.0, c.meanTrips[k]) << "loop " << k << ": " << made.loops[k].header;
            EXPECT_EQ(got[2 + 3 * k + 1], c.fewest[k]) << "loop " << k;
            EXPECT_EQ(got[2 + 3 * k + 2], c.most[k]) << "loop " << k;
        }
    }
    // The recorded header is the loop's own text up to the closing parenthesis, without the body,
    // and a source with no trailing newline is accepted as well.
    EXPECT_EQ(cost::InstrumentFragmentShader(std::string(kHead) + kLoopCases[0].source).loops[0].header,
              "for (int i = 0; i < n + 3; ++i)");
    glDeleteTextures(1, &texture);
}

// One shader and, for each loop that is counted in it, whether that loop can be turned into a
// single pass.
struct SplitCase {
    const char* name;
    const char* source;
    std::vector<bool> split;  // per loop counted: whether SinglePass makes a text
};

// Loops that run once per fragment here, so that the single pass draws the same picture.
const SplitCase kSplitCases[] = {
    {"a for loop of main", "void main() { vec4 s = vec4(0.0); for (int i = 0; i < int(uv.x + 1.0); ++i) { s += texture(src, uv); } fragColor = s; }",
     {true}},
    {"a while loop with a statement body and a condition that does work",
     "void main() { int k = int(uv.x + 1.0); float s = 0.0; while (k-- > 0) s += 0.5; fragColor = vec4(s); }",
     {true}},
    {"continue and break in the body",
     "void main() { float s = 0.0; for (int i = 0; i < 4; ++i) { if (uv.x < 0.0) continue; s += 1.0; break; } fragColor = vec4(s); }",
     {true}},
    {"nested loops, a do-while and a loop of a helper are left to the compiler's weights",
     "float helper() { float h = 0.0; for (int i = 0; i < int(uv.y + 1.0); ++i) { h += 1.0; } return h; }\n"
     "void main() { float s = helper(); for (int y = 0; y < 1; ++y) { for (int x = 0; x < 1; ++x) { s += 1.0; } }"
     " int m = 0; do { m++; } while (m < 1); fragColor = vec4(s + float(m)); }",
     {false, false, false, false}},
    {"a loop whose body is a loop, which counts only the inner one, and a loop that calls a looping function",
     "float helper() { float h = 0.0; for (int i = 0; i < int(uv.y + 1.0); ++i) { h += 1.0; } return h; }\n"
     "float twice() { return 2.0 * helper(); }\n"
     "void main() { float s = 0.0; for (int y = 0; y < 1; ++y) for (int x = 0; x < int(uv.x + 1.0); ++x) { s += 1.0; }"
     " for (int k = 0; k < 1; ++k) { s += twice(); } fragColor = vec4(s); }",
     {false, false, false}},
};

// SinglePass gets a loop description made by InstrumentFragmentShader and the unmodified source it
// was made from, and returns a new shader text. Each text is drawn and compared with the plain
// picture, which holds only because the split loops run once: with uv.x at 0.875, int(uv.x + 1.0)
// is 1.
TEST(ShaderInstrument, SplitsALoopOfMainIntoOnePass) {
    testenv::Context();
    const GLuint texture = testenv::MakeTexture(1, 1, {0.5f, 0.25f, 0.75f, 1.0f});
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        const std::string source = std::string(kHead) + c.source + "\n";
        const cost::Instrumented made = cost::InstrumentFragmentShader(source);
        ASSERT_TRUE(made.ok) << made.why;
        ASSERT_EQ(made.loops.size(), c.split.size());
        const auto bind = [&](GLuint program) { testenv::BindInput(program, "src", texture, 0); };
        const testenv::FloatImage plain = testenv::Evaluate(source, 4, 4, bind);
        for (size_t k = 0; k < c.split.size(); ++k) {
            // An empty string is the answer for a loop that cannot be split, so there is nothing
            // to draw for it.
            const std::string once = cost::SinglePass(source, made.loops[k]);
            EXPECT_EQ(!once.empty(), c.split[k]) << made.loops[k].header;
            if (once.empty()) continue;
            // The loop header has to be gone from the result; a text that still looped would draw
            // the same picture and pass the next check.
            EXPECT_EQ(once.find(made.loops[k].header), std::string::npos) << once;
            EXPECT_EQ(testenv::Evaluate(once, 4, 4, bind).data, plain.data) << once;
        }
    }
    glDeleteTextures(1, &texture);
}

TEST(ShaderInstrument, LeavesTextsItCannotCountAsTheyAre) {
    EXPECT_FALSE(cost::InstrumentFragmentShader("void main() { gl_FragColor = vec4(1.0); }").ok);  // no #version
    EXPECT_FALSE(cost::InstrumentFragmentShader("#version 410 core\nvoid helper() {}\n").ok);       // no main
    // Extensions stay ahead of everything the rewrite adds.
    const cost::Instrumented made = cost::InstrumentFragmentShader(
        "#version 410 core\n#extension GL_ARB_shading_language_420pack : enable\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ASSERT_TRUE(made.ok);
    // GLSL wants #extension lines before any token that is not a preprocessor directive, so a
    // counter block declared ahead of them could stop the shader from compiling.
    EXPECT_LT(made.text.find("GL_ARB_shading_language_420pack"), made.text.find("KyrCostCounters"));
}

// A program is named by the comment that heads its fragment shader; a
// separator line names nothing (the report falls back to the hash).
TEST(ShaderInstrument, AProgramIsNamedByItsFirstCommentUnlessItIsASeparator) {
    // The name ends at the colon; the description after it is dropped.
    EXPECT_EQ(cost::FirstComment("#version 410 core\n// The mask field: r mask, a luma\nvoid main() {}\n"), "The mask field");
    // A comment that shares the #version line counts as the first one too.
    EXPECT_EQ(cost::FirstComment("#version 410 core // blur pass\nvoid main() {}\n"), "blur pass");
    // Words between the dashes do not rescue a separator: the result is still empty.
    EXPECT_EQ(cost::FirstComment("#version 410 core\n// ----- fragment shader start ----\nvoid main() {}\n"), "");
    EXPECT_EQ(cost::FirstComment("#version 410 core\n//=========\nvoid main() {}\n"), "");
    EXPECT_EQ(cost::FirstComment("#version 410 core\nvoid main() {}\n"), "");
}

}  // namespace
