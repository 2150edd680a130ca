// The checked build looks at every draw (gl/DrawCheck.h) from the moment
// the library loads, and exports the faults it recorded.
#include <algorithm>
#include <cstring>
#include <string>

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
