// The counting rewrite of `kyrhost cost` on shaders written as plugin
// authors write them: the rewritten text compiles, draws the same picture
// and counts every lookup it executes.
#include <gtest/gtest.h>

#include <string>

#include "cost/ShaderInstrument.h"
#include "support/GLTestEnv.h"

namespace {

// Runs a table of small fragment shaders twice, once as written and once after the counting
// rewrite, and requires identical pixels and exact counts. The lookups and discards figures count
// places changed in the text, while the two per-pixel figures count what ran, read back from a
// storage buffer after a 4x4 draw. That is why a macro or a loop can show one rewritten call and
// three texels per pixel. A last test covers texts the rewrite refuses and the place of its
// additions.
struct Case {
    const char* name;
    const char* source;
    int lookups;          // calls rewritten
    int discards;         // discards rewritten
    double texelsPerPixel;  // counted per pixel drawn on a 4x4 target
    double fragmentsPerPixel;
};

// The closing newline matters: some cases begin with a #define, and a directive must start on its
// own line.
const char* const kHead = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\nuniform sampler2D src;\n";

// Worked figures: the early return stops half of the 16 pixels after one read and lets 8 go on to
// a second, so 24 / 16 = 1.5. A gather counts 4 texels and the fetch beside it 1, giving 5. In the
// two-main case the text of both branches is rewritten, hence 3 lookups, but only the first main
// runs, hence 1 texel. Discarded pixels still count as fragments, so the discard case stays at
// 1.0.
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

TEST(ShaderInstrument, CountsWhatRunsAndDrawsTheSamePicture) {
    testenv::Context();
    // Four RGBA texels that all differ, so a lookup rewritten with the wrong coordinates can show
    // up in the picture.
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
        const GLuint zero[2] = {0, 0};
        // Used for both draws. glBindBufferBase also sets the general storage-buffer binding, so
        // the glBufferData after it reaches this same buffer and sets both counters to zero before
        // the draw.
        auto setup = [&](GLuint program) {
            testenv::BindInput(program, "src", texture, 0);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, counters);
            glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_READ);
        };
        const testenv::FloatImage plain = testenv::Evaluate(source, 4, 4, setup);
        glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_READ);
        const testenv::FloatImage counted = testenv::Evaluate(made.text, 4, 4, setup);
        GLuint got[2] = {};
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, counters);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof got, got);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &counters);

        // Compared without tolerance: the rewrite may add counting but must not alter any computed
        // colour.
        EXPECT_EQ(plain.data, counted.data);
        // The counters are totals over the 4x4 target, so dividing by 16 gives the per-pixel
        // figure, and a power of two keeps that division exact.
        EXPECT_DOUBLE_EQ(got[0] / 16.0, c.texelsPerPixel);
        EXPECT_DOUBLE_EQ(got[1] / 16.0, c.fragmentsPerPixel);
    }
    glDeleteTextures(1, &texture);
}

// A refusal is reported through ok, without any GL call, so this test needs no context.
TEST(ShaderInstrument, LeavesTextsItCannotCountAsTheyAre) {
    EXPECT_FALSE(cost::InstrumentFragmentShader("void main() { gl_FragColor = vec4(1.0); }").ok);  // no #version
    EXPECT_FALSE(cost::InstrumentFragmentShader("#version 410 core\nvoid helper() {}\n").ok);       // no main
    // Extensions stay ahead of everything the rewrite adds.
    const cost::Instrumented made = cost::InstrumentFragmentShader(
        "#version 410 core\n#extension GL_ARB_shading_language_420pack : enable\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    // GLSL accepts #extension only before the first non-preprocessor token, so a counter block
    // declared ahead of it would break the shader.
    ASSERT_TRUE(made.ok);
    EXPECT_LT(made.text.find("GL_ARB_shading_language_420pack"), made.text.find("KyrCostCounters"));
}

}  // namespace
