// What an instance builds ahead of need, through plugMain in a process of
// its own (programs are shared within a GL context, so a process that
// drew before would have them all): after its first 30 frames, no live
// change of a show makes a frame compile what it draws with. A frame may
// still build the one program a frame the build-ahead takes on for the
// new settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostcore/DemoPerformer.h"
#include "support/TestInstance.h"
#include "support/GLTestEnv.h"

TEST(BuildAhead, AfterThirtyFramesALiveChangeCompilesNothingItDrawsWith) {
    testenv::Instance rig(KYR_PLUGIN_PATH, 320, 180, 320, 180);
    int clock = 0;
    auto frame = [&]() {
        const double t = 0.5 + clock++ / 30.0;
        ASSERT_EQ(rig.Frame(hostcore::DemoPerformer(320, 180, t), t), ffgl::kSuccess);
    };
    for (int i = 0; i < 30; ++i) frame();
    struct Change {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<Change> changes = {
        {"debris on", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::Fragment)}, {"Debris", 0.8f}}},
        {"the cloud shape's material", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::GasFire)}}},
        {"a fluttering material", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::LeafPaper)}}},
        {"a snapping material", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::Digital)}}},
        {"the studio 3D step", {{"Studio_3D", 0.8f}, {"Volume_3D", 0.6f}}},
        {"the motion reveal", {{"Motion_Mode", testenv::OptionValue(rig.host, "Motion_Mode", "Motion")}}},
        {"render scale 50 %", {{"Render_Scale", testenv::OptionValue(rig.host, "Render_Scale", "50%")}}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const size_t before = testenv::LivePrograms().size();
        for (const auto& [name, value] : c.settings) rig.Set(name, value);
        frame();
        // Debris alone would link seven programs here, the clouds three.
        EXPECT_LE(testenv::LivePrograms().size(), before + 1);
        for (int i = 0; i < 4; ++i) frame();
    }
}
