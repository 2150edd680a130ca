// kyrhost as a user meets it, run as a program: the commands' conventions,
// info for scripts, parameters by the names users read, and outputs
// checked before the first frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hostcore/Image.h"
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

// A render of `frames` small frames with `extra` arguments.
Outcome Render(const std::vector<std::string>& extra, int frames = 1) {
    std::vector<std::string> args = {"render", "--frames", std::to_string(frames), "--size", "64x36", "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Kyrhost(args);
}

std::string ReadText(const fs::path& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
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

    const Outcome slip = Render({"-y", "--sheet", sheet.string(), "--set", "Colums=3"});
    EXPECT_EQ(slip.status, 1);
    EXPECT_TRUE(Has(slip, "unknown parameter 'Colums'; did you mean 'Columns'?")) << slip.output;

    const Outcome label = Render({"-y", "--sheet", sheet.string(), "--set", "Scope=Ful Frame"});
    EXPECT_EQ(label.status, 1);
    EXPECT_TRUE(Has(label, "did you mean \"Full Frame\"?")) << label.output;

    // A text parameter takes its text.
    const Outcome text = Kyrhost({"render", "--plugin", PROBE_TEXT_PATH, "--frames", "1", "--size", "32x16", "--quiet",
                                  "-y", "--sheet", sheet.string(), "--set", "label=hello world"});
    EXPECT_EQ(text.status, 0) << text.output;

    const Outcome clamped = Render({"-y", "--sheet", sheet.string(), "--set", "Columns=500"});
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

// Each kind of plugin gets the inputs it takes: a mixer two (each may be
// chosen), a source none; an effect given two is refused in its own terms.
TEST(KyrhostCommands, EachKindOfPluginGetsTheInputsItTakes) {
    const fs::path dir = Scratch("inputs");
    fs::create_directories(dir);
    // Red over the left half, green over the right.
    hostcore::Image left(32, 16), right(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* l = left.At(x, y);
            uint8_t* r = right.At(x, y);
            if (x < 16) l[0] = l[3] = 255;
            else r[1] = r[3] = 255;
        }
    std::string error;
    ASSERT_TRUE(hostcore::WritePng((dir / "left.png").string(), left, &error)) << error;
    ASSERT_TRUE(hostcore::WritePng((dir / "right.png").string(), right, &error)) << error;

    const Outcome mixed = Kyrhost({"render", "--plugin", PROBE_ADDING_MIXER_PATH, "--frames", "1", "--size", "32x16",
                                   "--quiet", "--background", "none", "--set", "Gain=1", "--input",
                                   (dir / "left.png").string(), "--input", (dir / "right.png").string(), "--out",
                                   (dir / "out").string()});
    ASSERT_EQ(mixed.status, 0) << mixed.output;
    hostcore::Image out;
    ASSERT_TRUE(hostcore::ReadPng((dir / "out" / "frame_0001.png").string(), &out, &error)) << error;
    EXPECT_GT(out.At(4, 8)[0], 250);  // the first input
    EXPECT_LT(out.At(4, 8)[1], 5);
    EXPECT_GT(out.At(28, 8)[1], 250);  // the second
    EXPECT_LT(out.At(28, 8)[0], 5);

    const Outcome effect = Render({"--input", "demo", "--input", "demo"});
    EXPECT_EQ(effect.status, 1);
    EXPECT_TRUE(Has(effect, "KyrStrataflux")) << effect.output;
    EXPECT_TRUE(Has(effect, "is an effect: it takes 1 input, and 2 inputs were given")) << effect.output;

    const Outcome source = Kyrhost({"render", "--plugin", COST_PROBE_SOURCE_PATH, "--frames", "1", "--size", "32x16",
                                    "--quiet", "--sheet", (dir / "source.png").string()});
    EXPECT_EQ(source.status, 0) << source.output;
    EXPECT_TRUE(fs::exists(dir / "source.png"));
}

// A 10 fps clip plays at its own speed by default, and says when it ended.
TEST(KyrhostCommands, AClipPlaysAtItsOwnRateAndSaysWhenItEnds) {
    const fs::path clip = Scratch("ten.mp4");
    platform::ChildProcess maker;
    std::string error;
    ASSERT_TRUE(maker.Start({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=64x36:rate=10", "-t", "1", "-pix_fmt", "yuv420p", clip.string()},
                            platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error))
        << error;
    char buffer[1024];
    while (maker.ReadSome(buffer, sizeof buffer) > 0) {
    }
    ASSERT_EQ(maker.Finish(), 0);
    // Ten clip frames a second at 10 fps: the eleventh frame is past the end.
    const Outcome held = Render({"--input", clip.string(), "--sheet", Scratch("ten.png").string()}, 12);
    EXPECT_EQ(held.status, 0) << held.output;
    EXPECT_TRUE(Has(held, "the input ended at frame 11; its last frame was held (--loop starts it again)"))
        << held.output;
    // At 30 fps the same clip lasts 30 frames; --loop starts it again without a word.
    const Outcome fast = Render({"--fps", "30", "--input", clip.string(), "--sheet", Scratch("ten.png").string()}, 12);
    EXPECT_EQ(fast.status, 0) << fast.output;
    EXPECT_FALSE(Has(fast, "ended")) << fast.output;
    const Outcome looped = Render({"--loop", "--input", clip.string(), "--sheet", Scratch("ten.png").string()}, 12);
    EXPECT_EQ(looped.status, 0) << looped.output;
    EXPECT_FALSE(Has(looped, "ended")) << looped.output;
}

// bench's rows come from the plugin's own parameters: a mixer and a source
// get the defaults and the rows asked for, and none of ours.
TEST(KyrhostCommands, BenchRowsComeFromThePluginsOwnParameters) {
    const std::pair<const char*, const char*> plugins[] = {{PROBE_ADDING_MIXER_PATH, "gain=0.25"},
                                                           {COST_PROBE_SOURCE_PATH, "reads=0.5"}};
    for (const auto& [plugin, row] : plugins) {
        SCOPED_TRACE(plugin);
        const Outcome r = Kyrhost({"bench", plugin, "--size", "64x36", "--frames", "3", "--row", row});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(Has(r, "64x36   defaults")) << r.output;
        EXPECT_TRUE(Has(r, std::string("64x36   ") + row)) << r.output;
        for (const char* ours : {"Material", "Render_Scale", "debris", "passes ms"})
            EXPECT_FALSE(Has(r, ours)) << ours << "\n" << r.output;
    }
    const Outcome wrong = Kyrhost({"bench", PROBE_ADDING_MIXER_PATH, "--size", "64x36", "--row", "Gian=1"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(Has(wrong, "did you mean 'Gain'?")) << wrong.output;
}

// The validator as CI uses it: the checks listed and chosen, a JUnit
// report, and a file that is no plugin refused before anything runs.
TEST(KyrhostCommands, ValidateListsChoosesAndReportsChecksForCI) {
    const Outcome list = Kyrhost({"validate", "--list", "--only", "frames", "--skip", "frames.resize"});
    ASSERT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(Has(list, "frames.gl-errors  [conformance]\n")) << list.output;
    EXPECT_FALSE(Has(list, "frames.resize")) << list.output;
    EXPECT_FALSE(Has(list, "boundary.")) << list.output;

    const fs::path junit = Scratch("report.xml");
    const Outcome run = Kyrhost({"validate", PROBE_GL_ERROR_PATH, "--seed", "1", "--only", "frames.gl-errors", "--only",
                                 "render", "--junit", junit.string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "RUN   frames.render\n")) << run.output;
    EXPECT_TRUE(Has(run, "PASS  [conformance] frames.render (")) << run.output;
    EXPECT_FALSE(Has(run, "frames.host-state")) << run.output;
    // The failure's reason once, in the summary.
    const size_t first = run.output.find("GL_INVALID_ENUM");
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("GL_INVALID_ENUM", first + 1), std::string::npos) << run.output;
    EXPECT_TRUE(Has(run, "\ntime: ")) << run.output;

    const std::string xml = ReadText(junit);
    EXPECT_TRUE(xml.find("<testsuites name=\"kyrhost validate\" tests=\"2\" failures=\"1\"") != std::string::npos) << xml;
    EXPECT_TRUE(xml.find("name=\"gl-errors\"") != std::string::npos) << xml;
    EXPECT_TRUE(xml.find("<failure message=\"GL error GL_INVALID_ENUM") != std::string::npos) << xml;

    const Outcome notPlugin = Kyrhost({"validate", "/etc/passwd"});
    EXPECT_EQ(notPlugin.status, 2);
    EXPECT_EQ(notPlugin.output, "kyrhost validate: cannot load /etc/passwd: not a shared library or DLL\n");
}

namespace {

// A program of the system's (ffmpeg, ffprobe) run to its end: its status and output.
Outcome RunProgram(const std::vector<std::string>& argv) {
    Outcome r;
    platform::ChildProcess child;
    if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &r.output)) return r;
    char buffer[4096];
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) r.output.append(buffer, n);
    r.status = child.Finish();
    return r;
}

// A clip as cameras and editors write them: 4:3, 24000/1001 fps, MPEG-4
// with B-frames in an AVI (whose first frame a resampling to the same rate
// doubles), with a sound track; two seconds.
fs::path MakeClip() {
    const fs::path clip = Scratch("clip.avi");
    const Outcome made = RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc=size=96x72:rate=24000/1001", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "2",
                              "-c:v", "mpeg4", "-bf", "2", "-c:a", "mp3", "-shortest", clip.string()});
    EXPECT_EQ(made.status, 0) << made.output;
    return clip;
}

