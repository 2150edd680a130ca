// kyrhost preview: a live window playing a plugin (Linux build).
#include <cstdio>
#include <string>

#include "Commands.h"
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
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kyrhost: preview: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--plugin") o.plugin = value;
        else if (arg == "--input") o.input = value;
        else if (arg == "--background") o.background = value;
        else if (arg == "--preset") o.preset = value;
        else if (arg == "--script") o.script = value;
        else if (arg == "--size" && hostcore::ParseSize(value, &o.width, &o.height)) continue;
        else {
            std::fprintf(stderr, "kyrhost: preview: bad argument \"%s\"\n", arg.c_str());
            return Usage();
        }
    }
    if (o.background != "checkerboard" && o.background != "black" && o.background != "input") return Usage();
    return preview::RunPreview(o);
#else
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "kyrhost: this build has no preview (it needs GLFW and Dear ImGui)\n");
    return 2;
#endif
}

}  // namespace kyrhost
