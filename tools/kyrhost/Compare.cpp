// kyrhost compare: how far two pictures differ.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/Image.h"
#include "platform/Platform.h"

namespace kyrhost {

// The exit status carries the verdict for scripts: 0 when the pictures are within MAX, 1 when they
// differ by more or in size, 2 when one can't be read.
int Compare(int argc, char** argv) {
    std::string a, b;
    int max = 0;
    CLI::App app{Summary("compare"), "kyrhost compare"};
    app.add_option("A", a, "a PNG")->required();
    app.add_option("B", b, "another PNG")->required();
    app.add_option("MAX", max, "the largest difference allowed (default 0)")->check(CLI::NonNegativeNumber);
    // A negative status means carry on; zero or more ends the command with that status.
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    hostcore::Image first, second;
    std::string error;
    // The second picture is read only if the first one loaded, so the message belongs to the file
    // that failed.
    if (!hostcore::ReadPng(a, &first, &error) || !hostcore::ReadPng(b, &second, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 2;
    }
    if (first.width != second.width || first.height != second.height) {
        std::fprintf(stderr, "kyrhost: %dx%d against %dx%d\n", first.width, first.height, second.width, second.height);
        return 1;
    }
    const hostcore::ImageDifference d = hostcore::Compare(first, second, max);
    std::printf("max %d mean %.4f", d.maxDifference, d.meanDifference);
    if (d.pixelsAbove > 0)
        std::printf(", %ld of %ld pixels above %d", d.pixelsAbove, static_cast<long>(first.width) * first.height, max);
    std::printf("\n");
    // The limit itself passes: with MAX 2, a largest difference of 2 returns 0 and 3 returns 1.
    // The mean is only printed.
    return d.maxDifference <= max ? 0 : 1;
}

}  // namespace kyrhost
