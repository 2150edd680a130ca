// kyrhost validate: a conformance validator for any FFGL 2.1 plugin.
//
// The run (RunValidation) starts one child process per group of checks
// (RunGroup), so that a plugin that crashes or hangs fails the check it was
// in and the run goes on with the next check in a fresh process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

struct Settings {
    std::string plugin;
    int strictness = 5;  // 1..10: higher runs more checks, longer
    uint64_t seed = 0;
    int frames = 0;  // frames of the random sweep; 0: from the strictness
    // Whether two instances of different ages fed the same frames draw the
    // same, decided once per run and handed to every group: -1 undecided.
    int repeatable = -1;
    // The share of their frames the frame-hungry checks draw: 1 of every
    // `frameShare`. Decided once per run from the plugin's own frame time
    // (FrameShareFor), so that a slow plugin gets proportionally fewer
    // frames, in steps wide enough that the machine's load does not move it.
    int frameShare = 1;
    // Which checks run: those named by any of `only` (all when empty) and
    // by none of `skip`; each a group ("frames"), a check ("frames.host-state")
    // or a check's own name ("host-state").
    std::vector<std::string> only, skip;
};

// Whether the settings' --only and --skip select check `check` of `group`.
bool Selected(const Settings& settings, const std::string& group, const std::string& check);
// What is wrong with the settings' --only and --skip, one line each (empty
// when nothing): a name no check has (with the nearest names it may have
// meant), or an --only whose checks all need a higher strictness than the
// run's (which would otherwise judge nothing).
std::string SelectionProblems(const Settings& settings);
// The checks a run at these settings takes, one line each: "group.check
// [grade]", with the strictness a check needs when above the settings'.
std::string CheckList(const Settings& settings);

// The frame share for a plugin whose fastest frame at 160x90 took
// `frameMilliseconds`: 1 under 40 ms, then 4, 16 and 64 for each step of
// eight times slower.
int FrameShareFor(double frameMilliseconds);
// The fastest frame, ms, from which `share` (4, 16 or 64) applies.
int FrameShareFromMilliseconds(int share);

struct RunOptions {
    Settings settings;
    std::string jsonPath;  // every check's result, for CI
    std::string logPath;   // the whole run, including the plugin's own output
    std::string program;   // this executable, started for each group
    // The parent's budget for one check, s: past it the check is reported
    // inconclusive (slow), its process ended, and the run goes on with the
    // next check. A single call still running after half the budget (or the
    // call limit) is a hang, which fails.
    int checkSeconds = 240;
    // Robustness failures fail the run as well (always at strictness 10).
    bool strict = false;
    // The whole run's budget, s: when it is reached the check under way is
    // ended, the checks left are reported as not run, and the summary, the
    // replay line and the JSON are written as always.
    int totalSeconds = 1200;
    // The whole run this many times, each round on the next seed.
    int repeat = 1;
    std::string junitPath;  // every check's result as a JUnit report, for CI
};

// Prints each check as it ends with its verdict (a pass or a failure of its
// grade; inconclusive when it ran past its budget; not run past the run's
// deadline), then each grade's count and failures, and the totals. 0 when
// no conformance check failed (and, when strict, no robustness check
// either), 1 when one did, 2 when the run itself could not start. Neither
// an inconclusive check nor one not run fails the run.
int RunValidation(const RunOptions& options);

// The child's side: runs the group's checks from index `from` on and
// reports them on standard output in the validator's line protocol.
int RunGroup(const Settings& settings, const std::string& group, int from);

}  // namespace validate
