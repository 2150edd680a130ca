// The checked build of the plugin exports one more entry: the program
// cache's faults in the current context, for a host test to ask after every
// call it makes.
#include <algorithm>
#include <cstring>
#include <string>

#include "gl/ShaderProgram.h"
#include "sdk/FFGLTypes.h"

// Writes the faults, a line each, into `text` (NUL-terminated, cut to
// `size`); returns how many there are.
FFGL_EXPORT int FFGL_CALL KyrProgramCacheFaults(char* text, int size) {
    std::string all;
    const std::vector<std::string> faults = gl::ShaderProgram::CacheFaults();
    for (const std::string& f : faults) all += f + "\n";
    if (text && size > 0) {
        const size_t n = std::min(all.size(), static_cast<size_t>(size - 1));
        std::memcpy(text, all.data(), n);
        text[n] = '\0';
    }
    return static_cast<int>(faults.size());
}
