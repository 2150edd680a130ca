// The validator's parent: starts a child a group (and one that decides
// whether the plugin's pictures repeat), reads its tagged lines
// (RunnerParts.h) against the deadlines, and writes the reports.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>


#include "CheckHost.h"
#include "hostcore/Presets.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

#include "Reports.h"
#include "RunnerParts.h"

namespace validate {

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 10.0 ? "%.2f s" : "%.1f s", s);
    return text;
}

// The grade of the group's check `name` (the parent holds the same lists as
// its children).
Grade GradeOf(const Group& group, const std::string& name) {
    for (const Check& c : group.checks())
        if (name == c.name) return c.grade;
    return Grade::Conformance;
}

// Reads a child's output a line at a time until the child ends, or until
// `stop` (asked after every wait, with the time of the last output) says a
// deadline has passed; the child is then ended. The parent waits on the
// process, not only on its pipe. False when stopped.
bool ReadLines(platform::ChildProcess& child, const std::function<void(const std::string&)>& line,
               const std::function<bool(Clock::time_point now, Clock::time_point lastOutput)>& stop) {
    std::string pending;
    char buffer[4096];
    Clock::time_point lastOutput = Clock::now();
    bool stopped = false;
    for (;;) {
        size_t n = 0;
        const platform::ChildProcess::Output got = child.ReadFor(buffer, sizeof buffer, 200, &n);
        const Clock::time_point now = Clock::now();
        if (got == platform::ChildProcess::Output::Ended) break;
        if (got == platform::ChildProcess::Output::Data) {
            lastOutput = now;
            pending.append(buffer, n);
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                line(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        if (stop(now, lastOutput)) {
            child.Kill();
            stopped = true;
            break;
        }
    }
    if (!pending.empty()) line(pending);
    return !stopped;
}



class Run {
public:
    explicit Run(const RunOptions& o)
        : options(o), settings(o.settings), deadline(Clock::now() + std::chrono::seconds(o.totalSeconds)) {}

    bool OpenLog() {
        if (options.logPath.empty()) return true;
        log = platform::OpenFile(options.logPath, "wb");
        return log != nullptr;
    }
    void CloseLog() {
        if (log) std::fclose(log);
        log = nullptr;
    }
    void Say(const std::string& line) {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
        Log(line);
    }
    void Log(const std::string& line) {
        if (log) std::fputs((line + "\n").c_str(), log);
    }
    bool PluginUnloadable() const { return unloadable; }
    bool Decided() const { return settings.repeatable >= 0; }
    bool PastDeadline() const { return Clock::now() >= deadline; }

    // Decides once, in a child of its own, whether instances of different
    // ages draw the same frames the same, and how long the plugin's fastest
    // frame takes; every group is then told both.
    void DecideRepeatability() {
        const std::vector<std::string> argv = {options.program, "validate", settings.plugin, "--group",
                                               kRepeatabilityChild, "--strictness", std::to_string(settings.strictness),
                                               "--seed", std::to_string(settings.seed)};
        settings.repeatable = 0;
        bool measured = false;
        double frameMs = -1.0;
        platform::ChildProcess child;
        std::string error;
        if (child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error)) {
            std::string text;
            const Clock::time_point started = Clock::now();
            ReadLines(
                child, [&](const std::string& l) { text += l + "\n"; },
                [&](Clock::time_point now, Clock::time_point) {
                    return now - started > std::chrono::seconds(kSilenceLimitSeconds) || now >= deadline;
                });
            child.Finish();
            const std::string unloadableTag = std::string(kTag) + "unloadable ";
            if (const size_t u = text.find(unloadableTag); u != std::string::npos) {
                // The groups' first child reports the load failure itself.
                settings.repeatable = 0;
                return;
            }
            const std::string verdict = std::string(kTag) + "repeatable ";
            const size_t at = text.find(verdict);
            measured = at != std::string::npos;
            settings.repeatable = measured && text.compare(at + verdict.size(), 1, "1") == 0 ? 1 : 0;
            const std::string frame = std::string(kTag) + "frame-ms ";
            const size_t f = text.find(frame);
            if (f != std::string::npos) frameMs = std::atof(text.c_str() + f + frame.size());
        }
        if (!measured) {
            Say("repeatable: not measured (the plugin did not get that far); renders are not compared");
            return;
        }
        Say(settings.repeatable == 1
                ? "repeatable: yes (instances of different ages fed the same frames draw the same; renders are compared)"
                : "repeatable: no (instances of different ages fed the same frames draw differently: the plugin keeps "
                  "its own clock or randomness; renders are not compared)");
        // The share, not the time, goes to the report: the time moves with
        // the machine's load, the share in steps too wide for it to.
        if (frameMs >= 0.0) {
            settings.frameShare = FrameShareFor(frameMs);
            Log("fastest frame at 160x90: " + Number(frameMs) + " ms");
            Say(settings.frameShare == 1
                    ? "frames: every check draws all its frames (a frame at 160x90 takes under " +
                          std::to_string(FrameShareFromMilliseconds(kFrameShareStep)) + " ms)"
                    : "frames: a frame at 160x90 takes over " +
                          std::to_string(FrameShareFromMilliseconds(settings.frameShare)) +
                          " ms (a slow plugin, or no GPU): the longer checks draw 1 of every " +
                          std::to_string(settings.frameShare) + " of their frames");
        }
    }
    // A check's verdict as it ends, with its time; a failure's reason is
    // printed once, in full, in the summary.
    void Record(Result r) {
        if (r.name == "load" && r.verdict == Verdict::Fail) unloadable = true;
        r.round = round;
        const std::string time = " (" + Seconds(r.seconds) + ")";
        const std::string name = r.group + "." + r.name;
        switch (r.verdict) {
        case Verdict::Pass: Say(std::string("PASS  [") + GradeName(r.grade) + "] " + name + time); break;
        case Verdict::Fail:
            Say(std::string("FAIL  [") + GradeName(r.grade) + "] " + name + time + ": see the summary");
            break;
        case Verdict::Inconclusive: Say("INCONCLUSIVE  " + name + ": " + r.reason); break;
        case Verdict::NotRun: Say("NOT RUN  " + name + ": " + r.reason); break;
        }
        results.push_back(std::move(r));
    }
    // The next round of --repeat, on the next seed.
    void NextRound(int k, uint64_t seed) {
        round = k;
        settings.seed = seed;
        Say("round " + std::to_string(k) + " of " + std::to_string(options.repeat) + ", seed " + std::to_string(seed));
    }
    // The checks of `group` from `from` on, past the run's deadline.
    void NotRun(const Group& group, int from) {
        const std::vector<Check> checks = ChecksAt(group, settings);
        for (size_t i = static_cast<size_t>(from); i < checks.size(); ++i)
            Record({group.name, checks[i].name, Verdict::NotRun, DeadlineText(), checks[i].grade});
        stoppedAtDeadline = true;
    }

    // Runs one group to its end, restarting after a check that ended its process.
    void RunGroupChildren(const Group& group) {
        int from = 0;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (PastDeadline()) return NotRun(group, from);
            std::vector<std::string> argv = {
                options.program,      "validate",      settings.plugin,
                "--group",            group.name,      "--from",
                std::to_string(from), "--strictness",  std::to_string(settings.strictness),
                "--seed",             std::to_string(settings.seed), "--frames",
                std::to_string(settings.frames), "--repeatable", std::to_string(settings.repeatable),
                "--frame-share",      std::to_string(settings.frameShare)};
            for (const std::string& o : settings.only) argv.insert(argv.end(), {"--only", o});
            for (const std::string& o : settings.skip) argv.insert(argv.end(), {"--skip", o});
            platform::ChildProcess child;
            std::string error;
            if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error)) {
                Record({group.name, "start", Verdict::Fail, "cannot start a child process: " + error});
                return;
            }
            Child state;
            // The parent keeps its own deadlines: the check's budget, silence
            // and the run's.
            const auto budget = std::chrono::seconds(options.checkSeconds);
            ReadLines(
                child, [&](const std::string& l) { Line(group, l, &state); },
                [&](Clock::time_point now, Clock::time_point lastOutput) {
                    // After "done" only silence counts: a child stuck on its
                    // way out is ended too, its results already in.
                    state.slow = !state.done && state.current >= 0 && now - state.checkStarted > budget;
                    state.silent = !state.slow && now - lastOutput > std::chrono::seconds(kSilenceLimitSeconds);
                    state.pastDeadline = !state.done && now >= deadline;
                    // A call that has run for half the budget is stuck, not slow.
                    state.stuck = state.slow && now - state.lastCallAt > budget / 2;
                    // A long check says that it is still under way, on the
                    // standard error: the report itself stays the same
                    // however fast the machine.
                    if (!state.done && state.current >= 0 && now - state.lastProgress >= std::chrono::seconds(kProgressSeconds)) {
                        state.lastProgress = now;
                        std::fprintf(stderr, "      %s.%s: %d s, %ld calls so far\n", group.name,
                                     state.currentName.c_str(), static_cast<int>(state.Elapsed()), state.calls);
                        std::fflush(stderr);
                    }
                    return state.slow || state.silent || state.pastDeadline;
                });
            const int status = child.Finish();
            if (state.done) return;
            if (state.pastDeadline && !state.slow && !state.silent) {
                if (state.current < 0) return NotRun(group, from);
                Record({group.name, state.currentName, Verdict::NotRun,
                        "stopped: " + DeadlineText() + "; the check was under way", GradeOf(group, state.currentName)});
                return NotRun(group, state.current + 1);
            }
            // The child ended inside a check (or before the first one).
            Verdict verdict = Verdict::Fail;
            std::string how;
            if (state.slow && !state.stuck) {
                verdict = Verdict::Inconclusive;
                how = "slow: not done within its budget of " + std::to_string(options.checkSeconds) +
                      " s, ended by the validator (a higher --check-seconds, or a GPU, lets it finish)";
            } else if (state.slow) {
                how = "hung: a call did not return within " + std::to_string(options.checkSeconds / 2) +
                      " s, half the check's budget; ended by the validator";
            } else if (state.silent) {
                how = "hung: the process neither answered nor exited within " + std::to_string(kSilenceLimitSeconds) +
                      " s, ended by the validator";
            } else if (!child.AbnormalEnd().empty()) {
                how = "crashed: " + child.AbnormalEnd();
            } else if (state.hung) {
                how = "hung: a call did not return within " + std::to_string(kCallLimitSeconds) + " s";
            } else {
                how = "the process ended with status " + std::to_string(status);
            }
            if (verdict == Verdict::Fail) {
                if (!state.lastCall.empty()) how += "; last call " + state.lastCall;
                // The parameter changes before the last call (which may be one itself).
                std::vector<std::string> sets = state.lastSets;
                if (state.lastCallSets && !sets.empty()) sets.pop_back();
                if (!sets.empty()) {
                    how += "; the parameters set before it (latest last):";
                    for (const std::string& set : sets) how += " " + set + ";";
                    how.pop_back();
                }
            }
            if (state.current < 0) {
                Record({group.name, "start", verdict, how});
                return;
            }
            Record({group.name, state.currentName, verdict, verdict == Verdict::Fail ? state.WithPrinted(how) : how,
                    GradeOf(group, state.currentName), state.Elapsed()});
            from = state.current + 1;
        }
    }

    int Finish() {
        int counts[4] = {0, 0, 0, 0};  // by verdict
        int gradePassed[2] = {0, 0}, gradeFailed[2] = {0, 0};
        for (const Result& r : results) {
            counts[static_cast<int>(r.verdict)] += 1;
            if (r.verdict == Verdict::Pass) gradePassed[static_cast<int>(r.grade)] += 1;
            if (r.verdict == Verdict::Fail) gradeFailed[static_cast<int>(r.grade)] += 1;
        }
        const int passed = counts[0], failed = counts[1], inconclusive = counts[2], notRun = counts[3];
        // The failures again, by grade, so that the report reads conformance first.
        for (const Grade g : {Grade::Conformance, Grade::Robustness}) {
            const int i = static_cast<int>(g);
            if (gradePassed[i] + gradeFailed[i] == 0) {
                if (g == Grade::Robustness && settings.strictness < kRobustnessStrictness)
                    Say(std::string(GradeName(g)) + ": not run (strictness " + std::to_string(kRobustnessStrictness) +
                        " and up)");
                else
                    Say(std::string(GradeName(g)) + ": none judged");
                continue;
            }
            Say(std::string(GradeName(g)) + ": " + std::to_string(gradePassed[i]) + " passed, " +
                std::to_string(gradeFailed[i]) + " failed" +
                (g == Grade::Robustness && gradeFailed[i] > 0 && !StrictRun() ? " (not failing the run without --strict)"
                                                                               : ""));
            for (const Result& r : results)
                if (r.verdict == Verdict::Fail && r.grade == g)
                    Say("  " + r.group + "." + r.name + (options.repeat > 1 ? " (round " + std::to_string(r.round) + ")" : "") +
                        ": " + r.reason);
        }
        if (inconclusive > 0) {
            Say("inconclusive: " + std::to_string(inconclusive) + " (neither passed nor failed; not failing the run)");
            for (const Result& r : results)
                if (r.verdict == Verdict::Inconclusive) Say("  " + r.group + "." + r.name + ": " + r.reason);
        }
        if (stoppedAtDeadline)
            Say("not run: " + std::to_string(notRun) + " (" + DeadlineText() + "; a higher --total-seconds runs them)");
        Say(std::to_string(passed) + " passed, " + std::to_string(failed) + " failed" +
            (inconclusive ? ", " + std::to_string(inconclusive) + " inconclusive" : "") +
            (notRun ? ", " + std::to_string(notRun) + " not run" : ""));
        Say("time: " + Seconds(std::chrono::duration<double>(Clock::now() - runStarted).count()));
        std::string filters;
        for (const std::string& o : settings.only) filters += " --only " + o;
        for (const std::string& o : settings.skip) filters += " --skip " + o;
        Say("replay: kyrhost validate " + settings.plugin + " --strictness " + std::to_string(settings.strictness) +
            " --seed " + std::to_string(options.settings.seed) + filters +
            (options.repeat > 1 ? " --repeat " + std::to_string(options.repeat) : "") +
            (settings.frames > 0 ? " --frames " + std::to_string(settings.frames) : "") +
            (options.checkSeconds != RunOptions{}.checkSeconds ? " --check-seconds " + std::to_string(options.checkSeconds) : "") +
            (options.totalSeconds != RunOptions{}.totalSeconds ? " --total-seconds " + std::to_string(options.totalSeconds) : "") +
            (options.strict ? " --strict" : ""));
        const ReportCounts tally{passed, failed, inconclusive, notRun, {gradePassed[0], gradePassed[1]},
                                  {gradeFailed[0], gradeFailed[1]}};
        if (!options.jsonPath.empty() && !WriteJsonReport(options.jsonPath, ReportOf(), tally)) {
            std::fprintf(stderr, "kyrhost: cannot write %s\n", options.jsonPath.c_str());
            return 2;
        }
        if (!options.junitPath.empty() && !WriteJUnitReport(options.junitPath, ReportOf())) {
            std::fprintf(stderr, "kyrhost: cannot write %s\n", options.junitPath.c_str());
            return 2;
        }
        // Conformance failures fail the run; robustness failures too when strict.
        return gradeFailed[0] > 0 || (StrictRun() && gradeFailed[1] > 0) ? 1 : 0;
    }

    // --strict, or the highest strictness.
    bool StrictRun() const { return options.strict || settings.strictness >= 10; }

    Report ReportOf() const {
        return {settings, options.settings.plugin, options.settings.seed, options.repeat, StrictRun(), stoppedAtDeadline,
                results};
    }

