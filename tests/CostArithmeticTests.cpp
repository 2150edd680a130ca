// `kyrhost cost` on probe plugins whose cost is known: the arithmetic a
// real GPU compiler gives their passes, the loops' measured trips, the
// inputs a mixer and a source are given, and the cycle guard.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const char* const kFamilies[] = {"vangogh", "navi23", "gfx1100", "renoir"};

struct CostRun {
    int status = -1;
    std::string output;
    json report;
};

// `kyrhost cost PLUGIN --full` at 256x128, one frame, with `extra` arguments.
CostRun Cost(const std::string& plugin, const std::vector<std::string>& extra) {
    static int serial = 0;
    const fs::path out = fs::temp_directory_path() / ("kyr_cost_arithmetic_" + std::to_string(serial++) + ".json");
    std::vector<std::string> argv = {KYRHOST_PATH, "cost", plugin, "--size", "256x128", "--frames", "1", "--full",
                                     "--json", out.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    CostRun r;
    platform::ChildProcess child;
    std::string error;
    if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error)) {
        r.output = error;
        return r;
    }
    char buffer[4096];
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) r.output.append(buffer, n);
    r.status = child.Finish();
    std::ifstream in(out);
    if (in) r.report = json::parse(in, nullptr, false);
    std::error_code ec;
    fs::remove(out, ec);
    return r;
}

const json& FirstPass(const CostRun& r) { return r.report["passes"][0]; }

double Cycles(const CostRun& r, const char* family) {
    return FirstPass(r)["arithmetic"][family].value("cycles_per_output_pixel", 0.0);
}

TEST(CostArithmetic, TwiceTheDependentMultiplyAddsTwiceTheCycles) {
    const CostRun once = Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 128"});
    const CostRun twice = Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 256"});
    ASSERT_EQ(once.status, 0) << once.output;
    ASSERT_EQ(twice.status, 0) << twice.output;
    for (const char* family : kFamilies) {
        SCOPED_TRACE(family);
        ASSERT_GT(Cycles(once, family), 0.0) << FirstPass(once).dump(1);
        EXPECT_NEAR(Cycles(twice, family) / Cycles(once, family), 2.0, 0.2);
        // The instructions the compiler made, and its estimate per wave.
        const json& a = FirstPass(once)["arithmetic"][family];
        EXPECT_GT(a.value("instructions", 0.0), 128.0);
        EXPECT_GT(a.value("vgprs", 0.0), 0.0);
        EXPECT_GT(a.value("waves_per_simd", 0.0), 0.0);
        EXPECT_GT(a.value("latency", 0.0), 0.0);
    }
    // The frame's total is its one pass.
    EXPECT_DOUBLE_EQ(once.report["per_output_pixel"]["cycles"].value("navi23", 0.0), Cycles(once, "navi23"));
}

TEST(CostArithmetic, TheSameTextLinkedTwiceGivesTheSameStatistics) {
    const CostRun a = Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 128"});
    const CostRun b = Cost(COST_PROBE_OWN_LOADER_PATH, {"--set", "Pass=MAD 128"});
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    EXPECT_EQ(FirstPass(a)["arithmetic"], FirstPass(b)["arithmetic"]);
}

TEST(CostArithmetic, ADataDependentLoopReportsItsMeanTripsAndIsWeighedByThem) {
    const CostRun r = Cost(COST_PROBE_PATH, {"--set", "Pass=Data Loop", "--families", "navi23"});
    ASSERT_EQ(r.status, 0) << r.output;
    const json& loops = FirstPass(r)["loops"];
    ASSERT_EQ(loops.size(), 1u) << FirstPass(r).dump(1);
    EXPECT_NEAR(loops[0].value("mean_trips", 0.0), 7.5, 7.5 * 0.01);
    EXPECT_EQ(loops[0].value("fewest", -1.0), 0.0);
    EXPECT_EQ(loops[0].value("most", -1.0), 15.0);
    EXPECT_NE(r.output.find("mean 7.500"), std::string::npos) << r.output;

    // The compiler's estimate takes the loop to make 8 trips; the weighed
    // figure puts the body's cost, split off by a single-pass compile, at
    // the 7.5 it made.
    const double body = loops[0]["body_cycles_per_trip"].value("navi23", 0.0);
    EXPECT_GT(body, 0.0) << loops[0].dump(1);
    const json& a = FirstPass(r)["arithmetic"]["navi23"];
    EXPECT_NEAR(a["trip_weighted"].value("inverse_throughput", 0.0),
                a.value("inverse_throughput", 0.0) - body * (8.0 - 7.5), 1e-6);
    EXPECT_LT(r.report["per_output_pixel"]["cycles_trip_weighted"].value("navi23", 0.0),
              r.report["per_output_pixel"]["cycles"].value("navi23", 0.0));
    EXPECT_NE(r.output.find("the frame, loops by their trips"), std::string::npos) << r.output;

    // Straight code has nothing to weigh.
    const CostRun straight = Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 128", "--families", "navi23"});
    ASSERT_EQ(straight.status, 0) << straight.output;
    EXPECT_FALSE(FirstPass(straight)["arithmetic"]["navi23"].contains("trip_weighted"));
    EXPECT_FALSE(straight.report["per_output_pixel"].contains("cycles_trip_weighted"));
}

