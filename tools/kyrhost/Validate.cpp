// kyrhost validate: conformance and robustness checks for any FFGL 2.1 plugin.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/PassTimes.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"
#include "validate/Validate.h"

namespace kyrhost {

namespace {

// Whether `path` can be a plugin library at all, read without loading it
// (loading runs its code, which only the checks' children do): it exists,
// is a file, and starts as a shared library (ELF) or a DLL (MZ) does.
bool LooksLoadable(const std::string& path, std::string* why) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        *why = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        *why = "not a file";
        return false;
    }
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        *why = "cannot read it";
        return false;
    }
    unsigned char head[4] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const bool elf = n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool pe = n >= 2 && head[0] == 'M' && head[1] == 'Z';
    if (!elf && !pe) {
        *why = "not a shared library or DLL";
        return false;
    }
    return true;
}

}  // namespace

int Validate(int argc, char** argv) {
    validate::RunOptions o;
    o.settings.seed = static_cast<uint64_t>(platform::SystemClockNanos()) % 1000000000ull;
    std::string group;
    int from = 0;
    CLI::App app{Summary("validate"), "kyrhost validate"};
    bool list = false;
    app.add_option("plugin", o.settings.plugin, "the plugin library")
        ->transform(hostcore::PluginPathAsTyped());
    app.add_flag("--list", list, "list the checks the other options select, and stop");
    app.add_option("--only", o.settings.only, "run only these: a group, group.check or a check's name (repeatable)")
        ->type_name("CHECK");
    app.add_option("--skip", o.settings.skip, "leave these out, named as for --only (repeatable)")->type_name("CHECK");
    app.add_option("--repeat", o.repeat, "the whole run N times, each round on the next seed")->check(CLI::Range(1, 1000));
    app.add_option("--junit", o.junitPath, "every check's result as a JUnit XML report, for CI")->type_name("FILE");
    app.add_option("--strictness", o.settings.strictness, "more and longer checks when higher (default 5)")
        ->check(CLI::Range(1, 10));
    app.add_option("--seed", o.settings.seed, "seed of the random choices (default: from the clock, printed)")
        ->check(CLI::Range(uint64_t{0}, uint64_t{1} << 62));
    app.add_option("--frames", o.settings.frames, "frames of the random sweep (default: from the strictness)")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--json", o.jsonPath, "every check's result as JSON");
    app.add_option("--log", o.logPath, "the whole run, with the plugin's own output");
    app.add_option("--check-seconds", o.checkSeconds, "a check still running after N s is ended (default 240)")
        ->check(CLI::Range(1, 86400));
    app.add_option("--total-seconds", o.totalSeconds,
                   "the run stops after N s, reporting the checks left as not run (default 1200)")
        ->check(CLI::Range(1, 864000));
    app.add_flag("--strict", o.strict, "robustness failures fail the run too");
    // A child of the run: one group, from one check on.
    app.add_option("--group", group)->group("");
    app.add_option("--from", from)->check(CLI::Range(0, 100000))->group("");
    app.add_option("--repeatable", o.settings.repeatable)->check(CLI::Range(-1, 1))->group("");
    app.add_option("--frame-share", o.settings.frameShare)->check(CLI::Range(1, 64))->group("");
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    // A child's selection was checked by its parent.
    if (const std::string problems = validate::SelectionProblems(o.settings); !problems.empty() && group.empty()) {
        std::fputs(("kyrhost validate: " + problems).c_str(), stderr);
        return 2;
    }
    if (list) {
        const std::string text = validate::CheckList(o.settings);
        if (text.empty()) {
            std::fputs("kyrhost validate: --only and --skip leave no check\n", stderr);
            return 2;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (o.settings.plugin.empty()) {
        std::fputs("kyrhost validate: give the plugin to check; see kyrhost help validate\n", stderr);
        return 2;
    }
    if (!group.empty()) return validate::RunGroup(o.settings, group, from);
    if (std::string why; !LooksLoadable(o.settings.plugin, &why)) {
        std::fprintf(stderr, "kyrhost validate: cannot load %s: %s\n", o.settings.plugin.c_str(), why.c_str());
        return 2;
    }
    if (validate::CheckList(o.settings).empty()) {
        std::fputs("kyrhost validate: --only and --skip leave no check (kyrhost validate --list shows them)\n", stderr);
        return 2;
    }
    // As in a render, a plugin that can follow the host time instead of the
    // wall clock does (the children inherit it), so that frames fed the
    // same way compare; plugins without the switch ignore it.
    hostcore::SetPluginSwitches({true, false});
    o.program = platform::ExecutablePath();
    return validate::RunValidation(o);
}

}  // namespace kyrhost
