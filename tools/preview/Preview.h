// kyrhost preview: a live window that plays a plugin over the demo
// performer, a picture, a video or a camera, with every parameter the
// plugin declares in a panel beside it (GLFW window, Dear ImGui panel).
#pragma once

#include <string>

#include "hostcore/RenderJob.h"

namespace preview {

struct PreviewOptions {
    std::string plugin;
    std::string input = "demo";  // demo, a PNG, a video (looped), camera[:DEVICE]
    // A mixer's second input, as `input` ("": the demo performer mirrored,
    // a second and a half on).
    std::string secondInput;
    hostcore::Background background = hostcore::Background::Checkerboard;  // a window has no transparency
    std::string preset;          // NAME=VALUE lines: read at start, written by "Save"
    std::string script;          // timed lines that drive a session without hands
    int width = 1280;   // the output's; the window adds the panel beside it
    int height = 720;
    hostcore::Placement placement = hostcore::Placement::Fit;  // an input of another shape
    bool withUi = false;  // screenshots and recordings show the panel and the overlay too
};

// Runs until the window closes, Esc, or the script's "quit"; the exit
// status: 0, or 1 after saying why it could not run or when a line of the
// script failed.
int RunPreview(const PreviewOptions& options);

}  // namespace preview
