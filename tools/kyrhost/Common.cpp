// What the commands share.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Commands.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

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
    "               [--json FILE] [--gpu] [--families F1,F2|none] [--baseline FILE] [--tolerance PCT]\n"
    "               (Linux build)\n"
    "      counts each pass of a frame exactly: fragments shaded, texels fetched, bytes written,\n"
    "      per output pixel, and the loops' trips; each pass's arithmetic from AMD's compiler for\n"
    "      each GPU family (through RADV's null device; the compiler's static estimate); the GPU\n"
    "      memory the plugin holds; the programs it linked; --gpu models the milliseconds on one\n"
    "      reference GPU per family; --baseline fails when a pass costs more than in an earlier\n"
    "      --json (kyrhost cost --help for all options)\n"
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

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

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
    if (!*gl && needGL) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return false;
    }
    return true;
}



}  // namespace kyrhost
