// kyrhost: a command-line FFGL 2.1 host.
//
//   kyrhost info <plugin>              what a host shows about a plugin
//   kyrhost render [options]           render a clip through a plugin
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "hostcore/HeadlessGL.h"
#include "hostcore/PluginHost.h"
#include "hostcore/RenderJob.h"
#include "platform/Platform.h"

namespace {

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
    "      --background B       checkerboard (default), black, input or none\n"
    "      --out DIR            write DIR/frame_0001.png ...\n"
    "      --video FILE         write a video (.mp4, .mov, .webm) or .gif through ffmpeg\n"
    "      --sheet FILE         contact sheet PNG of up to 12 frames\n"
    "      --sheet-vary NAME=V1,V2,...  contact sheet of one frame under several values\n"
    "      --sheet-frame K      the frame --sheet-vary shows (default 15)\n"
    "      --system-clock       let the plugin's shader clock run on the system clock\n"
    "      --quiet              no progress line\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

std::string DefaultPlugin() {
    const std::filesystem::path exe = platform::ExecutablePath();
    const std::filesystem::path beside = exe.parent_path().parent_path() / "KyrStrataflux.so";
    return beside.string();
}

int Info(const std::string& path) {
    hostcore::PluginHost host;
    std::string error;
    if (!host.Load(path, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    // Display names need an instance (code 51), and an instance needs GL.
    std::unique_ptr<hostcore::HeadlessGL> gl = hostcore::HeadlessGL::Create(&error);
    void* instance = gl ? host.Instantiate(640, 360) : nullptr;
    std::fputs(hostcore::DescribePlugin(host, instance).c_str(), stdout);
    if (!instance) std::fputs("(no GL instance: display names show the parameter names)\n", stdout);
    if (instance) host.Deinstantiate(instance);
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

bool ParseNumber(const char* text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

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
    if (!systemClock) platform::SetEnvironment("FX_DEMO_CLOCK", "1");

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "info" && argc <= 3) return Info(argc == 3 ? argv[2] : DefaultPlugin());
    if (command == "render") return Render(argc, argv);
    return Usage();
}
