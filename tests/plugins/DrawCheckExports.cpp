// The checked build looks at every draw (gl/DrawCheck.h) from the moment
// the library loads, and exports the faults it recorded.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/Diagnostics.h"
#include "gl/DrawCheck.h"
#include "sdk/FFGLTypes.h"

namespace {
const bool g_checking = (gl::EnableDrawChecks(true), true);
}  // namespace

// Writes the faults recorded since the last call, a line each, into `text`
// (NUL-terminated, cut to `size`); returns how many there were.
FFGL_EXPORT int FFGL_CALL KyrDrawFaults(char* text, int size) {
    (void)g_checking;
    std::string all;
    const std::vector<gl::DrawFault> faults = gl::TakeDrawFaults();
    for (const gl::DrawFault& f : faults) all += gl::DrawFaultText(f) + "\n";
    if (text && size > 0) {
        const size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
        std::memcpy(text, all.data(), n);
        text[n] = '\0';
    }
    return static_cast<int>(faults.size());
}

// The pass timer's last report as data: each slot's name (static text of
// the library's) and milliseconds a frame, up to `capacity` of them, in the
// report's order; returns how many reports there have been (0 before the
// first, -1 while the timer is off).
FFGL_EXPORT int FFGL_CALL KyrPassTimes(const char** names, double* ms, int capacity) {
    const diagnostics::PassTimer& timer = diagnostics::PassTimer::Process();
    if (!timer.Enabled()) return -1;
    for (int k = 0; k < std::min(capacity, diagnostics::kSlotCount); ++k) {
        if (names) names[k] = diagnostics::kSlotNames[k];
        if (ms) ms[k] = timer.LastReport()[k];
    }
    return timer.Reports();
}
