// The shader clock, read back from the main program's uniforms after each
// process-frame call (of a test effect whose main program reads the
// clock uniforms). The mode is chosen once per process, so each suite
// runs in its own process: ctest runs HostTimeClock with FX_DEMO_CLOCK set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "hostcore/HostGL.h"
#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

namespace {

struct ClockReading {
    float time;
    float deltaTime;
    int frame;
};

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        testenv::Context();
        input.Create(64, 36, nullptr);
        output.Create(64, 36);
        instance = testenv::Plugin(TEST_EFFECT_MEMORY_PATH).Instantiate(64, 36);
        ASSERT_NE(instance, nullptr);
        program = testenv::ProgramWithUniform("echoTex0");
        ASSERT_NE(program, 0u);
    }
    void TearDown() override { testenv::Plugin(TEST_EFFECT_MEMORY_PATH).Deinstantiate(instance); }

    ClockReading Frame() {
        output.BindAndClear();
        testenv::Plugin(TEST_EFFECT_MEMORY_PATH).ProcessFrame(instance, input.Record(), output.Fbo());
        return {testenv::UniformFloat(program, "time"), testenv::UniformFloat(program, "deltaTime"),
                testenv::UniformInt(program, "frame")};
    }

    hostcore::HostTexture input;
    hostcore::HostFramebuffer output;
    void* instance = nullptr;
    GLuint program = 0;
};

}  // namespace

TEST_F(ClockTest, SystemClockRunsFromConstruction) {
    if (std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "host-time process";
    const ClockReading first = Frame();
    EXPECT_EQ(first.frame, 1);
    EXPECT_GT(first.time, 0.0f);
    EXPECT_LT(first.time, 60.0f);
    EXPECT_FLOAT_EQ(first.deltaTime, first.time);
    testenv::Plugin(TEST_EFFECT_MEMORY_PATH).SetTime(instance, 1000.0);  // ignored in this mode
    const ClockReading second = Frame();
    EXPECT_EQ(second.frame, 2);
    EXPECT_GE(second.time, first.time);
    EXPECT_LT(second.time, 60.0f);
    EXPECT_FLOAT_EQ(second.deltaTime, second.time - first.time);
}

TEST_F(ClockTest, HostTimeWrapsAndLimitsItsStep) {
    if (!std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "system-clock process";
    const ClockReading before = Frame();  // no time sent yet
    EXPECT_EQ(before.frame, 1);
    EXPECT_FLOAT_EQ(before.time, 0.0f);
    EXPECT_FLOAT_EQ(before.deltaTime, 0.0f);
    struct Step {
        double host;
        float time;
        float deltaTime;
    } steps[] = {
        {1.0, 1.0f, 0.25f},          // a step of a whole second is limited
        {1.1, 1.1f, 0.1f},
        {1.1, 1.1f, 0.0f},           // standing clock
        {0.5, 0.5f, 0.0f},           // seek backwards
        {4095.9, 4095.9f, 0.25f},
        {4096.1, 0.1f, 0.0f},        // wrap at 4096 s
        {-1.0, -1.0f, 0.0f},         // the sign follows the host time
        {8192.0 + 2.0, 2.0f, 0.25f},
    };
    int frame = 1;
    for (const Step& s : steps) {
        ASSERT_EQ(testenv::Plugin(TEST_EFFECT_MEMORY_PATH).SetTime(instance, s.host), ffgl::kSuccess);
        const ClockReading r = Frame();
        EXPECT_EQ(r.frame, ++frame);
        EXPECT_NEAR(r.time, s.time, 1e-3f) << s.host;
        EXPECT_NEAR(r.deltaTime, s.deltaTime, 1e-3f) << s.host;
    }
}
