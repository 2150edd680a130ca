/*
 * Captures the standard error of the process and picks the newest pass report out of it. Start
 * begins a capture, and Collect ends it, parses the text and begins another, so each result covers
 * only the text since the last call. When a capture cannot begin, `reading` turns false and
 * Collect gives an empty result.
 */
#include "PassTimes.h"

#include <cstdlib>

#include "platform/HostPlatform.h"

namespace hostcore {

PassTimes ParsePassTimes(const std::string& text) {
    PassTimes times;
    const size_t at = text.rfind("passes ms:");
    if (at == std::string::npos) return times;
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t pos = 0;
    for (int k = 0; k < kPassSlots; ++k) {
        // Names are sought in order, each from behind the number before it; a missing name or
        // number leaves `present` false.
        const std::string name = std::string(" ") + kPassSlotNames[k] + " ";
        pos = line.find(name, pos);
        if (pos == std::string::npos) return times;
        pos += name.size();
        char* after = nullptr;
        times.ms[k] = std::strtod(line.c_str() + pos, &after);
        if (after == line.c_str() + pos) return times;
    }
    times.present = true;
    return times;
}

bool PassTimeReader::Start() {
    Stop();
    reading = capture.Begin();
    return reading;
}

PassTimes PassTimeReader::Collect() {
    if (!reading) return {};
    const PassTimes times = ParsePassTimes(capture.End());
    reading = capture.Begin();
    return times;
}

void PassTimeReader::Stop() {
    if (reading) capture.End();
    reading = false;
}

void SetPluginSwitches(const PluginSwitches& switches) {
    if (switches.hostClock) platform::SetEnvironment("FX_DEMO_CLOCK", "1");
    if (switches.passTimes) platform::SetEnvironment("FX_PASS_TIMES", "1");
}

}  // namespace hostcore
