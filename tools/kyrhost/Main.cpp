// kyrhost: a command-line FFGL 2.1 host. The commands and their summaries
// are listed once (Commands() in Common.cpp); each command's options are its
// CLI11 app's, in one file per command (Info.cpp, Render.cpp, ...).
#include <cstdio>
#include <string>

#include "Commands.h"
#if KYR_HAVE_COST
#include "cost/CostVerb.h"
#endif

namespace kyrhost {

int Cost(int argc, char** argv) {
#if KYR_HAVE_COST
    return cost::CostCommand(argc, argv, DefaultPlugin(), Summary("cost"));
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
    if (argc < 2) {
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || (command == "help" && argc == 2)) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (command == "--version" || command == "-V") {
        std::printf("kyrhost %s (commit %s, %s build)\n", KYR_VERSION, KYR_COMMIT, KYR_BUILD_TYPE);
        return 0;
    }
    if (command == "help") {
        // kyrhost help CMD: the command's own --help.
        const Command* c = FindCommand(argv[2]);
        if (!c) {
            std::fprintf(stderr, "kyrhost: unknown command '%s'; see kyrhost --help\n", argv[2]);
            return 2;
        }
        char help[] = "--help";
        char* args[] = {argv[0], argv[2], help, nullptr};
        return c->run(3, args);
    }
    const Command* c = FindCommand(command);
    if (!c) {
        std::fprintf(stderr, "kyrhost: unknown command '%s'; see kyrhost --help\n", command.c_str());
        return 2;
    }
    return c->run(argc, argv);
}