private:
    // Parameter changes a failure names: the last few of its check.
    static constexpr size_t kNamedSets = 3;

    struct Child {
        int current = -1;
        std::string currentName;
        std::string lastCall;
        Clock::time_point lastCallAt = Clock::now();  // the child calls again at once after a call returns
        std::vector<std::string> lastSets;  // "2 \"Name\" = -1", the latest last
        bool lastCallSets = false;          // the last call is the latest of lastSets
        bool done = false, hung = false;
        bool slow = false;          // the parent ended a check past its budget
        bool stuck = false;         // ... with one call running for half of it
        bool silent = false;        // the parent ended a child that neither wrote nor exited
        bool pastDeadline = false;  // the parent ended the run's last check at its deadline
        Clock::time_point checkStarted = Clock::now();
        Clock::time_point lastProgress = Clock::now();  // the check's last progress line
        long calls = 0;                                 // calls into the plugin in this check
        std::vector<std::string> printed;  // the plugin's own last lines in this check
        double Elapsed() const { return std::chrono::duration<double>(Clock::now() - checkStarted).count(); }

        // A failure's reason with what the plugin printed during the check
        // (a shader compiler's message, say), which would otherwise be in
        // the log only.
        std::string WithPrinted(std::string reason) const {
            if (printed.empty()) return reason;
            std::string text;
            for (const std::string& line : printed) text += (text.empty() ? "" : " / ") + line;
            if (text.size() > 400) text = text.substr(0, 400) + "...";
            return reason + "; the plugin printed: " + text;
        }
    };

    std::string DeadlineText() const {
        return "the run's deadline of " + std::to_string(options.totalSeconds) + " s was reached";
    }

    void Line(const Group& group, std::string line, Child* state) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tag = line.find(kTag);
        if (tag == std::string::npos) {
            if (!line.empty()) {
                Log("  | " + line);
                state->printed.push_back(line);
                if (state->printed.size() > 3) state->printed.erase(state->printed.begin());
            }
            return;
        }
        if (tag > 0) Log("  | " + line.substr(0, tag));
        const std::string message = line.substr(tag + std::strlen(kTag));
        const size_t space = message.find(' ');
        const std::string kind = message.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : message.substr(space + 1);
        if (kind == "call") {
            ++state->calls;
            state->lastCall = rest;
            state->lastCallAt = Clock::now();
            state->lastCallSets = false;
        } else if (kind == "set") {
            // Follows the call line of the same change.
            state->lastSets.push_back(rest);
            if (state->lastSets.size() > kNamedSets) state->lastSets.erase(state->lastSets.begin());
            state->lastCallSets = true;
        } else if (kind == "begin") {
            const size_t s = rest.find(' ');
            state->current = std::atoi(rest.substr(0, s).c_str());
            state->currentName = s == std::string::npos ? std::string() : rest.substr(s + 1);
            state->lastCall.clear();
            state->lastSets.clear();
            state->lastCallSets = false;
            state->checkStarted = Clock::now();
            state->lastCallAt = state->checkStarted;
            state->lastProgress = state->checkStarted;
            state->calls = 0;
            state->printed.clear();
            Log("-- " + std::string(group.name) + "." + state->currentName);
            Say("RUN   " + std::string(group.name) + "." + state->currentName);
        } else if (kind == "result") {
            // I PASS|FAIL NAME<TAB>REASON
            const size_t a = rest.find(' '), b = rest.find(' ', a + 1), tab = rest.find('\t');
            if (a == std::string::npos || b == std::string::npos) return;
            Result r;
            r.group = group.name;
            r.verdict = rest.substr(a + 1, b - a - 1) == "PASS" ? Verdict::Pass : Verdict::Fail;
            r.name = rest.substr(b + 1, tab == std::string::npos ? std::string::npos : tab - b - 1);
            r.reason = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
            r.grade = GradeOf(group, r.name);
            r.seconds = state->Elapsed();
            if (r.verdict == Verdict::Fail) r.reason = state->WithPrinted(r.reason);
            Record(std::move(r));
            state->current = -1;
        } else if (kind == "hang") {
            state->hung = true;
        } else if (kind == "info") {
            if (!infoShown.count(rest)) {
                infoShown.insert(rest);
                Say(rest);
            }
        } else if (kind == "done") {
            state->done = true;
        }
    }

    const RunOptions& options;
    Settings settings;  // the options' settings, with what the run decided once
    const Clock::time_point deadline;
    std::FILE* log = nullptr;
    std::vector<Result> results;
    std::set<std::string> infoShown;
    bool unloadable = false;
    bool stoppedAtDeadline = false;
    int round = 1;
    const Clock::time_point runStarted = Clock::now();
};


}  // namespace

int RunValidation(const RunOptions& options) {
    Run run(options);
    if (!run.OpenLog()) {
        std::fprintf(stderr, "kyrhost: cannot write %s\n", options.logPath.c_str());
        return 2;
    }
    const Settings& s = options.settings;
    run.Say("kyrhost validate " + s.plugin + " (strictness " + std::to_string(s.strictness) + ", seed " +
            std::to_string(s.seed) + ")");
    run.Log("started " + platform::LocalTimeText());
    for (int round = 1; round <= std::max(1, options.repeat) && !run.PluginUnloadable(); ++round) {
        if (options.repeat > 1) run.NextRound(round, s.seed + static_cast<uint64_t>(round - 1));
        for (const Group& g : Groups()) {
            if (s.strictness < g.minStrictness || ChecksAt(g, s).empty()) continue;
            if (!run.Decided() && !run.PastDeadline()) run.DecideRepeatability();
            run.RunGroupChildren(g);
            if (run.PluginUnloadable()) break;
        }
    }
    const int status = run.Finish();
    run.CloseLog();
    return status;
}

}  // namespace validate
