// The validator's reports: what the parent makes of each check, and the
// JSON and JUnit files a run writes from them.
#pragma once

#include <string>
#include <vector>

#include "CheckHost.h"

namespace validate {

// What the parent makes of a check: the child's pass or failure, or one of
// its own verdicts when the check did not end in its child.
enum class Verdict { Pass, Fail, Inconclusive, NotRun };
const char* VerdictName(Verdict v);

struct Result {
    std::string group, name;
    Verdict verdict = Verdict::Fail;
    std::string reason;
    Grade grade = Grade::Conformance;  // a plugin that cannot load or start fails conformance
    double seconds = 0.0;              // the check's time, as the parent saw it
    int round = 1;                     // of --repeat
};

// The run a report is about.
struct Report {
    const Settings& settings;  // as the run decided them
    std::string plugin;        // as given
    uint64_t seed = 0;         // as given
    int repeat = 1;            // --repeat
    bool strict = false;       // robustness failures fail the run
    bool stoppedAtDeadline = false;
    const std::vector<Result>& results;
};

// The results counted, by verdict and by grade (Grade's order).
struct ReportCounts {
    int passed = 0, failed = 0, inconclusive = 0, notRun = 0;
    int gradePassed[2] = {0, 0}, gradeFailed[2] = {0, 0};
};

// False when the file cannot be written.
bool WriteJsonReport(const std::string& path, const Report& report, const ReportCounts& counts);
// One test suite a group, one test case a check (and round): a failure of
// the run's grades as a failure, the others as a note, inconclusive and not
// run as skipped.
bool WriteJUnitReport(const std::string& path, const Report& report);

}  // namespace validate
