// kyrhost's command lines, through CLI11: every command parses its
// arguments with it, and the options several commands share are defined
// once here.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "RenderJob.h"

namespace hostcore {

// Parses a command's arguments (argv[1] is the command) with `app`: -1 when
// they parse, else the exit status, its message printed (0 after --help, 2
// for a bad command line).
int ParseCommand(CLI::App& app, int argc, char** argv);

// A plugin path as a person types it: "~/" at its start is the home folder
// (for --plugin=~/x.so, which no shell expands); relative paths and bare
// file names are the current folder's (the library loader takes them so).
CLI::Validator PluginPathAsTyped();
// --size WxH into `width` and `height` (each from 1 to 16384).
CLI::Option* AddSizeOption(CLI::App& app, int* width, int* height, const std::string& help);
// --fps RATE (25, 23.976 or 24000/1001) into `rate`; `given` tells whether it was.
CLI::Option* AddFrameRateOption(CLI::App& app, FrameRate* rate, const std::string& help);
// --fit (the default), --fill and --stretch, at most one, into `placement`.
void AddPlacementOptions(CLI::App& app, Placement* placement);
// The output size for `input`: a clip's (or a picture's) own when no
// --size was given, else the size given, into `width` and `height`. The
// line that tells the user which, and how the picture is placed; empty
// for an input without a size of its own.
std::string SizeForInput(const std::string& input, bool sizeGiven, Placement placement, int* width, int* height);
// --input-margin WxH into the options' input margin.
void AddInputMarginOption(CLI::App& app, RenderOptions* options);
// --set NAME=VALUE and --preset FILE, into `settings` in the order given.
void AddSettingOptions(CLI::App& app, std::vector<ParameterSetting>* settings);

}  // namespace hostcore
