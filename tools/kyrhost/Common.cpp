// What the commands share.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

// The table is built on the first call and never changes afterwards, so the pointers FindCommand
// hands out into it stay valid for the rest of the run.
const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"info", "Prints the plugin record, capabilities and every parameter.", Info},
        {"render", "Renders a clip through an FFGL 2.1 plugin.", Render},
        {"preview", "A live window playing an FFGL plugin, with every parameter in a panel.", Preview},
        {"validate", "Checks that an FFGL 2.1 plugin answers, draws and behaves as hosts expect.", Validate},
        {"cost", "Counts each pass of a frame exactly: fragments shaded, texels fetched, bytes written (Linux).",
         Cost},
        {"bench", "Times instantiation and frames, with and without debris, and where a frame's GPU time goes.",
         Bench},
        {"compare", "Largest and mean channel difference (0..255) of two pictures; fails above MAX.", Compare},
    };
    return table;
}

const Command* FindCommand(const std::string& name) {
    // The match is exact and by content, since a std::string is compared with a C string: "info"
    // is found, "Info" or "inf" is not.
    for (const Command& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

std::string Summary(const std::string& name) {
    const Command* c = FindCommand(name);
    // An unknown name gives an empty summary instead of an error, so the literal each command
    // passes here must match its row in the table.
    return c ? c->summary : "";
}

std::string UsageText() {
    std::string text = "usage: kyrhost COMMAND [options]\n\ncommands:\n";
    for (const Command& c : Commands()) {
        std::string name = c.name;
        // Pads the name so that the summaries line up: "info" gets six spaces and "validate" two.
        // A name of ten letters would touch its summary, and a longer one would be cut.
        name.resize(10, ' ');
        text += "  " + name + c.summary + "\n";
    }
    text += "\nkyrhost help COMMAND (or kyrhost COMMAND --help) lists a command's options.\n"
            "kyrhost --version prints the version.\n";
    return text;
}

std::string DefaultPlugin() {
    const std::filesystem::path exe = platform::ExecutablePath();
    // The first parent_path drops the executable's name and the second its folder, so
    // build/tools/kyrhost looks for the plugin in build. Nothing checks here that it exists.
    const std::filesystem::path beside =
        exe.parent_path().parent_path() / (std::string("KyrStrataflux") + platform::kPluginFileSuffix);
    return beside.string();
}

// Loads the plugin and makes a headless GL context; false after saying why
// (a missing context only when `needGL`).
bool Open(const std::string& path, bool needGL, hostcore::PluginHost* host, std::unique_ptr<hostcore::HeadlessGL>* gl) {
    std::string error;
    if (!host->Load(path, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return false;
    }
    *gl = hostcore::HeadlessGL::Create(&error);
    // Without `needGL` a failed context still returns true and leaves *gl null, so such a caller
    // must test it before making an instance.
    if (!*gl && needGL) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return false;
    }
    return true;
}



}  // namespace kyrhost