// ffprobe's value of `entry` for the first stream of `type` ("video", "audio").
std::string Probe(const fs::path& file, const char* type, const char* entry) {
    const Outcome r = RunProgram({"ffprobe", "-v", "error", "-select_streams", std::string(type == std::string("video") ? "v" : "a"),
                           "-show_entries", std::string("stream=") + entry, "-of", "default=nw=1:nk=1", file.string()});
    std::string value = r.output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

hostcore::Image Png(const fs::path& path) {
    hostcore::Image image;
    std::string error;
    EXPECT_TRUE(hostcore::ReadPng(path.string(), &image, &error)) << error;
    return image;
}

}  // namespace

// A plugin named as a person types it: by its bare name from its folder.
TEST(KyrhostCommands, APluginNamedByItsFileNameLoads) {
    const fs::path plugin = fs::relative(PROBE_ADDING_MIXER_PATH, fs::current_path());
    ASSERT_EQ(plugin.parent_path(), fs::path()) << "the test runs in the probes' folder: " << plugin;
    const Outcome info = Kyrhost({"info", plugin.string()});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_TRUE(Has(info, "Type:        mixer")) << info.output;
    const Outcome missing = Kyrhost({"validate", "no_such_plugin.so"});
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_TRUE(Has(missing, "no such file")) << missing.output;
}

