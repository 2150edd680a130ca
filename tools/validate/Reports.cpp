/*
 * Turns the results of a finished run into two files, one JSON and one JUnit XML. Both writers
 * build the whole document in memory and write it with one call, and return false if the file
 * can't be opened, written or closed, which the caller turns into exit status 2. The JSON takes
 * its totals from the caller's tally, while the XML counts again from the results, because its
 * failures depend on whether the run is strict. They share no state, so either can run without the
 * other.
 */
#include "Reports.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"

namespace validate {

namespace {

// Text for an XML attribute or element.
std::string Xml(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Tab and newline stay, while a carriage return becomes a space. The cast matters where
        // char is signed: bytes from 0x80 up would compare as negative and the parts of a UTF-8
        // character would be blanked.
        default:
            // Control characters are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
            else out += c;
        }
    }
    return out;
}

// The plugin's file name without its folder or suffix.
std::string PluginStem(const std::string& plugin) {
    std::string name = plugin;
    // Both separators count on every platform. "C:\fx\Glow.v2.dll" gives "Glow.v2", since only the
    // last suffix goes, and ".glow" stays whole because its only dot comes first.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

const char* VerdictName(Verdict v) {
    switch (v) {
    case Verdict::Pass: return "pass";
    case Verdict::Fail: return "fail";
    case Verdict::Inconclusive: return "inconclusive";
    case Verdict::NotRun: return "not run";
    }
    return "";
}

bool WriteJsonReport(const std::string& path, const Report& report, const ReportCounts& counts) {
    std::FILE* f = platform::OpenFile(path, "wb");
    if (!f) return false;
    // The ordered type keeps the keys as listed here, where the plain json type would sort them. A
    // repeatability that was never decided is negative and so is written as false.
    nlohmann::ordered_json json = {
        {"plugin", report.settings.plugin},
        {"strictness", report.settings.strictness},
        {"seed", report.settings.seed},
        {"strict", report.strict},
        {"repeatable", report.settings.repeatable == 1},
        {"frame_share", report.settings.frameShare},
        {"passed", counts.passed},
        {"failed", counts.failed},
        {"inconclusive", counts.inconclusive},
        {"not_run", counts.notRun},
        {"stopped_at_deadline", report.stoppedAtDeadline},
        {"conformance", {{"passed", counts.gradePassed[0]}, {"failed", counts.gradeFailed[0]}}},
        {"robustness", {{"passed", counts.gradePassed[1]}, {"failed", counts.gradeFailed[1]}}},
        {"checks", nlohmann::ordered_json::array()},
    };
    // Neither the time nor the round is written, so a run with several rounds can list the same
    // check once for each.
    for (const Result& r : report.results)
        json["checks"].push_back({{"group", r.group},
                                  {"check", r.name},
                                  {"grade", GradeName(r.grade)},
                                  {"result", VerdictName(r.verdict)},
                                  {"reason", r.reason}});
    // Reasons quote what plugins print, which need not be UTF-8.
    const std::string text = json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    // Buffered text may reach the disk only at the close, so its result counts too. The close
    // stands first so that it happens even after a failed write.
    return std::fclose(f) == 0 && ok;
}

bool WriteJUnitReport(const std::string& path, const Report& report) {
    std::FILE* f = platform::OpenFile(path, "wb");
    if (!f) return false;
    const std::string stem = PluginStem(report.plugin);
    std::vector<std::string> groups;
    // Groups keep the order of their first result. Later rounds bring the same groups again, and
    // their results join the one suite.
    for (const Result& r : report.results)
        if (std::find(groups.begin(), groups.end(), r.group) == groups.end()) groups.push_back(r.group);
    int tests = 0, failures = 0, skipped = 0;
    double total = 0.0;
    std::string body;
    for (const std::string& g : groups) {
        int t = 0, fails = 0, skips = 0;
        double time = 0.0;
        std::string cases;
        for (const Result& r : report.results) {
            if (r.group != g) continue;
            ++t;
            time += r.seconds;
            // Matches the rule for the exit status: a robustness failure counts only in a strict
            // run. Otherwise it is a test case with a note, so one conformance failure, one
            // robustness failure, one check not run and two passes give tests 5, failures 1,
            // skipped 1.
            const bool failing = r.verdict == Verdict::Fail && (r.grade == Grade::Conformance || report.strict);
            std::string name = r.name + (report.repeat > 1 ? " (round " + std::to_string(r.round) + ")" : "");
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
            cases += "    <testcase classname=\"" + Xml(stem) + "." + Xml(g) + "\" name=\"" +
                     Xml(name) + "\" time=\"" + seconds + "\">\n";
            if (failing) {
                ++fails;
                cases += "      <failure message=\"" + Xml(r.reason) + "\" type=\"" + GradeName(r.grade) + "\"/>\n";
            } else if (r.verdict == Verdict::Fail) {
                cases += "      <system-out>" + Xml(std::string(GradeName(r.grade)) + " failure, not failing the run: " +
                                                r.reason) + "</system-out>\n";
            } else if (r.verdict != Verdict::Pass) {
                ++skips;
                cases += "      <skipped message=\"" + Xml(std::string(VerdictName(r.verdict)) + ": " + r.reason) +
                         "\"/>\n";
            }
            cases += "    </testcase>\n";
        }
        // The suite's opening tag carries the counts, so it can be put together only after its
        // cases.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", time);
        body += "  <testsuite name=\"" + Xml(g) + "\" tests=\"" + std::to_string(t) + "\" failures=\"" +
                std::to_string(fails) + "\" skipped=\"" + std::to_string(skips) + "\" time=\"" + seconds + "\">\n" +
                cases + "  </testsuite>\n";
        tests += t;
        failures += fails;
        skipped += skips;
        // Adds unrounded times, so the total can differ from the sum of the printed ones: three
        // suites of 0.0004 s each print 0.000, but together 0.001.
        total += time;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", total);
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kyrhost validate\" tests=\"" +
                             std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" skipped=\"" +
                             std::to_string(skipped) + "\" time=\"" + seconds + "\">\n" + body + "</testsuites>\n";
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace validate
