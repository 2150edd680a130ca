// kyrhost's commands, one file each, and what they share: the default
// plugin, loading a plugin with a headless context, number parsing.
#pragma once

#include <memory>
#include <string>

#include "hostcore/HeadlessGL.h"
#include "hostcore/PluginHost.h"

namespace kyrhost {

// The usage text on standard error; the exit status of a bad command line.
int Usage();
// The usage text, for --help.
extern const char* const kUsage;
// KyrStrataflux of this build, beside the tools folder.
std::string DefaultPlugin();
// Loads the plugin and makes a headless GL context; false after saying why
// (a missing context only when `needGL`).
bool Open(const std::string& path, bool needGL, hostcore::PluginHost* host, std::unique_ptr<hostcore::HeadlessGL>* gl);
bool ParseNumber(const char* text, double* out);
bool ParseInteger(const char* text, long long lo, long long hi, long long* out);

int Info(const std::string& path);
int Render(int argc, char** argv);
int Bench(int argc, char** argv);
int Compare(const std::string& a, const std::string& b, const char* limit);
int Validate(int argc, char** argv);
int Preview(int argc, char** argv);
int Cost(int argc, char** argv);

}  // namespace kyrhost