// A clip keeps its size and shape unless asked otherwise, plays each of its
// frames once, as ffmpeg numbers them, from --start for --duration.
TEST(KyrhostCommands, AClipKeepsItsSizeAndEachFrameComesOnce) {
    const fs::path clip = MakeClip();
    const fs::path own = Scratch("own");
    const Outcome r = Kyrhost({"render", "--input", clip.string(), "--frames", "4", "--quiet", "--background", "none",
                               "--set", "Mix=0", "--set", "Inertia=0", "--out", own.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Has(r, "input 96x72: the output takes its size")) << r.output;
    const fs::path frames = Scratch("ffmpeg_frames");
    fs::create_directories(frames);
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", clip.string(), "-fps_mode", "passthrough", "-frames:v",
                   "4", (frames / "%04d.png").string()})
                  .status,
              0);
    for (int k = 1; k <= 4; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.png", k);
        const hostcore::Image ours = Png(own / ("frame_" + std::string(name)));
        EXPECT_EQ(ours.width, 96);
        EXPECT_LE(hostcore::Compare(ours, Png(frames / name)).maxDifference, 1) << "frame " << k;
    }

    // Into another shape: letterboxed by default (transparent bars), cropped or stretched when asked.
    struct Placed {
        const char* flag;
        const char* says;
        bool bars;
    };
    for (const Placed& p : {Placed{"--fit", "fitted (letterboxed)", true}, Placed{"--fill", "filled (cropped)", false},
                            Placed{"--stretch", "stretched", false}}) {
        SCOPED_TRACE(p.flag);
        const fs::path out = Scratch(std::string("placed") + p.flag);
        const Outcome placed = Kyrhost({"render", "--input", clip.string(), "--frames", "1", "--quiet", "--size", "192x72",
                                        p.flag, "--background", "none", "--set", "Mix=0", "--out", out.string()});
        ASSERT_EQ(placed.status, 0) << placed.output;
        EXPECT_TRUE(Has(placed, std::string("input 96x72, output 192x72: ") + p.says)) << placed.output;
        const hostcore::Image image = Png(out / "frame_0001.png");
        EXPECT_EQ(image.At(4, 36)[3] == 0, p.bars);  // the left edge: a bar, or the picture
        EXPECT_EQ(image.At(96, 36)[3], 255);         // the middle is the picture
    }

    // From one second in, half a second: 12 frames at 23.976.
    const fs::path part = Scratch("part");
    const Outcome cut = Kyrhost({"render", "--input", clip.string(), "--start", "1", "--duration", "0.5", "--quiet",
                                 "--background", "none", "--set", "Mix=0", "--set", "Inertia=0", "--out", part.string()});
    ASSERT_EQ(cut.status, 0) << cut.output;
    EXPECT_TRUE(Has(cut, "rendered 12 frames")) << cut.output;
    const fs::path later = Scratch("ffmpeg_later");
    fs::create_directories(later);
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-ss", "1", "-i", clip.string(), "-fps_mode", "passthrough",
                   "-frames:v", "1", (later / "0001.png").string()})
                  .status,
              0);
    EXPECT_LE(hostcore::Compare(Png(part / "frame_0001.png"), Png(later / "0001.png")).maxDifference, 1);
}

