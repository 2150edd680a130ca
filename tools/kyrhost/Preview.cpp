// kyrhost preview: a live window playing a plugin.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/RenderJob.h"
#include "platform/Platform.h"
#if KYR_HAVE_PREVIEW
#include "preview/Preview.h"
#endif

namespace kyrhost {

int Preview(int argc, char** argv) {
#if KYR_HAVE_PREVIEW
    preview::PreviewOptions o;
    o.plugin = DefaultPlugin();
    CLI::App app{Summary("preview"), "kyrhost preview"};
    app.add_option("--plugin", o.plugin, "FFGL plugin (default: KyrStrataflux of this build)");
    app.add_option("--input", o.input, "demo (default), a PNG, a video (looped) or camera[:DEVICE]");
    hostcore::AddSizeOption(app, &o.width, &o.height, "window size (default 1280x720)");
    app.add_option("--background", o.background, "checkerboard (default), black or input")
        ->check(CLI::IsMember({"checkerboard", "black", "input"}));
    app.add_option("--preset", o.preset, "parameters to start with; the panel's Save writes them back");
    app.add_option("--script", o.script, "timed lines: SECONDS set NAME=VALUE | SECONDS screenshot F.png | SECONDS quit");
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    return preview::RunPreview(o);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "kyrhost: this build has no preview (it needs GLFW and Dear ImGui)\n");
    return 2;
#endif
}

}  // namespace kyrhost
