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

// A setting resolved against the plugin: its index and float value.
struct ResolvedSetting {
    uint32_t index;
    float value;
};
bool ResolveSetting(const PluginHost& host, const ParameterSetting& s, ResolvedSetting* out, std::string* error);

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
