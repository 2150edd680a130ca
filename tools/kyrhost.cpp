// kyrhost: a command-line FFGL 2.1 host.
//
//   kyrhost info <plugin>              what a host shows about a plugin
//   kyrhost render [options]           render a clip through a plugin
//   kyrhost bench [plugin] [--json] [--materials]   time frames and where they go
//   kyrhost compare A.png B.png [max]  how far two pictures differ
//   kyrhost validate <plugin> [...]    conformance checks for any FFGL 2.1 plugin
//   kyrhost cost [plugin] [...]        what each pass of a frame costs a GPU, counted (Linux)
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostcore/DemoPerformer.h"
#include "hostcore/HeadlessGL.h"
#include "hostcore/HostGL.h"
#include "hostcore/HostedInstance.h"
#include "hostcore/Image.h"
#include "hostcore/PassTimes.h"
#include "hostcore/PluginHost.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"
#include "validate/Validate.h"
#if KYR_HAVE_PREVIEW
#include "preview/Preview.h"
#endif
#if KYR_HAVE_COST
#include "cost/CostVerb.h"
#endif

namespace {

// Runs one subcommand per process: `main` picks it from the first argument, and its handler reads
// the rest of the command line and returns the exit status. Rendering and benchmarking go the same
// way: set the plugin switches, load the library, make an instance in a headless GL context, then
// feed it frames with a host time that follows a frame counter. The switches have to be set before
// the library is loaded. Instances are closed while the context and the library still exist, and
// only then is the plugin told to deinitialise. Status 2 mostly means a bad command line, 1 a
// failed job.
const char* const kUsage =
    "usage:\n"
    "  kyrhost info [plugin.so]\n"
    "      print the plugin record, capabilities and every parameter\n"
    "  kyrhost render [options]\n"
    "      --plugin PATH        FFGL plugin (default: KyrStrataflux.so of this build)\n"
    "      --input SRC          demo (default), a PNG, a PNG sequence (in/%04d.png) or a video\n"
    "      --size WxH           output size (default 1280x720)\n"
    "      --frames N           frames to render (default 90)\n"
    "      --fps F              frame rate; the host time follows it (default 30)\n"
    "      --bpm B              tempo sent as beat information (default 120)\n"
    "      --set NAME=VALUE     a parameter by name; options by label: --set Scope=\"Full Frame\"\n"
    "      --preset FILE        parameters from a preset file (NAME=VALUE lines, as the preview saves)\n"
    "      --background B       checkerboard (default), black, input or none\n"
    "      --out DIR            write DIR/frame_0001.png ...\n"
    "      --video FILE         write a video (.mp4, .mov, .webm) or .gif through ffmpeg\n"
    "      --sheet FILE         contact sheet PNG of up to 12 frames\n"
    "      --sheet-vary NAME=V1,V2,...  contact sheet of one frame under several values\n"
    "      --sheet-frame K      the frame --sheet-vary shows (default 15)\n"
    "      --system-clock       let the plugin's shader clock run on the system clock\n"
    "      --quiet              no progress line\n"
    "  kyrhost bench [plugin.so] [--json] [--materials] [--reference [REFERENCE.so]]\n"
    "      time instantiation (program compiles) and frames at several sizes, with and\n"
    "      without debris (each debris row against the frame without it; --materials:\n"
    "      every debris material at 1920x1080 and 3840x2160), and where a frame's GPU\n"
    "      time goes (the plugin's pass timer);\n"
    "      --json prints the figures as JSON for scripts; --reference measures the frame\n"
    "      against a plain single pass of the same look (default: tests/reference_look of\n"
    "      this build) at 640x360 to 3840x2160, the two taking turns; another build of\n"
    "      the plugin as REFERENCE.so compares two builds in one run\n"
    "  kyrhost cost [PLUGIN] [--size WxH] [--frames N] [--warmup W] [--set NAME=VALUE] [--input SRC]\n"
    "               [--json FILE] [--gpu] [--baseline FILE] [--tolerance PCT]   (Linux build)\n"
    "      counts each pass of a frame exactly: fragment shader invocations, texels fetched,\n"
    "      bytes written, per output pixel; the GPU memory the plugin holds; the programs it\n"
    "      linked; --gpu models the milliseconds on two reference GPUs; --baseline fails when a\n"
    "      pass costs more than in an earlier --json (kyrhost cost --help for all options)\n"
    "  kyrhost compare A.png B.png [MAX]\n"
    "      largest and mean channel difference (0..255); fails above MAX (default 0)\n"
    "  kyrhost preview [options]\n"
    "      a live window playing the plugin, with every parameter in a panel (Linux build)\n"
    "      --plugin PATH        FFGL plugin (default: KyrStrataflux.so of this build)\n"
    "      --input SRC          demo (default), a PNG, a video (looped) or camera[:DEVICE]\n"
    "      --size WxH           window size (default 1280x720); resizing resizes the output\n"
    "      --background B       checkerboard (default), black or input\n"
    "      --preset FILE        parameters to start with; the panel's Save writes them back\n"
    "      --script FILE        timed lines: SECONDS set NAME=VALUE | SECONDS screenshot F.png | SECONDS quit\n"
    "      keys: space pause, S screenshot, R record through ffmpeg, Esc quit\n"
    "  kyrhost validate PLUGIN [options]\n"
    "      check that an FFGL 2.1 plugin answers, draws and behaves as hosts expect;\n"
    "      each group of checks runs in a process of its own, so a crash fails one check\n"
    "      --strictness 1..10   more and longer checks when higher (default 5; 7+ adds\n"
    "                           stress, 10 a random call sequence)\n"
    "      --seed N             seed of the random choices (default: from the clock, printed)\n"
    "      --frames N           frames of the random sweep (default: from the strictness)\n"
    "      --json FILE          every check's result as JSON\n"
    "      --log FILE           the whole run, with the plugin's own output, to send to its maker\n"
    "      --check-seconds N    a check still running after N s is reported slow and ended,\n"
    "                           and the run goes on (default 240)\n"
    "      --strict             robustness failures fail the run too (always at strictness 10)\n"
    "      each check is graded conformance (what FFGL 2.1 promises a host) or robustness\n"
    "      (hostile host states, host misuse, non-finite values, stress; strictness 6+);\n"
    "      exit status 0 when no conformance check failed (and, when strict, no robustness check)\n";

// Returns the status for a bad command line, so a handler can stop with `return Usage();`.
// Asked-for help takes another way in `main`: the same text goes to stdout with status 0.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Goes two levels up from the executable: with a suffix of ".so", /b/tools/kyrhost gives
// /b/KyrStrataflux.so. Moving the executable to another depth of the build tree breaks this
// default. The file's existence is not checked here; a missing one shows up when it is loaded.
std::string DefaultPlugin() {
    const std::filesystem::path exe = platform::ExecutablePath();
    const std::filesystem::path beside =
        exe.parent_path().parent_path() / (std::string("KyrStrataflux") + platform::kPluginFileSuffix);
    return beside.string();
}

// Loads the plugin and makes a headless GL context; false after saying why
// (a missing context only when `needGL`).
bool Open(const std::string& path, bool needGL, hostcore::PluginHost* host, std::unique_ptr<hostcore::HeadlessGL>* gl) {
    std::string error;
    if (!host->Load(path, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return false;
    }
    *gl = hostcore::HeadlessGL::Create(&error);
    // Without `needGL` a failed context still counts as success and leaves `*gl` null, so such a
    // caller has to test the pointer before it makes an instance.
    if (!*gl && needGL) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Describes the plugin with whatever is to be had: without a context, or when the plugin refuses
// an instance, the description is made from the loaded library alone and a note says so. The
// status is 1 only when the library cannot be loaded.
int Info(const std::string& path) {
    hostcore::PluginHost host;
    // Display names need an instance (code 51), and an instance needs GL.
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, false, &host, &gl)) return 1;
    // Any size would do here, since no frame is drawn; the instance exists only to be asked for
    // names.
    void* instance = gl ? host.Instantiate(640, 360) : nullptr;
    std::fputs(hostcore::DescribePlugin(host, instance).c_str(), stdout);
    if (!instance) std::fputs("(no GL instance: display names show the parameter names)\n", stdout);
    // The instance goes before the plugin is deinitialised, and both happen before the locals are
    // destroyed: `gl` is declared after `host`, so the context would go first, then the library.
    if (instance) host.Deinstantiate(instance);
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

// Accepts the text only when strtod consumes all of it: "29.97" passes, "30x" stops at the x and
// fails, and an empty text fails because `end` has not moved. `*out` is written even on failure,
// so use it only after true. Ranges are left to the callers.
bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Fills the options from left to right, so a repeated option such as --size keeps its last value,
// while each --set adds one more setting. A bad option ends with 2 before anything is loaded; a
// failed render or a refused frame gives 1.
int Render(int argc, char** argv) {
    hostcore::RenderOptions o;
    o.pluginPath = DefaultPlugin();
    bool systemClock = false;
    // Options start at index 2, after the program name and the command.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves the loop's own `i` past it, so
        // the loop continues at the following option. The value may look like an option: "--out
        // --quiet" names a directory "--quiet". A missing value exits the process, because a
        // lambda cannot return from `Render`.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kyrhost: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        double number = 0.0;
        if (arg == "--plugin") o.pluginPath = value("--plugin");
        else if (arg == "--input") o.input = value("--input");
        else if (arg == "--size") {
            const char* v = value("--size");
            if (!hostcore::ParseSize(v, &o.width, &o.height)) {
                std::fprintf(stderr, "kyrhost: bad size '%s': give WxH, each from 1 to 16384\n", v);
                return 2;
            }
        } else if (arg == "--frames") {
            // The range is tested on the double, before the cast, so that the count fits an int.
            // The cast drops the fraction: 2.9 renders 2 frames.
            if (!ParseNumber(value("--frames"), &number) || number < 1 || number > 1e6) {
                std::fprintf(stderr, "kyrhost: --frames wants a count of at least 1\n");
                return 2;
            }
            o.frames = static_cast<int>(number);
        } else if (arg == "--fps") {
            // Written as `!(number > 0)` and not `number <= 0`, because strtod also reads "nan":
            // every comparison with NaN is false, so only the negated form turns it down. The
            // tempo below uses the same form.
            if (!ParseNumber(value("--fps"), &number) || !(number > 0) || number > 1000) {
                std::fprintf(stderr, "kyrhost: --fps wants a rate above 0\n");
                return 2;
            }
            o.fps = number;
        } else if (arg == "--bpm") {
            if (!ParseNumber(value("--bpm"), &number) || !(number > 0) || number > 1000) {
                std::fprintf(stderr, "kyrhost: --bpm wants a tempo above 0\n");
                return 2;
            }
            o.bpm = number;
        } else if (arg == "--set") {
            const std::string s = value("--set");
            // The first '=' splits name from value, so the value may hold more of them: "A=b=c"
            // sets A to "b=c". "A=" passes an empty value on, while "=x" has no name and is
            // refused. Whether the name exists is found out later, by the render.
            const size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "kyrhost: --set wants NAME=VALUE, got '%s'\n", s.c_str());
                return 2;
            }
            o.settings.push_back({s.substr(0, eq), s.substr(eq + 1)});
        } else if (arg == "--preset") {
            std::string error;
            if (!hostcore::ReadPreset(value("--preset"), &o.settings, &error)) {
                std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--background") {
            const char* v = value("--background");
            if (!hostcore::ParseBackground(v, &o.background)) {
                std::fprintf(stderr, "kyrhost: unknown background '%s' (checkerboard, black, input, none)\n", v);
                return 2;
            }
        } else if (arg == "--out") o.outDir = value("--out");
        else if (arg == "--video") o.videoPath = value("--video");
        else if (arg == "--sheet") o.sheetPath = value("--sheet");
        else if (arg == "--sheet-vary") o.sheetVary = value("--sheet-vary");
        else if (arg == "--sheet-frame") {
            // Frame 0 is allowed here, unlike the count for --frames.
            if (!ParseNumber(value("--sheet-frame"), &number) || number < 0 || number > 1e6) {
                std::fprintf(stderr, "kyrhost: --sheet-frame wants a frame number\n");
                return 2;
            }
            o.sheetFrame = static_cast<int>(number);
        } else if (arg == "--system-clock") systemClock = true;
        else if (arg == "--quiet") o.progress = false;
        else {
            std::fprintf(stderr, "kyrhost: unknown option '%s'\n", arg.c_str());
            return Usage();
        }
    }
    // Renders are reproducible: the shader clock follows the host time,
    // which follows the frame rate.
    hostcore::SetPluginSwitches({!systemClock, false});

    hostcore::RenderReport report;
    std::string error;
    // False means the render as a whole failed. Frames that the plugin refused do not make it
    // false; they are counted in the report and judged below.
    if (!hostcore::RunRender(o, &report, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    // 90 frames in 4.5 s print as 50.0 ms a frame. The `max` keeps the division valid when no
    // frame was counted as rendered.
    std::printf("rendered %d frames of %dx%d in %.1f s (%.1f ms a frame)%s\n", report.framesRendered, o.width,
                o.height, report.seconds, report.seconds * 1000.0 / std::max(1, report.framesRendered),
                report.framesRefused ? " - some frames were refused by the plugin" : "");
    for (const std::string& w : report.written) std::printf("wrote %s\n", w.c_str());
    // Refused frames give status 1 even though the files listed above were written, so a script
    // must not take 1 to mean that there is no output.
    return report.framesRefused ? 1 : 0;
}

// Time since an earlier `SteadyClockNanos` reading, in milliseconds: 2500000 ns give 2.5. Each
// call reads the clock again, so a result used more than once has to be stored.
double Milliseconds(int64_t from) { return static_cast<double>(platform::SteadyClockNanos() - from) * 1e-6; }

// Times in one run, so that the ratios between them mean something on any
// machine: instantiation (main program and framework programs compiled and
// linked), a second instantiation (shared programs), the first frame (the
// driver compiles programs lazily) and steady frames at several sizes.
// The eight pass slots of a plugin's "passes ms:" report, when it prints one.
using hostcore::PassTimes;

// Times instantiation and frames at several sizes, with and without debris.
// The plugin's own pass timer (FX_PASS_TIMES, read when the library loads)
// reports where the time of a frame goes: its report covers 30 frames of
// the process, so a row that measures 30 frames starts on a multiple of 30.
int Bench(const std::string& path, bool json, bool allMaterials) {
    // Must stay ahead of `Open`, which loads the library: the plugin looks for its pass timer
    // setting at that moment, and switching it on later would leave the rows without pass times.
    hostcore::SetPluginSwitches({true, true});
    hostcore::PluginHost host;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    hostcore::HostedInstance first;
    std::string error;
    int64_t t0 = platform::SteadyClockNanos();
    // Only the call itself lies between the two clock readings; its result is checked further
    // down, after the second instance has been timed too.
    const bool opened = first.Open(host, 1280, 720, &error);
    const double instantiate = Milliseconds(t0);
    t0 = platform::SteadyClockNanos();
    // Made while the first instance is still alive, because programs can only be shared with an
    // instance that holds them. Closing the first one before this line would turn the figure into
    // another cold start.
    void* second = host.Instantiate(1280, 720);
    const double instantiateShared = Milliseconds(t0);
    if (!opened || !second) {
        std::fprintf(stderr, "kyrhost: the plugin refused to instantiate\n");
        return 1;
    }
    // The second instance was needed only for its time; all the rows are drawn by `first`.
    host.Deinstantiate(second);
    // An ordered JSON object keeps its keys in the order they are added, so the printed report
    // starts with the renderer and ends with the rows.
    nlohmann::ordered_json report = {{"renderer", gl->Renderer()},
                                     {"instantiate_ms", instantiate},
                                     {"instantiate_shared_ms", instantiateShared},
                                     {"rows", nlohmann::ordered_json::array()}};
    // With `json` set, this function prints nothing until the finished document at the end, so
    // that a script does not find table text in front of it. New messages have to respect that, or
    // go to stderr.
    if (!json) {
        std::printf("renderer: %s\n", gl->Renderer().c_str());
        std::printf("instantiate: %.1f ms (second instance, programs shared: %.1f ms)\n", instantiate,
                    instantiateShared);
    }

    // Rows: output size, render scale, debris material ("None": off) and
    // the frames measured. The input moves (the demo performer over its
    // first frames), so that debris throws pieces as it would live. Each
    // debris row is followed by its cost against the same size without
    // debris; with `allMaterials` every material has its rows at 1080p and
    // 2160p.
    struct Row {
        int w, h;
        const char* scale;
        std::string material;
        int frames;
    };
    // The order matters. The first row is what the other rows' ratios are divided by, and a row
    // without debris has to come before the debris rows of the same size and scale, which look up
    // its time.
    std::vector<Row> rows = {{640, 360, "Auto", "None", 30}, {1280, 720, "Auto", "None", 30},
                             {1920, 1080, "Auto", "None", 30}, {1920, 1080, "50%", "None", 30}};
    const std::vector<std::string> debrisRows =
        allMaterials ? host.Parameter(static_cast<uint32_t>(std::max(host.FindParameter("Material"), 0))).elementNames
                     : std::vector<std::string>{"Light", "Sand Dust"};
    for (const int h : {1080, 2160}) {
        // The 1080 height already has its row without debris in the list above; 2160 gets its own
        // here, ahead of its materials.
        if (h == 2160) rows.push_back({3840, 2160, "Auto", "None", 30});
        // "None" is skipped because it is the baseline row already. The width is worked out from
        // left to right in integers: 1080 * 16 / 9 = 1920 and 2160 * 16 / 9 = 3840. Writing (16 /
        // 9) first would give 1 and a square picture that matches no baseline.
        for (const std::string& m : debrisRows)
            if (m != "None" && m != "Auto") rows.push_back({h * 16 / 9, h, "Auto", m, 30});
    }
    // Turns an option's label into its position in the parameter's list, as the float that `set`
    // passes on: the third label gives 2. An unknown parameter or label gives -1, which `set`
    // ignores, so a plugin without that parameter keeps running with what it has.
    auto option = [&](const char* param, const char* label) {
        const int index = host.FindParameter(param);
        if (index < 0) return -1.0f;
        const std::vector<std::string> labels = host.Parameter(static_cast<uint32_t>(index)).elementNames;
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return static_cast<float>(i);
        return -1.0f;
    };
    // Does nothing for an unknown parameter or a negative value. This is what lets the result of
    // `option` be handed over unchecked.
    auto set = [&](const char* param, float value) {
        const int index = host.FindParameter(param);
        if (index >= 0 && value >= 0.0f) first.Set(static_cast<uint32_t>(index), value);
    };
    set("Debris", 0.8f);
    // Zero stands for "no row measured yet"; the first row replaces it with its time a frame.
    double base = 0.0;
    std::map<std::tuple<int, int, std::string>, double> withoutDebris;  // ms a frame by size and scale
    // Width for which `inputs` was last drawn; 0 matches no row, so the first row fills it.
    int inputWidth = 0;
    long processed = 0;  // successful frames of the process, as the pass timer counts them
    std::vector<std::vector<uint8_t>> inputs;
    for (const Row& r : rows) {
        // Comparing the width alone is enough because each width in the rows goes with a single
        // height. A new row with a known width and another height would be fed pictures of the
        // wrong size. Drawing them happens before the clock starts, so it is not part of any
        // figure.
        if (r.w != inputWidth) {
            inputs.clear();
            for (int i = 0; i < 8; ++i)
                inputs.push_back(hostcore::ToBottomUp(hostcore::DemoPerformer(r.w, r.h, 0.5 + i / 30.0)));
            inputWidth = r.w;
        }
        // All rows share this one instance, so size, scale and material are set anew for each;
        // whatever a row does not set carries over from the row before.
        first.Resize(static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h));
        set("Render_Scale", option("Render_Scale", r.scale));
        set("Material", option("Material", r.material.c_str()));
        // Starting again at 0 takes the host time back to 0.5 s, so each row is shown the same
        // frames from the beginning.
        int clock = 0;
        auto frame = [&]() {
            // The eight pictures repeat while the host time runs on: clock 8 shows picture 0
            // again, at 0.5 + 8 / 30 = 0.77 s.
            const std::vector<uint8_t>& picture = inputs[static_cast<size_t>(clock) % inputs.size()];
            // A failed frame moves the clock on but is not counted in `processed`, which has to
            // stay in step with the plugin's own count.
            if (first.Frame(picture.data(), r.w, r.h, 0.5 + clock / 30.0) == ffgl::kSuccess) ++processed;
            ++clock;
            // Waits until the GPU has finished the frame. Without it the timings would cover
            // little more than handing the commands to the driver, and work from one frame could
            // be charged to a later one.
            glFinish();
        };
        hostcore::PassTimeReader reader;
        reader.Start();
        // Read after the resize and the parameter changes, so this figure holds what the plugin
        // puts off until it draws in the new state.
        t0 = platform::SteadyClockNanos();
        frame();
        const double firstFrame = Milliseconds(t0);
        // At least three frames of warm-up, then on to the next multiple of 30. In the first row
        // one frame is already done; 29 more make 30, so the measured ones are numbers 31 to 60
        // and fill exactly one report. Stopping elsewhere would mix warm-up frames into the pass
        // times.
        for (int i = 0; i < 3 || (r.frames == 30 && processed % 30 != 0); ++i) frame();
        // The result is dropped on purpose: this takes up what was reported during the warm-up, so
        // that the call after the measured frames gives their times.
        reader.Collect();
        t0 = platform::SteadyClockNanos();
        for (int i = 0; i < r.frames; ++i) frame();
        const double perFrame = Milliseconds(t0) / r.frames;
        const PassTimes slots = reader.Collect();
        reader.Stop();
        // Only the first row gets here with `base` still zero, so its own ratio is 1.00.
        if (base == 0.0) base = perFrame;
        // The same output and scale without debris, measured in an earlier row.
        const bool debrisRow = r.material != "None";
        const auto key = std::make_tuple(r.w, r.h, std::string(r.scale));
        // The scale is part of the key, so the 50% row at 1920x1080 does not overwrite the Auto
        // row that the debris rows are compared with.
        if (!debrisRow) withoutDebris[key] = perFrame;
        const auto off = withoutDebris.find(key);
        // 12 ms with debris against 8 ms without gives 1.5. Zero means that there is nothing to
        // compare with, and both kinds of output then leave the figure out.
        const double debrisRatio = debrisRow && off != withoutDebris.end() ? perFrame / off->second : 0.0;
        if (json) {
            nlohmann::ordered_json row = {{"width", r.w},          {"height", r.h},
                                          {"scale", r.scale},      {"material", r.material},
                                          {"first_frame_ms", firstFrame}, {"frame_ms", perFrame},
                                          {"ratio", perFrame / base}};
            if (debrisRatio > 0.0) row["debris_ratio"] = debrisRatio;
            // "passes_ms" comes into being with the first slot written, so a row without a pass
            // report lacks the key altogether. Readers of the JSON have to allow for that.
            if (slots.present)
                for (int k = 0; k < 8; ++k) row["passes_ms"][hostcore::kPassSlotNames[k]] = slots.ms[k];
            report["rows"].push_back(row);
        } else {
            std::printf("%4dx%-4d %-4s %-10s first frame %7.1f ms, then %7.1f ms a frame (x%.2f of the first row",
                        r.w, r.h, r.scale, r.material.c_str(), firstFrame, perFrame, perFrame / base);
            if (debrisRatio > 0.0) std::printf("; x%.2f of the frame without debris", debrisRatio);
            std::printf(")\n");
            if (slots.present) {
                std::printf("          passes ms:");
                for (int k = 0; k < 8; ++k) std::printf(" %s %.1f", hostcore::kPassSlotNames[k], slots.ms[k]);
                std::printf("\n");
            }
        }
        // Output to a pipe or file is buffered, so without the flush a long run would show its
        // rows late or all together.
        std::fflush(stdout);
    }
    if (json) std::printf("%s\n", report.dump(2).c_str());
    // The instance is closed before the plugin is deinitialised, while the context and the library
    // are still there.
    first.Close();
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

// Same two levels up as `DefaultPlugin`, then into tests: /b/tools/kyrhost gives
// /b/tests/reference_look with the platform's plugin suffix.
std::string DefaultReference() {
    const std::filesystem::path exe = platform::ExecutablePath();
    return (exe.parent_path().parent_path() / "tests" / (std::string("reference_look") + platform::kPluginFileSuffix)).string();
}

// The plugin's frame against a plain single pass of the same look (the
// reference plugin), in one run: at each size the two take turns in
// blocks of ten frames, 30 frames each, so that a machine's drift hits
// both alike. The plugin's pass timer splits its frames.
int BenchReference(const std::string& path, const std::string& referencePath) {
    // Set before either library is loaded, so both start with the same switches: shader clock on
    // the host time, pass timer on.
    hostcore::SetPluginSwitches({true, true});
    hostcore::PluginHost host, reference;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    std::string error;
    // The reference gets no context of its own: both plugins draw in the one made by `Open`, which
    // therefore has to come first.
    if (!reference.Load(referencePath, &error)) {
        std::fprintf(stderr, "kyrhost: reference: %s\n", error.c_str());
        return 1;
    }
    hostcore::HostedInstance plugin, plain;
    if (!plugin.Open(host, 640, 360, &error) || !plain.Open(reference, 640, 360, &error)) {
        std::fprintf(stderr, "kyrhost: a plugin refused to instantiate\n");
        return 1;
    }
    std::printf("renderer: %s\nreference: %s\n", gl->Renderer().c_str(), referencePath.c_str());
    std::printf("%-9s %10s %10s %7s %11s   passes ms\n", "size", "plugin ms", "plain ms", "ratio", "main/plain");
    // Counts the plugin's successful frames over all sizes, not the reference's, because the table
    // shows the plugin's pass report. It is not reset between sizes, just as the plugin's own
    // count runs on.
    long processed = 0;
    const int sizes[][2] = {{640, 360}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const auto& size : sizes) {
        const uint32_t w = static_cast<uint32_t>(size[0]), h = static_cast<uint32_t>(size[1]);
        std::vector<std::vector<uint8_t>> inputs;
        for (int i = 0; i < 8; ++i)
            inputs.push_back(hostcore::ToBottomUp(hostcore::DemoPerformer(size[0], size[1], 0.5 + i / 30.0)));
        plugin.Resize(w, h);
        plain.Resize(w, h);
        // Each side keeps its own clock: both see the same frames in the
        // same order, which matters when the reference is another build of
        // the plugin itself.
        int pluginClock = 0, plainClock = 0;
        // Finds the right clock by comparing addresses, so the instance has to be passed by
        // reference; a copy would be taken for the plain one. True when the frame succeeded, which
        // the callers add to `processed` as 1 or 0.
        auto frame = [&](hostcore::HostedInstance& which) {
            int& clock = &which == &plugin ? pluginClock : plainClock;
            const std::vector<uint8_t>& picture = inputs[static_cast<size_t>(clock) % inputs.size()];
            const bool ok = which.Frame(picture.data(), size[0], size[1], 0.5 + clock / 30.0) == ffgl::kSuccess;
            ++clock;
            glFinish();
            return ok;
        };
        hostcore::PassTimeReader reader;
        reader.Start();
        // Brings the plugin to a multiple of 30: from 0 the first size takes 30 warm-up frames.
        // The three measured blocks of ten then fill one whole report, and the next size starts
        // from 60 and warms up to 90.
        for (int i = 0; i < 3 || processed % 30 != 0; ++i) processed += frame(plugin);
        // The reference needs only the three settling frames, as its frames are not matched to a
        // report.
        for (int i = 0; i < 3; ++i) frame(plain);
        reader.Collect();
        double pluginMs = 0.0, plainMs = 0.0;
        for (int block = 0; block < 3; ++block) {
            // The clock is read anew for each block. As each frame ends with glFinish, one side's
            // GPU work is done before the other side's time starts.
            int64_t t0 = platform::SteadyClockNanos();
            for (int i = 0; i < 10; ++i) processed += frame(plugin);
            pluginMs += Milliseconds(t0);
            t0 = platform::SteadyClockNanos();
            for (int i = 0; i < 10; ++i) frame(plain);
            plainMs += Milliseconds(t0);
        }
        const PassTimes slots = reader.Collect();
        reader.Stop();
        // Three blocks of ten make the 30 frames. Changing the number or length of the blocks
        // means changing this divisor, and the total must stay a multiple of 30 for the pass
        // report.
        pluginMs /= 30.0;
        plainMs /= 30.0;
        // 6.0 ms against 4.0 ms prints a ratio of 1.50. The next column divides pass slot 5 by the
        // reference's frame, and shows 0.00 when the plugin printed no report.
        std::printf("%4ux%-4u %10.1f %10.1f %7.2f %11.2f  ", w, h, pluginMs, plainMs, pluginMs / plainMs,
                    slots.present ? slots.ms[5] / plainMs : 0.0);
        for (int k = 0; slots.present && k < 8; ++k) std::printf(" %s %.1f", hostcore::kPassSlotNames[k], slots.ms[k]);
        std::printf("\n");
        std::fflush(stdout);
    }
    plugin.Close();
    plain.Close();
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

// Status 0 when the largest channel difference is within the limit, 1 when it is above it or the
// sizes differ, 2 when a picture cannot be read or the limit is not a whole number of at least 0.
int Compare(const std::string& a, const std::string& b, const char* limit) {
    hostcore::Image first, second;
    std::string error;
    if (!hostcore::ReadPng(a, &first, &error) || !hostcore::ReadPng(b, &second, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 2;
    }
    // Pictures of different size have no pixel-by-pixel difference, so this counts as a failed
    // comparison, whatever the limit.
    if (first.width != second.width || first.height != second.height) {
        std::fprintf(stderr, "kyrhost: %dx%d against %dx%d\n", first.width, first.height, second.width, second.height);
        return 1;
    }
    char* end = nullptr;
    // No limit means 0: a single channel that is off by one then fails.
    const long max = limit ? std::strtol(limit, &end, 10) : 0;
    // `limit` is tested first because `end` stays null without one and must not be read. "2x" is
    // refused since strtol stops at the x.
    if (limit && (end == limit || *end != '\0' || max < 0)) return Usage();
    const hostcore::ImageDifference d = hostcore::Compare(first, second);
    std::printf("max %d mean %.4f\n", d.maxDifference, d.meanDifference);
    // Only the largest difference decides: with a limit of 2, a 2 passes and a 3 fails, however
    // small the mean is.
    return d.maxDifference <= max ? 0 : 1;
}

}  // namespace

// Both bounds are allowed values, and `*out` is left alone on failure. "1e3" is refused because
// reading stops at the e. A number too large for long long comes back as the type's limit, which
// the range test turns down as long as the caller's bounds are narrower than the type.
bool ParseInteger(const char* text, long long lo, long long hi, long long* out) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Serves two roles with one parser: without --group it starts the whole validation, with --group
// it is one of that run's child processes and runs a single group, from check number --from on. An
// option added for the children has to be understood here too.
int Validate(int argc, char** argv) {
    validate::RunOptions o;
    // The remainder keeps the default seed between 0 and 999999999, short enough to type again
    // after --seed to repeat a run.
    o.settings.seed = static_cast<uint64_t>(platform::SystemClockNanos()) % 1000000000ull;
    std::string group;
    long long from = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        // Each option that takes a value reads it at `i + 1` without moving `i`; the `++i` at the
        // end of the loop steps over it. A missing or out-of-range value makes the condition false
        // and falls through to the last branch, so "--strictness 11" is reported as a bad
        // argument.
        if (arg == "--strictness" && hasValue && ParseInteger(argv[i + 1], 1, 10, &n)) o.settings.strictness = static_cast<int>(n);
        else if (arg == "--seed" && hasValue && ParseInteger(argv[i + 1], 0, 1LL << 62, &n)) o.settings.seed = static_cast<uint64_t>(n);
        else if (arg == "--frames" && hasValue && ParseInteger(argv[i + 1], 0, 1000000, &n)) o.settings.frames = static_cast<int>(n);
        else if (arg == "--json" && hasValue) o.jsonPath = argv[i + 1];
        else if (arg == "--log" && hasValue) o.logPath = argv[i + 1];
        else if (arg == "--check-seconds" && hasValue && ParseInteger(argv[i + 1], 1, 86400, &n))
            o.checkSeconds = static_cast<int>(n);
        else if (arg == "--strict") {
            // No value follows, so `continue` skips the extra step at the end of the loop, which
            // would swallow the next argument.
            o.strict = true;
            continue;
        }
        // A child of the run: one group, from one check on.
        else if (arg == "--group" && hasValue) group = argv[i + 1];
        else if (arg == "--from" && hasValue && ParseInteger(argv[i + 1], 0, 100000, &n)) from = n;
        else if (arg == "--repeatable" && hasValue && ParseInteger(argv[i + 1], -1, 1, &n))
            o.settings.repeatable = static_cast<int>(n);
        else if (arg[0] != '-' && o.settings.plugin.empty()) {
            // The first bare word is the plugin; a second one no longer fits this branch and is
            // refused.
            o.settings.plugin = arg;
            continue;
        } else {
            std::fprintf(stderr, "kyrhost: validate: bad argument \"%s\"\n", arg.c_str());
            return Usage();
        }
        ++i;
    }
    // Unlike the other commands, this one has no default plugin.
    if (o.settings.plugin.empty()) return Usage();
    // A child leaves here, before the switches are set: it already has them from the process that
    // started it.
    if (!group.empty()) return validate::RunGroup(o.settings, group, static_cast<int>(from));
    // As in a render, a plugin that can follow the host time instead of the
    // wall clock does (the children inherit it), so that frames fed the
    // same way compare; plugins without the switch ignore it.
    hostcore::SetPluginSwitches({true, false});
    // The path of this executable goes along with the options because the groups run as further
    // processes of the same program.
    o.program = platform::ExecutablePath();
    return validate::RunValidation(o);
}

int Preview(int argc, char** argv) {
#if KYR_HAVE_PREVIEW
    preview::PreviewOptions o;
    o.plugin = DefaultPlugin();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every preview option takes a value, so this is checked once, before the name is looked
        // at. An unknown option in last place is therefore reported as lacking a value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kyrhost: preview: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        // A size that does not parse makes its condition false and ends in the last branch, with
        // the same message as an unknown option.
        if (arg == "--plugin") o.plugin = value;
        else if (arg == "--input") o.input = value;
        else if (arg == "--background") o.background = value;
        else if (arg == "--preset") o.preset = value;
        else if (arg == "--script") o.script = value;
        else if (arg == "--size" && hostcore::ParseSize(value, &o.width, &o.height)) continue;
        else {
            std::fprintf(stderr, "kyrhost: preview: bad argument \"%s\"\n", arg.c_str());
            return Usage();
        }
    }
    // The background stays text in these options, so its spelling is checked here, after all
    // arguments are read. "none", which a render accepts, is refused for the window.
    if (o.background != "checkerboard" && o.background != "black" && o.background != "input") return Usage();
    return preview::RunPreview(o);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "kyrhost: this build has no preview (it needs GLFW and Dear ImGui)\n");
    return 2;
#endif
}

// A command with the wrong number of arguments matches no line and reaches the usage text at the
// end: "info a b" has an argc of 4 and is not run with b ignored.
int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "validate") return Validate(argc, argv);
    if (command == "preview") return Preview(argc, argv);
    if (command == "info" && argc <= 3) return Info(argc == 3 ? argv[2] : DefaultPlugin());
    if (command == "render") return Render(argc, argv);
    if (command == "cost") {
#if KYR_HAVE_COST
        return cost::CostCommand(argc, argv, DefaultPlugin());
#else
        std::fprintf(stderr, "kyrhost: cost runs on Linux only (it stands in front of the system's GL)\n");
        return 2;
#endif
    }
    if (command == "bench") {
        bool json = false, againstReference = false, allMaterials = false;
        std::string plugin, referencePath = DefaultReference();
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--json") == 0)
                json = true;
            else if (std::strcmp(argv[i], "--materials") == 0)
                allMaterials = true;
            else if (std::strcmp(argv[i], "--reference") == 0) {
                againstReference = true;
                // The path after --reference is optional: the next word is taken unless it starts
                // with '-', so "--reference --json" keeps the default. "bench --reference a.so"
                // makes a.so the reference, not the plugin; to name both, put the plugin before
                // the option or after the reference's path.
                if (i + 1 < argc && argv[i + 1][0] != '-') referencePath = argv[++i];
            }
            else if (plugin.empty() && argv[i][0] != '-')
                plugin = argv[i];
            else
                return Usage();
        }
        if (againstReference) return BenchReference(plugin.empty() ? DefaultPlugin() : plugin, referencePath);
        return Bench(plugin.empty() ? DefaultPlugin() : plugin, json, allMaterials);
    }
    // An argc of 5 means that a limit was given; otherwise a null pointer tells `Compare` to use
    // 0.
    if (command == "compare" && (argc == 4 || argc == 5)) return Compare(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    return Usage();
}
