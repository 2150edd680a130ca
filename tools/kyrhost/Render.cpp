// kyrhost render: a clip through a plugin.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/InputSources.h"
#include "hostcore/PassTimes.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

namespace {

namespace fs = std::filesystem;

// Lower-cases text for comparing extensions, so that .PNG and .png match. The cast to unsigned
// char matters because std::tolower is undefined for negative values, which a plain char holds for
// bytes above 127 where it is signed.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether a file can be made at `path`: its folder exists and takes a new
// file (tried with a file of our own, removed again). Says why not.
bool Writable(const std::string& path, const char* what, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        *error = std::string(what) + " " + path + " is a folder";
        return false;
    }
    // A bare name such as clip.mp4 has an empty parent, which stands for the current folder.
    const fs::path folder = fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    if (!fs::is_directory(folder, ec)) {
        *error = "cannot write " + std::string(what) + " " + path + ": the folder " + folder.string() +
                 " does not exist";
        return false;
    }
    // The clock count makes the name unlikely to meet a file already there, which opening with
    // "wb" would empty and the remove below would delete.
    const fs::path probe = folder / (".kyrhost-write-test-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::FILE* f = platform::OpenFile(probe.string(), "wb");
    if (!f) {
        *error = "cannot write " + std::string(what) + " " + path + ": the folder " + folder.string() +
                 " is not writable";
        return false;
    }
    std::fclose(f);
    fs::remove(probe, ec);
    return true;
}

// Every output checked before the first frame, as ffmpeg does: a render of
// minutes never fails at its end for a path. One rule for every output, as
// ffmpeg's: an output that exists is overwritten with -y only (-n, or
// neither, leaves it and stops).
bool CheckOutputs(const hostcore::RenderOptions& o, bool overwrite, std::string* error) {
    // With an error code these calls report failure instead of throwing, and a path that cannot be
    // examined counts as not existing.
    std::error_code ec;
    if (!o.outDir.empty() && fs::exists(o.outDir, ec)) {
        if (!fs::is_directory(o.outDir, ec)) {
            *error = "--out " + o.outDir + " is a file, not a folder";
            return false;
        }
        // A folder that exists but holds nothing needs no -y.
        if (!fs::is_empty(o.outDir, ec) && !overwrite) {
            *error = "the folder " + o.outDir + " is not empty (its frames would mix with the new ones): give -y to "
                     "overwrite its frames, or another --out";
            return false;
        }
        if (overwrite) {
            // The old frames go, so that the folder holds this render alone.
            for (const fs::directory_entry& e : fs::directory_iterator(o.outDir, ec)) {
                const std::string name = e.path().filename().string();
                // Takes the regular files named frame_*.png, the extension in either case, and
                // leaves whatever else the folder holds; rfind from position 0 tests the prefix.
                // Without this, 90 new frames over an older 200 would leave frame_0091.png to
                // frame_0200.png behind.
                if (e.is_regular_file() && name.rfind("frame_", 0) == 0 && Lower(e.path().extension().string()) == ".png")
                    fs::remove(e.path(), ec);
            }
        }
        // The file name is there for Writable to strip: it tests the parent of the path it gets,
        // here the output folder itself.
        if (!Writable((fs::path(o.outDir) / "frame_0001.png").string(), "the frames in", error)) return false;
    } else if (!o.outDir.empty()) {
        // Made absolute first, since a bare name like out has no parent to test. Folders are
        // created here when the parent is missing; with the parent in place, nothing is made at
        // this point.
        const fs::path parent = fs::absolute(o.outDir, ec).parent_path();
        if (!fs::is_directory(parent, ec)) {
            fs::create_directories(o.outDir, ec);
            if (ec) {
                *error = "cannot make the output folder " + o.outDir + ": " + ec.message();
                return false;
            }
        }
    }
    if (!o.videoPath.empty()) {
        // The container is chosen by extension, so a name without one is refused too.
        const std::string ext = Lower(fs::path(o.videoPath).extension().string());
        if (ext != ".mp4" && ext != ".mov" && ext != ".mkv" && ext != ".webm" && ext != ".gif") {
            *error = "--video " + o.videoPath + ": give a .mp4, .mov, .mkv, .webm or .gif file";
            return false;
        }
        if (fs::exists(o.videoPath, ec) && !overwrite) {
            *error = o.videoPath + " exists: give -y to overwrite it";
            return false;
        }
        if (!Writable(o.videoPath, "the video", error)) return false;
    }
    if (!o.sheetPath.empty()) {
        if (fs::exists(o.sheetPath, ec) && !overwrite) {
            *error = o.sheetPath + " exists: give -y to overwrite it";
            return false;
        }
        if (!Writable(o.sheetPath, "the sheet", error)) return false;
    }
    if (o.audio && o.videoPath.empty()) {
        *error = "--audio goes with --video: give the video to write";
        return false;
    }
    return true;
}

// The inputs given against what the plugin takes: a source takes none, an
// effect one, a mixer two. False after saying why, in the plugin's terms.
bool ExplainInputs(const hostcore::RenderOptions& o, size_t given) {
    // Loads the plugin into a host of its own, which goes when the function returns; the render is
    // given the path and not this host.
    hostcore::PluginHost host;
    std::string error;
    if (!host.Load(o.pluginPath, &error) || !host.Info()) return true;  // the render says why
    const uint32_t n = host.InputCount();
    const std::string file = fs::path(o.pluginPath).filename().string();
    // Two inputs to a plugin that takes fewer stop the render, whereas a single input to a source
    // earns the note below and the render goes on.
    if (given == 2 && n < 2) {
        std::fprintf(stderr, "kyrhost: %s is %s: it takes %s, and 2 inputs were given\n", file.c_str(),
                     n == 0 ? "a source" : "an effect", n == 0 ? "no input" : "1 input");
        return false;
    }
    if (given >= 1 && n == 0)
        std::fprintf(stderr, "kyrhost: note: %s is a source: it takes no input, so --input is not used\n", file.c_str());
    return true;
}

}  // namespace

