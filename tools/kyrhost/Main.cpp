// kyrhost: a command-line FFGL 2.1 host.
//
//   kyrhost info <plugin>              what a host shows about a plugin
//   kyrhost render [options]           render a clip through a plugin
//   kyrhost bench [plugin] [--json] [--materials]   time frames and where they go
//   kyrhost compare A.png B.png [max]  how far two pictures differ
//   kyrhost validate <plugin> [...]    conformance checks for any FFGL 2.1 plugin
//   kyrhost cost [plugin] [...]        what each pass of a frame costs a GPU, counted (Linux)
//   kyrhost preview [options]          a live window (Linux)
//
// One file per command (Info.cpp, Render.cpp, ...).
#include <cstdio>
#include <string>

#include "Commands.h"
#if KYR_HAVE_COST
#include "cost/CostVerb.h"
#endif

namespace kyrhost {

int Cost(int argc, char** argv) {
#if KYR_HAVE_COST
    return cost::CostCommand(argc, argv, DefaultPlugin());
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "kyrhost: cost runs on Linux only (it stands in front of the system's GL)\n");
    return 2;
#endif
}

}  // namespace kyrhost

int main(int argc, char** argv) {
    using namespace kyrhost;
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "validate") return Validate(argc, argv);
    if (command == "preview") return Preview(argc, argv);
    if (command == "info") return Info(argc, argv);
    if (command == "render") return Render(argc, argv);
    if (command == "cost") return Cost(argc, argv);
    if (command == "bench") return Bench(argc, argv);
    if (command == "compare") return Compare(argc, argv);
    return Usage();
}
