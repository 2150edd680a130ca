// kyrhost render: a clip through a plugin.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/PassTimes.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

// Fills a RenderOptions from the command line, sets the plugin's clock switch, runs the whole
// render in one call and reports what was written. The options start from their defaults and the
// parser writes straight into them, so an option left out keeps its default. Status 0 needs a
// completed render in which the plugin refused no frame.
int Render(int argc, char** argv) {
    hostcore::RenderOptions o;
    o.pluginPath = DefaultPlugin();
    bool systemClock = false;
    CLI::App app{"Renders a clip through an FFGL 2.1 plugin.", "kyrhost render"};
    app.add_option("--plugin", o.pluginPath, "FFGL plugin (default: KyrStrataflux of this build)");
    app.add_option("--input", o.input, "demo (default), a PNG, a PNG sequence (in/%04d.png) or a video");
    hostcore::AddSizeOption(app, &o.width, &o.height, "output size (default 1280x720)");
    app.add_option("--frames", o.frames, "frames to render (default 90)")->check(CLI::Range(1, 1000000));
    // PositiveNumber shuts out the 0 that the range alone would let through: a frame rate of 0 has
    // no frame duration.
    app.add_option("--fps", o.fps, "frame rate; the host time follows it (default 30)")
        ->check(CLI::PositiveNumber & CLI::Range(0.0, 1000.0));
    app.add_option("--bpm", o.bpm, "tempo sent as beat information (default 120)")
        ->check(CLI::PositiveNumber & CLI::Range(0.0, 1000.0));
    hostcore::AddSettingOptions(app, &o.settings);
    // A callback instead of a plain variable, because the word has to become a background value.
    // Throwing ValidationError makes an unknown word fail as a parse error, like any other bad
    // option.
    app.add_option_function<std::string>(
           "--background",
           [&](const std::string& v) {
               if (!hostcore::ParseBackground(v, &o.background))
                   throw CLI::ValidationError("--background",
                                              "unknown background '" + v + "' (checkerboard, black, input, none)");
           },
           "checkerboard (default), black, input or none");
    app.add_option("--out", o.outDir, "write DIR/frame_0001.png ...");
    app.add_option("--video", o.videoPath, "write a video (.mp4, .mov, .webm) or .gif through ffmpeg");
    app.add_option("--sheet", o.sheetPath, "contact sheet PNG of up to 12 frames");
    app.add_option("--sheet-vary", o.sheetVary, "contact sheet of one frame under several values (NAME=V1,V2,...)");
    app.add_option("--sheet-frame", o.sheetFrame, "the frame --sheet-vary shows (default 15)")
        ->check(CLI::Range(0, 1000000));
    app.add_flag("--system-clock", systemClock, "let the plugin's shader clock run on the system clock");
    bool quiet = false;
    app.add_flag("--quiet", quiet, "no progress line");
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    o.progress = !quiet;

    // Renders are reproducible: the shader clock follows the host time,
    // which follows the frame rate.
    hostcore::SetPluginSwitches({!systemClock, false});

    hostcore::RenderReport report;
    std::string error;
    if (!hostcore::RunRender(o, &report, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    // The divisor is at least 1, so a report of no frames doesn't divide by zero. For example, 90
    // frames in 4.5 s print as 50.0 ms a frame.
    std::printf("rendered %d frames of %dx%d in %.1f s (%.1f ms a frame)%s\n", report.framesRendered, o.width,
                o.height, report.seconds, report.seconds * 1000.0 / std::max(1, report.framesRendered),
                report.framesRefused ? " - some frames were refused by the plugin" : "");
    for (const std::string& w : report.written) std::printf("wrote %s\n", w.c_str());
    // Refused frames fail the command even though the files were written and listed.
    return report.framesRefused ? 1 : 0;
}

}  // namespace kyrhost