// The probe links its four programs at instantiation and asks for each
// link's outcome at once: each build is waited for there, none in a frame.
TEST(CostArithmetic, ProgramsBuiltAtInstantiationAreCountedAsWaitedForThere) {
    const CostRun r = Cost(COST_PROBE_PATH, {"--families", "none"});
    ASSERT_EQ(r.status, 0) << r.output;
    const json& builds = r.report["program_builds"];
    EXPECT_EQ(builds["instantiation"]["linked"].size(), 4u) << builds.dump(1);
    EXPECT_EQ(builds["instantiation"]["waited"].size(), 4u) << builds.dump(1);
    EXPECT_TRUE(builds["frames"].empty()) << builds.dump(1);
    EXPECT_NE(r.output.find("programs built at instantiation: 4 linked, 4 waited for"), std::string::npos) << r.output;
}

TEST(CostArithmetic, AMixerGetsTwoInputsAndASourceNone) {
    const CostRun mixer = Cost(COST_PROBE_MIXER_PATH, {"--families", "none"});
    ASSERT_EQ(mixer.status, 0) << mixer.output;
    EXPECT_DOUBLE_EQ(mixer.report["per_output_pixel"].value("fragments", 0.0), 1.0);
    EXPECT_DOUBLE_EQ(mixer.report["per_output_pixel"].value("texels", 0.0), 2.0);
    const CostRun source = Cost(COST_PROBE_SOURCE_PATH, {"--families", "navi23"});
    ASSERT_EQ(source.status, 0) << source.output;
    EXPECT_DOUBLE_EQ(source.report["per_output_pixel"].value("fragments", 0.0), 1.0);
    EXPECT_DOUBLE_EQ(source.report["per_output_pixel"].value("texels", 0.0), 0.0);
    EXPECT_GT(Cycles(source, "navi23"), 0.0);
}

// A family no driver knows is the user's mistake: a usage error that names
// it, before anything is drawn.
TEST(CostArithmetic, AnUnknownFamilyIsAUsageError) {
    const CostRun r = Cost(COST_PROBE_PATH, {"--families", "nvidia,navi23"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("no GPU family 'nvidia'"), std::string::npos) << r.output;
}

// The short report (no --full): the dearest passes with one family's
// cycles, the frame, and why the driver's count parts from the counter's.
TEST(CostArithmetic, TheShortReportListsTheDearestPassesAndOneFamily) {
    static int serial = 0;
    const fs::path out = fs::temp_directory_path() / ("kyr_cost_short_" + std::to_string(serial++) + ".json");
    platform::ChildProcess child;
    std::string error, text;
    ASSERT_TRUE(child.Start({KYRHOST_PATH, "cost", COST_PROBE_PATH, "--size", "256x128", "--frames", "1", "--json",
                             out.string()},
                            platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error))
        << error;
    char buffer[4096];
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    EXPECT_EQ(child.Finish(), 0) << text;
    EXPECT_NE(text.find("dearest of"), std::string::npos) << text;
    EXPECT_NE(text.find("navi23 cyc/px"), std::string::npos) << text;
    EXPECT_EQ(text.find("vangogh"), std::string::npos) << text;
    std::ifstream in(out);
    const json report = json::parse(in, nullptr, false);
    EXPECT_EQ(report["arithmetic"]["families"].size(), 1u);
    std::error_code ec;
    fs::remove(out, ec);
}

// The guard holds each pass's cycles for the baseline's family, where the
// compiler is the baseline's; elsewhere it says why it does not.
TEST(CostArithmetic, TheGuardFailsAPassWhoseCyclesRoseAndNamesIt) {
    const CostRun base = Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 128", "--families", "navi23"});
    ASSERT_EQ(base.status, 0) << base.output;
    const fs::path file = fs::temp_directory_path() / "kyr_cost_arithmetic_baseline.json";
    auto check = [&](const json& baseline) {
        std::ofstream(file) << baseline.dump();
        return Cost(COST_PROBE_PATH, {"--set", "Pass=MAD 128", "--families", "navi23", "--baseline", file.string()});
    };
    const CostRun same = check(base.report);
    EXPECT_EQ(same.status, 0) << same.output;

    json cheaper = base.report;  // as though the pass had been 20 % cheaper
    json& was = cheaper["passes"][0]["arithmetic"]["navi23"]["cycles_per_output_pixel"];
    was = was.get<double>() / 1.2;
    const CostRun rose = check(cheaper);
    EXPECT_EQ(rose.status, 1);
    EXPECT_NE(rose.output.find("pass 'cost probe MAD 128 on 256x128': navi23 cycles"), std::string::npos) << rose.output;
    EXPECT_NE(rose.output.find("(+20.0%)"), std::string::npos) << rose.output;

    json otherMesa = cheaper;
    for (json& f : otherMesa["arithmetic"]["families"]) f["driver"] = "Mesa 0.0.1";
    const CostRun skipped = check(otherMesa);
    EXPECT_EQ(skipped.status, 0) << skipped.output;
    EXPECT_NE(skipped.output.find("cost: cycles not checked: the baseline's cycles are from Mesa 0.0.1"),
              std::string::npos)
        << skipped.output;
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace
