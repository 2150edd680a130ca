/*
 * Reads and writes settings as NAME=VALUE text and turns each into the index and float a plugin
 * takes. ReadPreset builds on ReadTextLines and only splits the lines; names and values are not
 * checked until ResolveSetting asks a loaded plugin about them. The readers append to the caller's
 * list, so what was read before an error stays in it.
 */
#include "Presets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"

namespace hostcore {

bool ResolveSetting(const PluginHost& host, const ParameterSetting& s, ResolvedSetting* out, std::string* error) {
    const int index = host.FindParameter(s.name);
    if (index < 0) {
        std::string known;
        // The error lists the names the plugin does know, so the user can correct the setting.
        for (const ParameterInfo& p : host.Parameters()) known += (known.empty() ? "" : ", ") + p.name;
        if (error) *error = "unknown parameter '" + s.name + "' (parameters: " + known + ")";
        return false;
    }
    const ParameterInfo info = host.Parameter(static_cast<uint32_t>(index));
    out->index = static_cast<uint32_t>(index);
    // An option is matched by its exact label, and the plugin's value for it is used, not its
    // position.
    if (info.type == ffgl::kTypeOption) {
        for (size_t e = 0; e < info.elementNames.size(); ++e) {
            if (info.elementNames[e] == s.value) {
                out->value = info.elementValues[e];
                return true;
            }
        }
        std::string labels;
        for (const std::string& l : info.elementNames) labels += (labels.empty() ? "\"" : ", \"") + l + "\"";
        if (error) *error = "unknown option '" + s.value + "' for " + s.name + " (options: " + labels + ")";
        return false;
    }
    char* end = nullptr;
    const float v = std::strtof(s.value.c_str(), &end);
    // The whole text must be a number: "0.5x" stops at 'x' and fails. Empty text needs its own
    // test, as strtof would leave `end` on the terminator. "inf" and "nan" do parse, so isfinite
    // rejects them. The range is not checked.
    if (s.value.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
        if (error) *error = "'" + s.value + "' is not a number for " + s.name;
        return false;
    }
    out->value = v;
    return true;
}

bool ReadTextLines(const std::string& path, std::vector<TextLine>* lines, std::string* error) {
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    char buffer[1024];
    int number = 0;
    while (std::fgets(buffer, sizeof buffer, f)) {
        ++number;
        // The file is opened in binary mode, so a Windows line end still carries its '\r' and both
        // characters are stripped.
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty() && text[0] != '#') lines->push_back({number, std::move(text)});
    }
    std::fclose(f);
    return true;
}

bool ReadPreset(const std::string& path, std::vector<ParameterSetting>* settings, std::string* error) {
    std::vector<TextLine> lines;
    if (!ReadTextLines(path, &lines, error)) return false;
    for (const TextLine& line : lines) {
        const size_t eq = line.text.find('=');
        if (eq == std::string::npos || eq == 0) {
            if (error) *error = path + ":" + std::to_string(line.number) + ": expected NAME=VALUE";
            return false;
        }
        // Split at the first '=', so a value may contain more of them or be empty. Spaces are kept
        // on both sides.
        settings->push_back({line.text.substr(0, eq), line.text.substr(eq + 1)});
    }
    return true;
}

bool WritePreset(const std::string& path, const std::vector<ParameterSetting>& settings, std::string* error) {
    std::FILE* f = platform::OpenFile(path, "wb");
    if (!f) {
        if (error) *error = "cannot write the preset " + path;
        return false;
    }
    std::fputs("# kyrhost preset: one parameter per line, options by label\n", f);
    for (const ParameterSetting& s : settings) std::fprintf(f, "%s=%s\n", s.name.c_str(), s.value.c_str());
    // Buffered text may reach the disk only on closing, so a full disk can show up here first.
    const bool ok = std::fclose(f) == 0;
    if (!ok && error) *error = "cannot write the preset " + path;
    return ok;
}

}  // namespace hostcore
