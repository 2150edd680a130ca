// The --script file of kyrhost preview: timed lines that drive a session
// without hands.
#pragma once

#include <string>
#include <vector>

namespace preview {

// One timed line of a --script file.
struct ScriptLine {
    double at = 0.0;
    enum class Kind { Set, Screenshot, Save, Load, Quit } kind = Kind::Quit;
    std::string argument;
    bool done = false;
};

// The lines of `path`, in order; false with the line that is wrong.
bool ReadScript(const std::string& path, std::vector<ScriptLine>* lines, std::string* error);

}  // namespace preview
