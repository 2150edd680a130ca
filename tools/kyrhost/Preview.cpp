// kyrhost preview: a live window playing a plugin.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/RenderJob.h"
#include "platform/Platform.h"
#if KYR_HAVE_PREVIEW
#include "preview/Preview.h"
#endif

namespace kyrhost {

// Turns the command line into PreviewOptions and hands them to RunPreview, whose status becomes
// the command's. Usage errors found here, such as a third --input, return 2 before a window opens.
int Preview(int argc, char** argv) {
#if KYR_HAVE_PREVIEW
    preview::PreviewOptions o;
    o.plugin = DefaultPlugin();
    CLI::App app{Summary("preview"), "kyrhost preview"};
    app.add_option("--plugin", o.plugin, "FFGL plugin (default: KyrStrataflux of this build)")
        ->transform(hostcore::PluginPathAsTyped());
    std::vector<std::string> inputs;
    app.add_option("--input", inputs, "demo (default), a PNG, a video (looped) or camera[:DEVICE]; twice for a mixer")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The option is kept so that SizeForInput below can tell a size that was typed from the
    // defaults in o.width and o.height.
    CLI::Option* size = hostcore::AddSizeOption(
        app, &o.width, &o.height,
        "output size (default: a clip's or picture's own, else 1280x720); the window adds the panel beside it, and "
        "resizing it resizes the output");
    hostcore::AddPlacementOptions(app, &o.placement);
    app.add_option_function<std::string>(
        "--background",
        [&](const std::string& v) {
            // A transparent background parses but is refused here, since the preview offers the
            // three named in the message.
            if (!hostcore::ParseBackground(v, &o.background) || o.background == hostcore::Background::Transparent)
                throw CLI::ValidationError("--background", "unknown background '" + v + "' (checkerboard, black, input)");
        },
        "checkerboard (default), black or input");
    app.add_option("--preset", o.preset, "parameters to start with; the panel's Save writes them back");
    app.add_option("--script", o.script,
                   "timed lines: SECONDS set NAME=VALUE | screenshot F.png | save F | load F | quit (a failed line: exit 1)");
    app.add_flag("--with-ui", o.withUi, "screenshots and recordings show the panel and the overlay too");
    // A status of 0 or more ends the command with it; a negative one means the options were read
    // and the run goes on.
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    if (inputs.size() > 2) {
        std::fputs("kyrhost preview: --input is given once for an effect, twice for a mixer\n", stderr);
        return 2;
    }
    if (!inputs.empty()) o.input = inputs[0];
    if (inputs.size() == 2) o.secondInput = inputs[1];
    // Follows the input's assignment, since the size may come from that input. An empty line means
    // there is nothing to tell.
    if (const std::string line = hostcore::SizeForInput(o.input, size->count() > 0, o.placement, &o.width, &o.height);
        !line.empty())
        std::printf("kyrhost: %s\n", line.c_str());
    return preview::RunPreview(o);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "kyrhost: this build has no preview (it needs GLFW and Dear ImGui)\n");
    return 2;
#endif
}

}  // namespace kyrhost
