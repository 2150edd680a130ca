// kyrhost validate: a conformance validator for any FFGL 2.1 plugin.
//
// The run (RunValidation) starts one child process per group of checks
// (RunGroup), so that a plugin that crashes or hangs fails the check it was
// in and the run goes on with the next check in a fresh process.
#pragma once

#include <cstdint>
#include <string>

namespace validate {

struct Settings {
    std::string plugin;
    int strictness = 5;  // 1..10: higher runs more checks, longer
    uint64_t seed = 0;
    int frames = 0;  // frames of the random sweep; 0: from the strictness
    // Whether two instances of different ages fed the same frames draw the
    // same, decided once per run and handed to every group: -1 undecided.
    int repeatable = -1;
};

struct RunOptions {
    Settings settings;
    std::string jsonPath;  // every check's result, for CI
    std::string logPath;   // the whole run, including the plugin's own output
    std::string program;   // this executable, started for each group
    // The parent's budget for one check, s: past it the check is reported
    // "slow", its process ended, and the run goes on with the next check.
    // Above a single call's limit, so that a call that never returns is
    // still told apart as a hang.
    int checkSeconds = 240;
    // Robustness failures fail the run as well (always at strictness 10).
    bool strict = false;
};

// Prints each check as it ends with its grade, then each grade's count and
// failures, and "N passed, M failed". 0 when no conformance check failed
// (and, when strict, no robustness check either), 1 when one did, 2 when
// the run itself could not start.
int RunValidation(const RunOptions& options);

// The child's side: runs the group's checks from index `from` on and
// reports them on standard output in the validator's line protocol.
int RunGroup(const Settings& settings, const std::string& group, int from);

}  // namespace validate
