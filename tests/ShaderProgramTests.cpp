// gl::ShaderProgram and the per-context program cache, on the GPU.
#include <gtest/gtest.h>

#include "gl/ShaderProgram.h"
#include "framework/FXBase.h"
#include "framework/shaders/Shaders.h"
#include "support/GLTestEnv.h"

namespace {
const char* kRed = "#version 410 core\nin vec2 uv;\nout vec4 c;\nuniform float gain;\nvoid main() { c = vec4(gain); }\n";
const char* kBroken = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(undefinedThing); }\n";
// Compiles by itself but declares uv as vec3, where the fragment texts that link with kFieldVS
// declare vec2, so it fails only at the link, which is still reported under the fragment prefix.
const char* kLinkMismatch = "#version 410 core\nin vec3 uv;\nout vec4 c;\nvoid main() { c = vec4(uv, 1.0); }\n";
}  // namespace

TEST(ShaderProgram, IdenticalTextsShareOneProgramPerContext) {
    testenv::Context();
    gl::ShaderProgram a, b;
    ASSERT_TRUE(a.Compile(kFieldVS, kRed));
    ASSERT_TRUE(b.Compile(kFieldVS, kRed));
    EXPECT_EQ(a.GetGLID(), b.GetGLID());
    EXPECT_EQ(gl::ShaderProgram::CacheReferences(a.GetGLID()), 2);
    const GLuint shared = a.GetGLID();
    a.Release();
    EXPECT_EQ(a.GetGLID(), 0u);
    EXPECT_EQ(glIsProgram(shared), GL_TRUE);
    a.Release();  // repeatable
    // Still 1 after two releases of a: the second one must not take away the reference that b
    // holds.
    EXPECT_EQ(gl::ShaderProgram::CacheReferences(shared), 1);
    b.Release();
    EXPECT_EQ(glIsProgram(shared), GL_FALSE);
    EXPECT_EQ(gl::ShaderProgram::CacheReferences(shared), 0);

    std::string error;
    gl::ShaderProgram first;
    ASSERT_TRUE(first.Compile(kFieldVS, kRed));
    // Counted while first holds its entry, so the one more expected below comes from second: the
    // same texts in another context need a program of their own.
    const size_t entries = gl::ShaderProgram::CacheEntryCount();
    auto other = hostcore::HeadlessGL::Create(&error);
    ASSERT_TRUE(other) << error;
    gl::ShaderProgram second;
    ASSERT_TRUE(second.Compile(kFieldVS, kRed));
    EXPECT_EQ(gl::ShaderProgram::CacheEntryCount(), entries + 1);
    // Released while its own context still exists and is current. The test context is made current
    // again before first lets go, because a program's name is looked up in the current context.
    second.Release();
    other.reset();
    testenv::Context();
    first.Release();
}

TEST(ShaderProgram, EmptyTextsAndGeometry) {
    testenv::Context();
    gl::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kFieldVS, "", kRed));  // empty geometry counts as absent
    const GLuint held = p.GetGLID();
    EXPECT_FALSE(p.Compile("", kRed));  // fails before releasing what it holds
    EXPECT_EQ(p.GetGLID(), held);
    EXPECT_FALSE(p.Compile(kFieldVS, ""));
    EXPECT_EQ(p.GetGLID(), held);
    gl::ShaderProgram q;
    // p still holds the program here, so an equal ID means the cache was hit, not that GL handed
    // out a freed name again.
    ASSERT_TRUE(q.Compile(kFieldVS, nullptr, kRed));
    EXPECT_EQ(q.GetGLID(), held);  // same key as the empty geometry
    q.Release();
    p.Release();
}

TEST(ShaderProgram, FailuresReportAndHoldNothing) {
    testenv::Context();
    const size_t before = testenv::LivePrograms().size();
    const size_t entries = gl::ShaderProgram::CacheEntryCount();
    gl::ShaderProgram p;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.Compile(kFieldVS, kBroken));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(p.GetGLID(), 0u);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.Compile("#version 410 core\nvoid main() { gl_Position = nope; }\n", kRed));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Vertex Shader error: ", 0), 0u) << out;

    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.Compile(kFieldVS, kLinkMismatch));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;

    EXPECT_EQ(testenv::LivePrograms().size(), before);
    EXPECT_EQ(gl::ShaderProgram::CacheEntryCount(), entries);
    GLint shaders = 0;
    // GL has no call that lists shader objects, so names 1 to 2047 are probed. A shader marked for
    // deletion but still attached to a program counts too, so Compile must leave none attached.
    for (GLuint name = 1; name < 2048; ++name) shaders += glIsShader(name) == GL_TRUE ? 1 : 0;
    EXPECT_EQ(shaders, 0);
}

const gl::UniformName kGain{"gain"};
const gl::UniformName kAbsent{"absent"};

TEST(ShaderProgram, UniformLocationsAreCachedPerProgram) {
    testenv::Context();
    gl::ShaderProgram p;
    ASSERT_TRUE(p.Compile(kFieldVS, kRed));
    EXPECT_GE(p.Location(kGain), 0);
    // -1 is GL's answer for a name that is no active uniform, and a glUniform call at -1 does
    // nothing and raises no error.
    EXPECT_EQ(p.Location(kAbsent), -1);
    glUseProgram(p.GetGLID());
    p.SetFloat(kGain, 0.25f);
    p.SetFloat(kAbsent, 1.0f);  // silently ignored
    glUseProgram(0);
    EXPECT_FLOAT_EQ(testenv::UniformFloat(p.GetGLID(), "gain"), 0.25f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    p.Release();
}

TEST(ShaderProgram, ProgramDeletedBehindTheCacheIsNotReused) {
    testenv::Context();
    gl::ShaderProgram a;
    ASSERT_TRUE(a.Compile(kFieldVS, kRed));
    glDeleteProgram(a.GetGLID());
    gl::ShaderProgram b;
    ASSERT_TRUE(b.Compile(kFieldVS, kRed));
    // GL may hand out the deleted name again, so b's ID is not compared with a's; what counts is
    // that it names a living program.
    EXPECT_NE(b.GetGLID(), 0u);
    EXPECT_EQ(glIsProgram(b.GetGLID()), GL_TRUE);
    // a's late release must not delete b's program, even if both carry the same ID.
    a.Release();
    EXPECT_EQ(glIsProgram(b.GetGLID()), GL_TRUE);
    b.Release();
}

// A compile error in an effect's text points at the effect's own line,
// however long the library in front of it.
namespace {
class EffectProbe : public FXBase {
public:
    explicit EffectProbe(const char* source) { SetupEffect(source, {}); }
};
}  // namespace

TEST(ShaderProgram, EffectErrorsNameTheEffectsOwnLine) {
    testenv::Context();
    // The probe is a temporary that ends with this statement, so its text is kept in a string. The
    // undeclared name is on the effect's third line, hence the 3 looked for below.
    const std::string source =
        EffectProbe("// line 1\n\nvoid main() { fragColor = vec4(undeclaredName); }\n").MainFragmentSource();
    gl::ShaderProgram p;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(p.Compile(ffglqs::kEffectVertexShader, source.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    // Mesa prints the line and leaves the source string number at 0.
    EXPECT_NE(out.find(":3("), std::string::npos) << out;
    EXPECT_NE(out.find("undeclaredName"), std::string::npos) << out;
}
