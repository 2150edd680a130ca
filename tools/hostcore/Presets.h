// Parameter settings as users write them: NAME=VALUE (options by label),
// on the command line or in preset files, and resolved against a plugin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginHost.h"

namespace hostcore {

struct ParameterSetting {
    std::string name;   // parameter name as the plugin registers it (Columns, Scope, ...)
    std::string value;  // a number, or an option's label
};

// A setting resolved against the plugin: its index and float value, and a
// warning for the user when the value was changed (clamped to the range).
struct ResolvedSetting {
    uint32_t index = 0;
    float value = 0.0f;
    bool isText = false;  // a text or file parameter: `text` is its value
    std::string text;
    std::string warning;
};
// The parameter a user means by `name`: its FFGL name exactly, else its
// name or display name in any case, a space and an underscore alike,
// quotes and surrounding blanks dropped; -1 when none.
// The edits (a letter put in, taken out or changed) from `a` to `b`.
size_t EditDistance(const std::string& a, const std::string& b);
int FindSettingParameter(const std::vector<ParameterInfo>& params, const std::string& name);
// Resolves a setting (an option by its label, matched as names are; a
// number clamped to the parameter's range, with a warning); on failure
// says why, with the nearest name or label when one is close. Display
// names come from `instance` when given.
bool ResolveSetting(const PluginHost& host, const ParameterSetting& s, ResolvedSetting* out, std::string* error,
                    void* instance = nullptr);

// The lines of a small text file that are neither empty nor '#' comments,
// with their line numbers (for messages).
struct TextLine {
    int number;
    std::string text;
};
bool ReadTextLines(const std::string& path, std::vector<TextLine>* lines, std::string* error);

// Preset files: "NAME=VALUE" lines (options by label), '#' comments.
bool ReadPreset(const std::string& path, std::vector<ParameterSetting>* settings, std::string* error);
bool WritePreset(const std::string& path, const std::vector<ParameterSetting>& settings, std::string* error);

}  // namespace hostcore