// Video out keeps what it is given: the alpha in a .mov (ProRes 4444), a
// frame rate of 24000/1001 exactly, the clip's sound with --audio; what it
// cannot keep (alpha in .mp4, an odd size) it says.
TEST(KyrhostCommands, VideoOutKeepsAlphaRateAndSoundOrSaysWhy) {
    const fs::path clip = MakeClip();
    const fs::path mov = Scratch("alpha.mov");
    const Outcome alpha = Render({"--background", "none", "--video", mov.string()}, 3);
    ASSERT_EQ(alpha.status, 0) << alpha.output;
    EXPECT_EQ(Probe(mov, "video", "codec_name"), "prores");
    EXPECT_NE(Probe(mov, "video", "pix_fmt").find("yuva"), std::string::npos);

    const fs::path mp4 = Scratch("alpha.mp4");
    const Outcome dropped = Render({"--background", "none", "--video", mp4.string()}, 3);
    ASSERT_EQ(dropped.status, 0) << dropped.output;
    EXPECT_TRUE(Has(dropped, "H.264 keeps no alpha")) << dropped.output;

    const fs::path odd = Scratch("odd.mp4");
    const Outcome padded = Kyrhost({"render", "--frames", "2", "--size", "65x37", "--quiet", "--video", odd.string()});
    ASSERT_EQ(padded.status, 0) << padded.output;
    EXPECT_TRUE(Has(padded, "65x37 is written as 66x38")) << padded.output;

    const fs::path rate = Scratch("rate.mp4");
    const Outcome kept = Kyrhost({"render", "--input", clip.string(), "--frames", "6", "--quiet", "--audio", "--video",
                                  rate.string()});
    ASSERT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(Probe(rate, "video", "r_frame_rate"), "24000/1001");
    EXPECT_EQ(Probe(rate, "audio", "codec_type"), "audio");
    const fs::path typedRate = Scratch("typed.mp4");
    const Outcome typed = Render({"--fps", "24000/1001", "--video", typedRate.string()}, 2);
    ASSERT_EQ(typed.status, 0) << typed.output;
    EXPECT_EQ(Probe(typedRate, "video", "r_frame_rate"), "24000/1001");
}

