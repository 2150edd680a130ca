// The selection of checks a run makes, and the frame shares, which the
// validator's parent (Parent.cpp) and children (Child.cpp) both read.
#include <algorithm>
#include <string>
#include <vector>

#include "RunnerParts.h"
#include "hostcore/Presets.h"

namespace validate {

// The checks of `group` the settings run, in the order its children run them.
std::vector<Check> ChecksAt(const Group& group, const Settings& settings) {
    // Order is kept from the group's own list. Only the check's minimum strictness is compared
    // here; the group's is not, so callers that need the real threshold take the larger of the two
    // themselves.
    std::vector<Check> checks;
    for (const Check& c : group.checks())
        if (settings.strictness >= c.minStrictness && Selected(settings, group.name, c.name)) checks.push_back(c);
    return checks;
}


// A pattern must equal the group, "group.check" or the check name in full; prefixes don't match.
// Skip wins over only: with only "frames" and skip "host-state", every check of frames runs except
// host-state.
bool Selected(const Settings& settings, const std::string& group, const std::string& check) {
    const auto names = [&](const std::string& pattern) {
        return pattern == group || pattern == group + "." + check || pattern == check;
    };
    const bool chosen =
        settings.only.empty() || std::any_of(settings.only.begin(), settings.only.end(), names);
    return chosen && std::none_of(settings.skip.begin(), settings.skip.end(), names);
}


std::string SelectionProblems(const Settings& settings) {
    struct Name {
        std::string name;
        int needs;  // the strictness its check needs
    };
    std::vector<Name> names;
    // Starts from default settings, not the run's, so the only and skip lists are empty and can't
    // hide the names they are checked against.
    Settings every;
    every.strictness = 10;
    for (const Group& g : Groups())
        for (const Check& c : ChecksAt(g, every)) {
            const int needs = std::max(g.minStrictness, c.minStrictness);
            // A group's name goes in once per check, each time with that check's threshold, so the
            // lookup below takes the lowest.
            for (const std::string& n : {std::string(g.name), std::string(g.name) + "." + c.name, std::string(c.name)})
                names.push_back({n, needs});
        }
    std::string problems;
    const auto look = [&](const std::string& option, const std::string& pattern) {
        // 11 is above any strictness and stands for a name not found.
        int least = 11;
        for (const Name& n : names)
            if (n.name == pattern) least = std::min(least, n.needs);
        if (least <= 10) {
            // A skip of a known name is accepted at any strictness, since skipping a check that
            // would not run does no harm.
            if (option == "--only" && least > settings.strictness)
                problems += "--only " + pattern + ": needs strictness " + std::to_string(least) + " (this run is at " +
                            std::to_string(settings.strictness) + "); add --strictness " + std::to_string(least) +
                            " to run it\n";
            return;
        }
        std::vector<std::string> near;
        // Two edits are allowed up to 11 characters, then a quarter of the length: three for 12.
        const size_t reach = std::max<size_t>(2, pattern.size() / 4);
        for (const Name& n : names)
            if (hostcore::EditDistance(pattern, n.name) <= reach && std::find(near.begin(), near.end(), n.name) == near.end())
                near.push_back(n.name);
        problems += option + " " + pattern + ": no check or group has this name";
        if (!near.empty()) {
            problems += "; did you mean ";
            for (size_t k = 0; k < near.size() && k < 3; ++k) problems += (k ? ", " : "") + near[k];
        }
        problems += " (kyrhost validate --list names them)\n";
    };
    for (const std::string& o : settings.only) look("--only", o);
    for (const std::string& s : settings.skip) look("--skip", s);
    return problems;
}

std::string CheckList(const Settings& settings) {
    std::string text;
    Settings every = settings;
    // Raised to list the checks above the run's strictness too; the copied only and skip still
    // filter.
    every.strictness = 10;
    for (const Group& g : Groups())
        for (const Check& c : ChecksAt(g, every)) {
            const int needs = std::max(g.minStrictness, c.minStrictness);
            text += std::string(g.name) + "." + c.name + "  [" + GradeName(c.grade) + "]" +
                    (needs > settings.strictness ? "  (strictness " + std::to_string(needs) + " and up)" : "") + "\n";
        }
    return text;
}

int FrameShareFor(double frameMilliseconds) {
    int share = 1;
    // For 400 ms: past 40 gives 4, past 320 gives 16, short of 2560 stops there.
    while (share < kFrameShareLeast && frameMilliseconds >= FrameShareFromMilliseconds(share * kFrameShareStep))
        share *= kFrameShareStep;
    return share;
}

int FrameShareFromMilliseconds(int share) {
    int limit = kFrameShareFirstMs;
    // Share 4 skips the loop and gives 40; 64 multiplies twice, giving 2560.
    for (int s = kFrameShareStep; s < share; s *= kFrameShareStep) limit *= kFrameShareLimitStep;
    return limit;
}


}  // namespace validate
