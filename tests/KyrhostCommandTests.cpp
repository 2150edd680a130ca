// kyrhost as a user meets it, run as a program: the commands' conventions,
// info for scripts, parameters by the names users read, and outputs
// checked before the first frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

Outcome Kyrhost(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KYRHOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r;
    platform::ChildProcess child;
    if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &r.output)) return r;
    char buffer[4096];
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) r.output.append(buffer, n);
    r.status = child.Finish();
    return r;
}

bool Has(const Outcome& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// A render of one small frame with `extra` arguments.
Outcome Render(std::vector<std::string> extra) {
    std::vector<std::string> args = {"render", "--frames", "1", "--size", "64x36", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Kyrhost(args);
}

fs::path Scratch(const std::string& name) {
    const fs::path p = fs::temp_directory_path() / ("kyrhost_commands_" + name);
    std::error_code ec;
    fs::remove_all(p, ec);
    return p;
}

}  // namespace

TEST(KyrhostCommands, UnknownCommandsHelpAndVersionFollowTheUsualConventions) {
    const Outcome unknown = Kyrhost({"frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "kyrhost: unknown command 'frobnicate'; see kyrhost --help\n");

    const Outcome help = Kyrhost({"help", "render"});
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_TRUE(Has(help, "kyrhost render")) << help.output;
    EXPECT_TRUE(Has(help, "--sheet-vary")) << help.output;
    EXPECT_FALSE(Has(help, "kyrhost validate")) << help.output;

    const Outcome usage = Kyrhost({"--help"});
    EXPECT_EQ(usage.status, 0);
    for (const char* command : {"info", "render", "preview", "validate", "cost", "bench", "compare"})
        EXPECT_TRUE(Has(usage, std::string("  ") + command + " ")) << command << "\n" << usage.output;

    const Outcome version = Kyrhost({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kyrhost ", 0), 0u) << version.output;
}

TEST(KyrhostCommands, InfoJsonDescribesAMixerForScripts) {
    const Outcome r = Kyrhost({"info", COST_PROBE_MIXER_PATH, "--json"});
    ASSERT_EQ(r.status, 0) << r.output;
    const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.output;
    EXPECT_EQ(j.value("type", ""), "mixer");
    EXPECT_EQ(j["capabilities"].value("min_inputs", 0), 2);
    ASSERT_TRUE(j["parameters"].is_array());
    ASSERT_FALSE(j["parameters"].empty());
    EXPECT_TRUE(j["parameters"][0].contains("display_name"));
}

TEST(KyrhostCommands, ParametersAreFoundByTheNamesUsersRead) {
    const fs::path sheet = Scratch("names.png");
    // The displayed name in any case, blanks around '=', a quoted label in any case.
    const Outcome ok = Render({"--sheet", sheet.string(), "--set", "render scale=50%", "--set", "Scope = \"full frame\"",
                           "--set", "MOTION_MODE=Motion"});
    EXPECT_EQ(ok.status, 0) << ok.output;
    EXPECT_TRUE(fs::exists(sheet)) << ok.output;

    const Outcome slip = Render({"--sheet", sheet.string(), "--set", "Colums=3"});
    EXPECT_EQ(slip.status, 1);
    EXPECT_TRUE(Has(slip, "unknown parameter 'Colums'; did you mean 'Columns'?")) << slip.output;

    const Outcome label = Render({"--sheet", sheet.string(), "--set", "Scope=Ful Frame"});
    EXPECT_EQ(label.status, 1);
    EXPECT_TRUE(Has(label, "did you mean \"Full Frame\"?")) << label.output;

    const Outcome clamped = Render({"--sheet", sheet.string(), "--set", "Columns=500"});
    EXPECT_EQ(clamped.status, 0) << clamped.output;
    EXPECT_TRUE(Has(clamped, "warning: Columns=500 is outside 30 .. 400: 400 is sent")) << clamped.output;
}

TEST(KyrhostCommands, OutputsAreCheckedBeforeTheFirstFrame) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };
    const fs::path used = Scratch("used");
    fs::create_directories(used);
    std::ofstream(used / "frame_0009.png") << "old";
    const std::vector<Case> cases = {
        {"a sheet in a folder that does not exist", {"--sheet", (Scratch("none") / "s.png").string()}, "does not exist"},
        {"a video of an unknown kind", {"--video", Scratch("v.xyz").string()}, "give a .mp4"},
        {"an --out folder that holds files", {"--out", used.string()}, "give -y to overwrite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = Render(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r, c.says)) << r.output;
        EXPECT_FALSE(Has(r, "rendered")) << r.output;
    }
    // -y renders into it, the old frames gone.
    const Outcome overwrite = Render({"--out", used.string(), "-y"});
    EXPECT_EQ(overwrite.status, 0) << overwrite.output;
    EXPECT_TRUE(fs::exists(used / "frame_0001.png"));
    EXPECT_FALSE(fs::exists(used / "frame_0009.png"));
    EXPECT_TRUE(Has(overwrite, "rendered 1 frame of 64x36")) << overwrite.output;

    const Outcome nothing = Render({});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_TRUE(Has(nothing, "warning: nothing will be written")) << nothing.output;
}