// One overwrite rule for every output, as ffmpeg's: an output that exists
// is kept (and the render stops) unless -y; --sheet-vary draws a --sheet.
TEST(KyrhostCommands, OneOverwriteRuleForEveryOutput) {
    const fs::path video = Scratch("again.mp4"), sheet = Scratch("again.png");
    ASSERT_EQ(Render({"--video", video.string(), "--sheet", sheet.string()}).status, 0);
    for (const std::vector<std::string>& output : {std::vector<std::string>{"--video", video.string()},
                                                   std::vector<std::string>{"--sheet", sheet.string()}}) {
        SCOPED_TRACE(output[0]);
        for (const char* flag : {"", "-n"}) {
            std::vector<std::string> args = output;
            if (*flag) args.push_back(flag);
            const Outcome kept = Render(args);
            EXPECT_EQ(kept.status, 1) << kept.output;
            EXPECT_TRUE(Has(kept, "exists: give -y to overwrite it")) << kept.output;
        }
        std::vector<std::string> args = output;
        args.push_back("-y");
        EXPECT_EQ(Render(args).status, 0);
    }
    const Outcome vary = Render({"--sheet-vary", "Gold=0,1"});
    EXPECT_EQ(vary.status, 2) << vary.output;
    EXPECT_TRUE(Has(vary, "give it a file with --sheet")) << vary.output;
    EXPECT_FALSE(fs::exists("sheet_vary.png"));
    const Outcome numbered = Render({"--sheet", sheet.string(), "--sheet-numbers", "-y"}, 2);
    EXPECT_EQ(numbered.status, 0) << numbered.output;
}

// validate does not pass a run that judged nothing: an --only the
// strictness leaves out, or a name no check has (with the names meant).
TEST(KyrhostCommands, ValidateNamesWhatItsSelectionLeavesOut) {
    const Outcome low = Kyrhost({"validate", PROBE_GL_ERROR_PATH, "--only", "hostile.blend"});
    EXPECT_EQ(low.status, 2) << low.output;
    EXPECT_TRUE(Has(low, "--only hostile.blend: needs strictness 6 (this run is at 5)")) << low.output;
    const Outcome typo = Kyrhost({"validate", PROBE_GL_ERROR_PATH, "--only", "frams"});
    EXPECT_EQ(typo.status, 2) << typo.output;
    EXPECT_TRUE(Has(typo, "did you mean frames")) << typo.output;
}

// bench --changes repeats its measurement and gives the medians and the spread.
TEST(KyrhostCommands, BenchChangesRepeatsAndGivesTheSpread) {
    const Outcome r = Kyrhost({"bench", "--changes", "--size", "64x36", "--repeat", "2"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Has(r, "medians of 2 runs")) << r.output;
    EXPECT_TRUE(Has(r, "the median of 2 runs (")) << r.output;
    EXPECT_TRUE(Has(r, "least..most")) << r.output;
}

// The README's table of the effect's parameters is the plugin's own list.
TEST(KyrhostCommands, TheReadmesParameterTableIsThePluginsList) {
    const Outcome table = Kyrhost({"info", "--markdown"});
    ASSERT_EQ(table.status, 0) << table.output;
    const std::string readme = ReadText(KYR_README_PATH);
    EXPECT_NE(readme.find("<!-- kyrhost info --markdown -->\n" + table.output + "<!-- end of kyrhost info --markdown -->"),
              std::string::npos)
        << "make the README's table again with: build/tools/kyrhost info --markdown\n" << table.output;
}
