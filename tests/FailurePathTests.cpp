// Instantiations that fail leave nothing behind and say why on stdout.
#include <gtest/gtest.h>

#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace {

hostcore::PluginHost& Load(const char* path) {
    static std::vector<std::unique_ptr<hostcore::PluginHost>> loaded;
    loaded.push_back(std::make_unique<hostcore::PluginHost>());
    std::string error;
    EXPECT_TRUE(loaded.back()->Load(path, &error)) << error;
    return *loaded.back();
}

}  // namespace

TEST(FailedInstantiation, BrokenMainProgram) {
    testenv::Context();
    hostcore::PluginHost& host = Load(TEST_EFFECT_BROKEN_MAIN_PATH);
    const auto before = testenv::LivePrograms();
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.Instantiate(640, 360), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    EXPECT_EQ(testenv::LivePrograms(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(FailedInstantiation, BrokenStateProgramReleasesWhatInitCompiled) {
    testenv::Context();
    hostcore::PluginHost& host = Load(TEST_EFFECT_BROKEN_STATE_PATH);
    const auto before = testenv::LivePrograms();
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.Instantiate(640, 360), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Fragment Shader error: "), std::string::npos) << out;
    EXPECT_NE(out.find("fxState"), std::string::npos) << out;
    EXPECT_EQ(testenv::LivePrograms(), before);
    // A later attempt fails the same way; nothing is cached from the first.
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.Instantiate(640, 360), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testenv::LivePrograms(), before);
}

TEST(Instantiation, OptionalProgramsFollowTheEffectsSwitches) {
    testenv::Context();
    hostcore::PluginHost& host = Load(TEST_EFFECT_MEMORY_PATH);
    const auto before = testenv::LivePrograms();
    void* instance = host.Instantiate(640, 360);
    ASSERT_NE(instance, nullptr);
    // main and its starting variant, the look's reach (blocks and tiles),
    // mask, blur, state, pre, input copy, physics terms, step and its float
    // copy, two stabilisers and the input's by tiles (with its tiles and
    // the blocks of what it drew), the field regions' two block programs
    // and flags: no motion (own Motion_Sens) and no inertia low-pass
    // (reads bodyVel).
    EXPECT_EQ(testenv::LivePrograms().size() - before.size(), 20u);
    EXPECT_EQ(testenv::ProgramWithUniform("sens"), 0u);
    EXPECT_EQ(testenv::ProgramWithUniform("aspYX"), 0u);
    EXPECT_EQ(host.FindParameter("Studio_3D"), -1);
    EXPECT_EQ(host.FindParameter("Motion_Mode"), -1);
    EXPECT_EQ(host.Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(testenv::LivePrograms(), before);
}
