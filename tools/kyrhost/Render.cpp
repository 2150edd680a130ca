// kyrhost render: a clip through a plugin.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "hostcore/PassTimes.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

int Render(int argc, char** argv) {
    hostcore::RenderOptions o;
    o.pluginPath = DefaultPlugin();
    bool systemClock = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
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
            if (!ParseNumber(value("--frames"), &number) || number < 1 || number > 1e6) {
                std::fprintf(stderr, "kyrhost: --frames wants a count of at least 1\n");
                return 2;
            }
            o.frames = static_cast<int>(number);
        } else if (arg == "--fps") {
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
    if (!hostcore::RunRender(o, &report, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    std::printf("rendered %d frames of %dx%d in %.1f s (%.1f ms a frame)%s\n", report.framesRendered, o.width,
                o.height, report.seconds, report.seconds * 1000.0 / std::max(1, report.framesRendered),
                report.framesRefused ? " - some frames were refused by the plugin" : "");
    for (const std::string& w : report.written) std::printf("wrote %s\n", w.c_str());
    return report.framesRefused ? 1 : 0;
}

}  // namespace kyrhost
