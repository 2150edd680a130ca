/*
 * Turns a text file of timed commands into the ScriptLine records that drive a preview session.
 * Each line is split into seconds, verb and argument, and the first one that does not fit ends the
 * reading with an error that gives its place.
 */
#include "Script.h"

#include <cmath>
#include <cstdlib>

#include "hostcore/Presets.h"

namespace preview {

bool ReadScript(const std::string& path, std::vector<ScriptLine>* lines, std::string* error) {
    std::vector<hostcore::TextLine> text;
    if (!hostcore::ReadTextLines(path, &text, error)) return false;
    for (const hostcore::TextLine& t : text) {
        ScriptLine line;
        char* end = nullptr;
        // strtod leaves `end` just behind the number: "1.5 set gain=0.5" gives 1.5 and leaves "
        // set gain=0.5" to be split at its spaces.
        line.at = std::strtod(t.text.c_str(), &end);
        std::string rest = end ? std::string(end) : std::string();
        rest.erase(0, rest.find_first_not_of(' '));
        const size_t space = rest.find(' ');
        const std::string verb = rest.substr(0, space);
        line.argument = space == std::string::npos ? std::string() : rest.substr(space + 1);
        // `end` still at the start means that no number was read. isfinite is needed because
        // strtod also accepts "inf" and "nan".
        bool ok = end != t.text.c_str() && std::isfinite(line.at) && line.at >= 0.0;
        if (ok && verb == "set" && line.argument.find('=') != std::string::npos) line.kind = ScriptLine::Kind::Set;
        else if (ok && verb == "screenshot" && !line.argument.empty()) line.kind = ScriptLine::Kind::Screenshot;
        else if (ok && verb == "save" && !line.argument.empty()) line.kind = ScriptLine::Kind::Save;
        else if (ok && verb == "load" && !line.argument.empty()) line.kind = ScriptLine::Kind::Load;
        else if (ok && verb == "quit") line.kind = ScriptLine::Kind::Quit;
        else ok = false;
        if (!ok) {
            *error = path + ":" + std::to_string(t.number) +
                     ": expected SECONDS set NAME=VALUE, SECONDS screenshot FILE.png, SECONDS save FILE, "
                     "SECONDS load FILE or SECONDS quit";
            return false;
        }
        lines->push_back(std::move(line));
    }
    return true;
}

}  // namespace preview