// Reads the options, fills in what was not given from the input clip, checks the outputs, then
// runs the render and reports on it. Later steps use what earlier ones settled, so their order
// counts: the frame rate comes before the frame count, and the output checks, which can delete old
// frames, come after the other argument checks.
int Render(int argc, char** argv) {
    hostcore::RenderOptions o;
    o.pluginPath = DefaultPlugin();
    bool systemClock = false;
    CLI::App app{Summary("render"), "kyrhost render"};
    app.add_option("--plugin", o.pluginPath, "FFGL plugin (default: KyrStrataflux of this build)")
        ->transform(hostcore::PluginPathAsTyped());
    std::vector<std::string> inputs;
    app.add_option("--input", inputs,
                   "demo (default), a PNG, a PNG sequence (in/%04d.png) or a video; twice for a mixer's two inputs")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The pointers to this option, the frame count's and the frame rate's are kept because their
    // count() tells a typed value from a default.
    CLI::Option* size = hostcore::AddSizeOption(app, &o.width, &o.height,
                                                "output size (default: a clip's or picture's own, else 1280x720)");
    hostcore::AddPlacementOptions(app, &o.placement);
    app.add_option("--start", o.start, "seconds into the clip where the render starts (as ffmpeg's -ss)")
        ->check(CLI::Range(0.0, 1e6));
    app.add_option("--duration", o.duration, "seconds of the clip, from --start (as ffmpeg's -t); the frames follow")
        ->check(CLI::Range(0.0, 1e6));
    hostcore::AddInputMarginOption(app, &o);
    CLI::Option* frames =
        app.add_option("--frames", o.frames, "frames to render (default 90, or the --duration's)")->check(CLI::Range(1, 1000000));
    // CLI11 takes an empty string as accepted and other text as the error. Writing the test as !(v
    // > 0.0) also refuses NaN, which a test for v <= 0.0 would let through.
    const CLI::Validator aboveZero(
        [](std::string& text) -> std::string {
            double v = 0.0;
            if (!CLI::detail::lexical_cast(text, v) || !(v > 0.0) || v > 1000.0)
                return "'" + text + "' is not above 0 and at most 1000";
            return "";
        },
        "(0, 1000]");
    CLI::Option* fps = hostcore::AddFrameRateOption(
        app, &o.fps, "frame rate, 25, 23.976 or 24000/1001; the host time follows it (default: a clip's own, else 30)");
    app.add_option("--bpm", o.bpm, "tempo sent as beat information (default 120)")->check(aboveZero);
    hostcore::AddSettingOptions(app, &o.settings);
    app.add_option_function<std::string>(
           "--background",
           [&](const std::string& v) {
               if (!hostcore::ParseBackground(v, &o.background))
                   throw CLI::ValidationError("--background",
                                              "unknown background '" + v + "' (checkerboard, black, input, none)");
           },
           "checkerboard (default), black, input or none");
    app.add_option("--out", o.outDir, "write DIR/frame_0001.png ...");
    app.add_option("--video", o.videoPath,
                   "write a video (.mp4, .mov, .webm) or .gif through ffmpeg; with --background none, .mov keeps the "
                   "alpha (ProRes 4444) and so does .webm (VP9)");
    app.add_flag("--audio", o.audio, "the video takes the input clip's sound, over the same stretch");
    app.add_option("--sheet", o.sheetPath, "contact sheet PNG of up to 12 frames");
    app.add_flag("--sheet-numbers", o.sheetNumbers, "each cell of the --sheet names its frame");
    app.add_option("--sheet-vary", o.sheetVary,
                   "the --sheet shows one frame under several values (NAME=V1,V2,...) instead");
    app.add_option("--sheet-frame", o.sheetFrame, "the frame --sheet-vary shows (default 15)")
        ->check(CLI::Range(0, 1000000));
    app.add_flag("--system-clock", systemClock, "let the plugin's shader clock run on the system clock");
    CLI::Option* loop = app.add_flag("--loop", o.loopClip, "a clip input starts again at its end");
    // Besides excluding --loop, the flag silences the note after the render that the last frame
    // was held.
    app.add_flag("--hold", o.holdSaid, "a clip input holds its last frame at its end (the default)")->excludes(loop);
    bool quiet = false, overwrite = false, never = false;
    app.add_flag("--quiet", quiet, "no progress line");
    CLI::Option* yes = app.add_flag("-y,--overwrite", overwrite,
                                    "overwrite outputs that exist: a --video, a --sheet, the frames of an --out folder");
    app.add_flag("-n,--no-overwrite", never, "never overwrite an output that exists: stop instead (the default)")
        ->excludes(yes);
    // From 0 up the value is the exit status; below 0 the options were read and the render goes
    // on.
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    o.progress = !quiet;
    if (inputs.size() > 2) {
        std::fputs("kyrhost: --input is given once for an effect, twice for a mixer\n", stderr);
        return 2;
    }
    if (!inputs.empty()) o.input = inputs[0];
    if (inputs.size() == 2) o.secondInput = inputs[1];
    if (!ExplainInputs(o, inputs.size())) return 1;
    hostcore::ClipInfo clip;
    // The probe serves the frame rate just below and the --audio check further down.
    const bool isClip = hostcore::ProbeClip(o.input, &clip);
    // A clip plays at its own speed: the host time follows its frame rate.
    if (fps->count() == 0 && isClip && clip.rate.IsSet()) o.fps = clip.rate;
    // May replace o.width and o.height with the input's own size. The line, when there is one,
    // goes to stderr and leaves stdout to the results.
    if (const std::string line = hostcore::SizeForInput(o.input, size->count() > 0, o.placement, &o.width, &o.height);
        !line.empty())
        std::fprintf(stderr, "kyrhost: %s\n", line.c_str());
    // A typed --frames wins over --duration. The rate must be settled by now: 2.5 seconds make 75
    // frames at 30 fps but 63 at 25, as 62.5 rounds up. A very short duration, such as 0.01 s at
    // 30 fps, rounds to 0 and is raised to 1.
    if (frames->count() == 0 && o.duration > 0.0)
        o.frames = std::max(1, static_cast<int>(std::lround(o.duration * o.fps.Value())));
    if (o.audio && !(isClip && clip.audio)) {
        std::fprintf(stderr, "kyrhost: --audio: %s has no sound to copy\n", o.input.c_str());
        return 1;
    }
    if (!o.sheetVary.empty() && o.sheetPath.empty()) {
        std::fputs("kyrhost: --sheet-vary draws a contact sheet: give it a file with --sheet\n", stderr);
        return 2;
    }
    if (o.outDir.empty() && o.videoPath.empty() && o.sheetPath.empty())
        std::fputs("kyrhost: warning: nothing will be written (give --out, --video or --sheet)\n", stderr);
    // With -y this removes the old frames of the --out folder, so it waits until the options above
    // have been accepted.
    if (std::string error; !CheckOutputs(o, overwrite, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }

    // Renders are reproducible: the shader clock follows the host time,
    // which follows the frame rate.
    hostcore::SetPluginSwitches({!systemClock, false});

    hostcore::RenderReport report;
    std::string error;
    if (!hostcore::RunRender(o, &report, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    // The max keeps the average from dividing by zero when nothing was rendered. 90 frames in 4.5
    // s print as 50.0 ms a frame.
    std::printf("rendered %d frame%s of %dx%d in %.1f s (%.1f ms a frame)\n", report.framesRendered,
                report.framesRendered == 1 ? "" : "s", o.width, o.height, report.seconds,
                report.seconds * 1000.0 / std::max(1, report.framesRendered));
    if (report.framesRefused)
        std::fprintf(stderr, "kyrhost: %s refused %d of the %d frames\n", hostcore::PluginInTerms(o.pluginPath).c_str(), report.framesRefused,
                     report.framesRendered);
    // A clipEndedAt of zero prints nothing, and neither does a render with --hold, where the held
    // frame was asked for.
    if (report.clipEndedAt && !o.holdSaid)
        std::fprintf(stderr, "kyrhost: the input ended at frame %d; its last frame was held (--loop starts it again)\n",
                     report.clipEndedAt);
    for (const std::string& n : report.notes) std::fprintf(stderr, "kyrhost: note: %s\n", n.c_str());
    for (const std::string& w : report.written) std::printf("wrote %s\n", w.c_str());
    // Refused frames fail the command even though the files listed above were written, so that a
    // calling script can notice.
    return report.framesRefused ? 1 : 0;
}

}  // namespace kyrhost
