// GLEW is initialised once per process at the first instantiation; its
// failure is remembered. Runs in its own process.
#include <gtest/gtest.h>

#include "support/GLTestEnv.h"
#include "support/PluginFixture.h"

TEST(Glew, FailureAtTheFirstInstantiationIsFinal) {
    hostcore::HeadlessGL::ReleaseCurrent();
    hostcore::PluginHost& host = testenv::Plugin();
    EXPECT_EQ(host.Instantiate(640, 360), nullptr);  // no context: GLEW cannot load
    testenv::Context();
    EXPECT_EQ(host.Instantiate(640, 360), nullptr);  // not tried again
    EXPECT_TRUE(testenv::LivePrograms().empty());
    EXPECT_EQ(host.NumParameters(), 22u);            // metadata still answers
}
