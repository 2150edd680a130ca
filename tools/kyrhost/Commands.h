// kyrhost's commands, one file each, and what they share: the usage, the
// default plugin, loading a plugin with a headless context. Command lines
// go through CLI11 (hostcore/CommandLine.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostcore/HeadlessGL.h"
#include "hostcore/PluginHost.h"

namespace kyrhost {

// A command: its name, its one-line summary (the head of its --help) and
// what runs it (argv[1] is its name).
struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};
// Every command, in the order the usage lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);
// The summary of a command, for the head of its --help.
std::string Summary(const std::string& name);
// The list of commands with their summaries, from Commands().
std::string UsageText();
// KyrStrataflux of this build, beside the tools folder.
std::string DefaultPlugin();
// Loads the plugin and makes a headless GL context; false after saying why
// (a missing context only when `needGL`).
bool Open(const std::string& path, bool needGL, hostcore::PluginHost* host, std::unique_ptr<hostcore::HeadlessGL>* gl);

// Each command parses its own arguments (argv[1] is its name).
int Info(int argc, char** argv);
int Render(int argc, char** argv);
int Bench(int argc, char** argv);
int Compare(int argc, char** argv);
int Validate(int argc, char** argv);
int Preview(int argc, char** argv);
int Cost(int argc, char** argv);

}  // namespace kyrhost
