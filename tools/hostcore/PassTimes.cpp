/*
 * Gets a plugin's pass times from one of two sources and returns them in one form. Start picks the
 * source: the plugin's exported entry when there is one, else captured standard error, whose text
 * Collect hands to ParsePassTimes. Collect returns an empty result unless Start has succeeded.
 */
#include "PassTimes.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/HostPlatform.h"

namespace hostcore {

double PassTimes::Ms(const std::string& name) const {
    for (const Pass& p : passes)
        if (p.name == name) return p.ms;
    return 0.0;
}

// "passes ms: NAME MS NAME MS ...": each pass a name and a number; a name
// without its number, or none at all, is no report.
PassTimes ParsePassTimes(const std::string& text) {
    PassTimes times;
    const std::string head = "passes ms:";
    const size_t at = text.rfind(head);
    if (at == std::string::npos) return times;
    const size_t end = text.find('\n', at);
    std::istringstream line(text.substr(at + head.size(), end == std::string::npos ? std::string::npos
                                                                                     : end - at - head.size()));
    // Kept apart from the result, so a report that breaks off halfway returns no passes at all.
    std::vector<PassTimes::Pass> passes;
    for (std::string name, number; line >> name;) {
        if (!(line >> number)) return times;
        char* after = nullptr;
        const double ms = std::strtod(number.c_str(), &after);
        // The number must use up its whole word: "1.5ms" stops at the m and voids the report.
        if (after == number.c_str() || *after != '\0') return times;
        passes.push_back({name, ms});
    }
    times.present = !passes.empty();
    times.passes = std::move(passes);
    return times;
}

bool PassTimeReader::Start(const PluginHost* plugin) {
    Stop();
    entry = plugin ? reinterpret_cast<Entry>(plugin->Symbol("KyrPassTimes")) : nullptr;
    if (entry) {
        // The count so far is the baseline, so Collect passes over reports made before Start.
        reportsSeen = std::max(0, entry(nullptr, nullptr, 0));
        reading = true;
        return true;
    }
    reading = capture.Begin();
    return reading;
}

PassTimes PassTimeReader::Collect() {
    if (!reading) return {};
    if (entry) {
        constexpr int kMostSlots = 32;
        const char* names[kMostSlots] = {};
        double ms[kMostSlots] = {};
        const int reports = entry(names, ms, kMostSlots);
        PassTimes times;
        if (reports <= reportsSeen) return times;
        reportsSeen = reports;
        // The array starts all null, so the first name left unfilled ends the list.
        for (int k = 0; k < kMostSlots && names[k]; ++k) times.passes.push_back({names[k], ms[k]});
        times.present = !times.passes.empty();
        return times;
    }
    const PassTimes times = ParsePassTimes(capture.End());
    // Ending the capture yields its text; a new one begins at once so that reading goes on.
    reading = capture.Begin();
    return times;
}

void PassTimeReader::Stop() {
    if (reading && !entry) capture.End();
    reading = false;
    entry = nullptr;
}

void SetPluginSwitches(const PluginSwitches& switches) {
    if (switches.hostClock) platform::SetEnvironment("FX_DEMO_CLOCK", "1");
    if (switches.passTimes) platform::SetEnvironment("FX_PASS_TIMES", "1");
}

}  // namespace hostcore
