/*
 * Command-line pieces built on CLI11: functions that register options on an app, and one that runs
 * the parse and turns its outcome into an exit status. The registered callbacks write through the
 * caller's pointers during parsing, so the pointed-to objects must outlive the parse and hold
 * their defaults beforehand. A callback rejects a value by throwing a validation error, which
 * ParseCommand catches. SizeForInput belongs after the parse, since it needs to know whether a
 * size was given and which placement was chosen.
 */
#include "CommandLine.h"

#include "platform/Platform.h"

namespace hostcore {

// Returns -1 when the caller should go on, otherwise the status to exit with: 0 after a help
// request, 2 for every parse error, whatever code CLI11 gives it.
int ParseCommand(CLI::App& app, int argc, char** argv) {
    // A path such as /tmp/a.dll is an argument on every system, never a
    // Windows-style option (CLI11 takes "/x" as one on Windows by default).
    app.allow_windows_style_options(false);
    try {
        // CLI11 takes the first entry as the program name, here argv[1]. For "tool render --fps
        // 30" the options therefore start at --fps.
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    return -1;
}

// Expands a leading ~ in place, for paths the shell did not expand. With a home of /home/me,
// "~/fx/a.so" keeps its "/fx/a.so" and becomes "/home/me/fx/a.so". A form such as "~other/a.so" is
// left as typed, and so is any path when no home is set.
CLI::Validator PluginPathAsTyped() {
    return CLI::Validator(
        [](std::string& path) {
            if (path == "~" || path.rfind("~/", 0) == 0 || path.rfind("~\\", 0) == 0) {
#ifdef _WIN32
                const std::string home = platform::EnvironmentValue("USERPROFILE");
#else
                const std::string home = platform::EnvironmentValue("HOME");
#endif
                if (!home.empty()) path = home + path.substr(1);
            }
            // An empty result tells CLI11 that the value is accepted, so this validator changes
            // paths but never rejects one.
            return std::string();
        },
        "PATH");
}

// Without --size the callback does not run, and width and height keep what the caller put there.
CLI::Option* AddSizeOption(CLI::App& app, int* width, int* height, const std::string& help) {
    return app
        .add_option_function<std::string>(
            "--size",
            [width, height](const std::string& text) {
                if (!ParseSize(text, width, height))
                    throw CLI::ValidationError("--size", "bad size '" + text + "': give WxH, each from 1 to 16384");
            },
            help)
        ->type_name("WxH");
}

CLI::Option* AddFrameRateOption(CLI::App& app, FrameRate* rate, const std::string& help) {
    return app
        .add_option_function<std::string>(
            "--fps",
            [rate](const std::string& text) {
                if (!ParseFrameRate(text, rate))
                    throw CLI::ValidationError("--fps", "bad frame rate '" + text +
                                                            "': give a number above 0 and at most 1000, or a fraction "
                                                            "such as 24000/1001");
            },
            help)
        ->type_name("RATE");
}

void AddPlacementOptions(CLI::App& app, Placement* placement) {
    CLI::Option* fit = app.add_flag_callback(
        "--fit", [placement] { *placement = Placement::Fit; },
        "an input of another shape than the output: whole, with transparent bars (the default)");
    CLI::Option* fill = app.add_flag_callback(
        "--fill", [placement] { *placement = Placement::Fill; }, "... filling the output, cut at two sides");
    CLI::Option* stretch = app.add_flag_callback(
        "--stretch", [placement] { *placement = Placement::Stretch; }, "... stretched to the output's shape");
    // An exclusion in CLI11 holds in both directions, so these two statements cover all three
    // pairs.
    fit->excludes(fill)->excludes(stretch);
    fill->excludes(stretch);
}

// Returns a note on how the input meets the output, and fills in width and height from the input
// when no size was given. If the clip cannot be probed, the note is empty and both are left
// untouched.
std::string SizeForInput(const std::string& input, bool sizeGiven, Placement placement, int* width, int* height) {
    ClipInfo clip;
    if (!ProbeClip(input, &clip) || clip.width <= 0 || clip.height <= 0) return std::string();
    const std::string own = std::to_string(clip.width) + "x" + std::to_string(clip.height);
    if (!sizeGiven) {
        *width = clip.width;
        *height = clip.height;
        return "input " + own + ": the output takes its size (--size sets another)";
    }
    const std::string out = std::to_string(*width) + "x" + std::to_string(*height);
    if (clip.width == *width && clip.height == *height) return "input " + own + ", output " + out;
    // The same shape is only scaled, whatever the placement.
    const bool sameShape = static_cast<long>(clip.width) * *height == static_cast<long>(clip.height) * *width;
    return "input " + own + ", output " + out + ": " + (sameShape ? "scaled" : PlacementName(placement)) +
           (sameShape ? "" : " (--fit, --fill or --stretch)");
}

void AddInputMarginOption(CLI::App& app, RenderOptions* options) {
    app.add_option_function<std::string>(
           "--input-margin",
           [options](const std::string& text) {
               // The final true sets this call apart from the one for --size, in line with the
               // lower limit of 0 in the message.
               if (!ParseSize(text, &options->inputMarginWidth, &options->inputMarginHeight, true))
                   throw CLI::ValidationError("--input-margin",
                                              "bad margin '" + text + "': give WxH, each from 0 to 16384");
           },
           "hand the input in a texture W texels wider and H taller than its picture, the margin opaque (as hosts "
           "that round textures up)")
        ->type_name("WxH");
}

void AddSettingOptions(CLI::App& app, std::vector<ParameterSetting>* settings) {
    // Each is taken as it comes, so that --set and --preset apply in order.
    app.add_option_function<std::string>(
           "--set",
           [settings](const std::string& s) {
               const size_t eq = s.find('=');
               // The split is at the first '=', so "a=b=c" sets a to "b=c" and "a=" gives an empty
               // value, while "=x" has no name and is refused.
               if (eq == std::string::npos || eq == 0)
                   throw CLI::ValidationError("--set", "wants NAME=VALUE, got '" + s + "'");
               settings->push_back({s.substr(0, eq), s.substr(eq + 1)});
           },
           "a parameter by name; options by label")
        ->type_name("NAME=VALUE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--preset",
           [settings](const std::string& path) {
               std::string error;
               if (!ReadPreset(path, settings, &error)) throw CLI::ValidationError("--preset", error);
           },
           "parameters from a preset file (NAME=VALUE lines)")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace hostcore
