// kyrhost validate: conformance and robustness checks for any FFGL 2.1 plugin.
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "hostcore/PassTimes.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"
#include "validate/Validate.h"

namespace kyrhost {

int Validate(int argc, char** argv) {
    validate::RunOptions o;
    o.settings.seed = static_cast<uint64_t>(platform::SystemClockNanos()) % 1000000000ull;
    std::string group;
    long long from = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        long long n = 0;
        if (arg == "--strictness" && hasValue && ParseInteger(argv[i + 1], 1, 10, &n)) o.settings.strictness = static_cast<int>(n);
        else if (arg == "--seed" && hasValue && ParseInteger(argv[i + 1], 0, 1LL << 62, &n)) o.settings.seed = static_cast<uint64_t>(n);
        else if (arg == "--frames" && hasValue && ParseInteger(argv[i + 1], 0, 1000000, &n)) o.settings.frames = static_cast<int>(n);
        else if (arg == "--json" && hasValue) o.jsonPath = argv[i + 1];
        else if (arg == "--log" && hasValue) o.logPath = argv[i + 1];
        else if (arg == "--check-seconds" && hasValue && ParseInteger(argv[i + 1], 1, 86400, &n))
            o.checkSeconds = static_cast<int>(n);
        else if (arg == "--strict") {
            o.strict = true;
            continue;
        }
        // A child of the run: one group, from one check on.
        else if (arg == "--group" && hasValue) group = argv[i + 1];
        else if (arg == "--from" && hasValue && ParseInteger(argv[i + 1], 0, 100000, &n)) from = n;
        else if (arg == "--repeatable" && hasValue && ParseInteger(argv[i + 1], -1, 1, &n))
            o.settings.repeatable = static_cast<int>(n);
        else if (arg[0] != '-' && o.settings.plugin.empty()) {
            o.settings.plugin = arg;
            continue;
        } else {
            std::fprintf(stderr, "kyrhost: validate: bad argument \"%s\"\n", arg.c_str());
            return Usage();
        }
        ++i;
    }
    if (o.settings.plugin.empty()) return Usage();
    if (!group.empty()) return validate::RunGroup(o.settings, group, static_cast<int>(from));
    // As in a render, a plugin that can follow the host time instead of the
    // wall clock does (the children inherit it), so that frames fed the
    // same way compare; plugins without the switch ignore it.
    hostcore::SetPluginSwitches({true, false});
    o.program = platform::ExecutablePath();
    return validate::RunValidation(o);
}

}  // namespace kyrhost
