// The command-line host's render job, and golden images of the look.
//
// Golden images: each case renders a few frames of the demo performer
// through the built plugin and compares the last one (over the
// checkerboard) with tests/golden/<case>.png. On a mismatch the actual and
// a difference image are written next to the test binary. Expected images
// change only deliberately: run with KYR_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "hostcore/Image.h"
#include "hostcore/PassTimes.h"
#include "hostcore/RenderJob.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenDir = KYR_GOLDEN_DIR;
const fs::path kOutDir = fs::path(KYR_TEST_OUT_DIR) / "golden_out";

hostcore::RenderOptions SmallRender(const std::string& name) {
    hostcore::RenderOptions o;
    o.pluginPath = KYR_PLUGIN_PATH;
    o.width = 192;
    o.height = 108;
    o.frames = 4;
    o.fps = {30, 1};
    o.outDir = (kOutDir / name).string();
    o.progress = false;
    return o;
}

struct GoldenCase {
    const char* name;
    std::vector<hostcore::ParameterSetting> settings;
};

}  // namespace

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesTheExpectedImage) {
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "golden renders need the host-time clock";
    const GoldenCase& c = GetParam();
    hostcore::RenderOptions o = SmallRender(c.name);
    o.settings = c.settings;
    hostcore::RenderReport report;
    std::string error;
    ASSERT_TRUE(hostcore::RunRender(o, &report, &error)) << error;
    EXPECT_EQ(report.framesRefused, 0);
    hostcore::Image actual;
    ASSERT_TRUE(hostcore::ReadPng(o.outDir + "/frame_0004.png", &actual, &error)) << error;

    const fs::path expectedPath = kGoldenDir / (std::string(c.name) + ".png");
    if (std::getenv("KYR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(hostcore::WritePng(expectedPath.string(), actual, &error)) << error;
        GTEST_SKIP() << "wrote " << expectedPath;
    }
    if (!fs::exists(expectedPath)) {
        FAIL() << "missing expected image " << expectedPath << " (render it with KYR_UPDATE_GOLDEN=1)";
    }
    hostcore::Image expected;
    ASSERT_TRUE(hostcore::ReadPng(expectedPath.string(), &expected, &error)) << error;
    const hostcore::ImageDifference d = hostcore::Compare(actual, expected);
    // Tolerance: llvmpipe renders the same bits run after run; a mean of one
    // level absorbs rounding differences between Mesa builds, while any
    // change of the look moves whole columns and edges.
    if (d.meanDifference > 1.0 || d.maxDifference > 64) {
        const fs::path actualPath = kOutDir / (std::string(c.name) + "_actual.png");
        const fs::path diffPath = kOutDir / (std::string(c.name) + "_diff.png");
        hostcore::WritePng(actualPath.string(), actual, &error);
        hostcore::WritePng(diffPath.string(), hostcore::DifferenceImage(actual, expected), &error);
        ADD_FAILURE() << c.name << ": mean difference " << d.meanDifference << ", largest " << d.maxDifference
                      << "; see " << actualPath << " and " << diffPath;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Look, Golden,
    ::testing::Values(GoldenCase{"default", {}},
                      GoldenCase{"full_frame_studio_3d", {{"Scope", "Full Frame"}, {"Studio_3D", "1"}}},
                      GoldenCase{"volume_mix_glitch", {{"Volume_3D", "1"}, {"Mix", "0.6"}, {"Columns", "60"}, {"Glitch", "1"}}},
                      GoldenCase{"half_scale_luma_key", {{"Render_Scale", "50%"}, {"Mask_Source", "Luma Key"}, {"Luma_Key", "0.3"}}}),
    [](const ::testing::TestParamInfo<GoldenCase>& p) { return std::string(p.param.name); });

TEST(RenderJob, ClearErrors) {
    struct Case {
        std::function<void(hostcore::RenderOptions&)> change;
        const char* message;
    } cases[] = {
        {[](hostcore::RenderOptions& o) { o.input = "/no/such/clip.png"; }, "no such file: /no/such/clip.png"},
        {[](hostcore::RenderOptions& o) { o.input = "/no/such/%04d.png"; }, "no such file: /no/such/0001.png"},
        {[](hostcore::RenderOptions& o) { o.settings = {{"Colums", "100"}}; }, "unknown parameter 'Colums'"},
        {[](hostcore::RenderOptions& o) { o.settings = {{"Scope", "Everything"}}; },
         "unknown option 'Everything' for Scope (options: \"Full Frame\", \"Person\")"},
        {[](hostcore::RenderOptions& o) { o.settings = {{"Columns", "lots"}}; }, "'lots' is not a number for Columns"},
        {[](hostcore::RenderOptions& o) { o.width = 0; }, "the output size must be at least 1x1"},
        {[](hostcore::RenderOptions& o) { o.pluginPath = "/no/plugin.so"; }, "no such plugin: /no/plugin.so"},
        {[](hostcore::RenderOptions& o) {
             o.sheetVary = "Columns";
             o.sheetPath = (kOutDir / "vary.png").string();
         },
         "--sheet-vary wants Name=value1,value2,..."},
        {[](hostcore::RenderOptions& o) { o.sheetVary = "Columns=1,2"; },
         "--sheet-vary draws a contact sheet: give it a file with --sheet"},
    };
    for (const Case& c : cases) {
        hostcore::RenderOptions o = SmallRender("errors");
        o.outDir.clear();
        c.change(o);
        hostcore::RenderReport report;
        std::string error;
        EXPECT_FALSE(hostcore::RunRender(o, &report, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // An unreadable image.
    const fs::path bogus = kOutDir / "not_a_picture.png";
    fs::create_directories(kOutDir);
    std::FILE* f = std::fopen(bogus.c_str(), "wb");
    std::fputs("hello", f);
    std::fclose(f);
    hostcore::RenderOptions o = SmallRender("errors");
    o.input = bogus.string();
    hostcore::RenderReport report;
    std::string error;
    EXPECT_FALSE(hostcore::RunRender(o, &report, &error));
    EXPECT_NE(error.find("is not a PNG image"), std::string::npos) << error;

    int w = 0, h = 0;
    EXPECT_FALSE(hostcore::ParseSize("0x100", &w, &h));
    EXPECT_FALSE(hostcore::ParseSize("640", &w, &h));
    EXPECT_FALSE(hostcore::ParseSize("640x360x2", &w, &h));
    EXPECT_TRUE(hostcore::ParseSize("640x360", &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
}

// A PNG sequence in, a video and a settings sheet out, through ffmpeg.
TEST(RenderJob, SequenceInVideoAndSheetOut) {
    hostcore::RenderOptions first = SmallRender("sequence_source");
    first.frames = 2;
    first.background = hostcore::Background::Transparent;
    hostcore::RenderReport report;
    std::string error;
    ASSERT_TRUE(hostcore::RunRender(first, &report, &error)) << error;

    hostcore::RenderOptions o = SmallRender("sequence_render");
    o.input = first.outDir + "/frame_%04d.png";
    o.frames = 3;  // past the last file the sequence holds its last frame
    o.videoPath = (kOutDir / "sequence.mp4").string();
    o.sheetPath = (kOutDir / "sequence_sheet.png").string();
    o.sheetVary = "Columns=40,400";
    o.sheetFrame = 2;
    hostcore::RenderReport second;
    ASSERT_TRUE(hostcore::RunRender(o, &second, &error)) << error;
    // The clip's 3 frames, and each value's cell drawn over frames 1 to 3.
    EXPECT_EQ(second.framesRendered, 3 + 2 * 3);
    EXPECT_EQ(second.clipEndedAt, 3);
    EXPECT_GT(fs::file_size(o.videoPath), 1000u);
    hostcore::Image sheet;
    ASSERT_TRUE(hostcore::ReadPng(o.sheetPath, &sheet, &error)) << error;
    EXPECT_EQ(sheet.width, 2 * 192 + 3 * 4);
    // Each cell names its value in white at its top left ("40", "400").
    for (const int cell : {0, 1}) {
        int white = 0;
        for (int y = 4; y < 24; ++y)
            for (int x = 4 + cell * 196; x < 44 + cell * 196; ++x) white += sheet.At(x, y)[0] == 255;
        EXPECT_GT(white, 10) << "cell " << cell;
    }
    // A label longer than its picture is clipped to it.
    hostcore::Image tiny(3, 3);
    hostcore::Label(&tiny, "a long label", 2);
    EXPECT_EQ(tiny.rgba.size(), 36u);

    // The video back in, and a file that is no video.
    hostcore::RenderOptions fromVideo = SmallRender("video_source");
    fromVideo.input = o.videoPath;
    fromVideo.frames = 5;  // longer than the clip: it holds its last frame
    hostcore::RenderReport third;
    ASSERT_TRUE(hostcore::RunRender(fromVideo, &third, &error)) << error;
    EXPECT_EQ(third.framesRendered, 5);
    fromVideo.input = (kOutDir / "not_a_video.mp4").string();
    std::FILE* text = std::fopen(fromVideo.input.c_str(), "wb");
    std::fputs("no frames in here", text);
    std::fclose(text);
    EXPECT_FALSE(hostcore::RunRender(fromVideo, &third, &error));
    EXPECT_EQ(error.rfind("cannot read a video frame from", 0), 0u) << error;
}

// The pass timer's report as the tools get it: the last one in the text,
// every pass by the name the plugin gives it; a cut or missing report is
// not present.
TEST(PassTimes, ReadFromTheLastReport) {
    const hostcore::PassTimes times = hostcore::ParsePassTimes(
        "noise\npasses ms: stab 1.000 fields 2.000 echo 0.000 pre 0.000 state 0.000 main 9.000 blit 0.000 debris 0.000\n"
        "passes ms: stab 1.500 fields 2.250 echo 0.000 pre 0.000 state 0.000 main 8.125 blit 0.500 debris 3.000\n");
    ASSERT_TRUE(times.present);
    const std::vector<std::pair<std::string, double>> expected = {{"stab", 1.5},  {"fields", 2.25}, {"echo", 0.0},
                                                                  {"pre", 0.0},   {"state", 0.0},   {"main", 8.125},
                                                                  {"blit", 0.5},  {"debris", 3.0}};
    ASSERT_EQ(times.passes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(times.passes[k].name, expected[k].first);
        EXPECT_DOUBLE_EQ(times.passes[k].ms, expected[k].second) << expected[k].first;
    }
    EXPECT_DOUBLE_EQ(times.Ms("main"), 8.125);
    EXPECT_FALSE(hostcore::ParsePassTimes("passes ms: stab 1.0 fields 2.0 echo\n").present);
    EXPECT_FALSE(hostcore::ParsePassTimes("compiled\n").present);
}
