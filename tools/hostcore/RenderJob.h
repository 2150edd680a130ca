// Rendering a clip through a plugin the way a host does: one input frame
// in, process frame, read the host framebuffer back, composite it over a
// background and hand it to PNG files, a video encoder and contact sheets.
#pragma once

#include <string>
#include <vector>

namespace hostcore {

enum class Background { Checkerboard, Black, Input, Transparent };

struct ParameterSetting {
    std::string name;   // parameter name as the plugin registers it (Columns, Scope, ...)
    std::string value;  // a number, or an option's label
};

struct RenderOptions {
    std::string pluginPath;
    // "demo", a PNG, a PNG sequence given as a printf pattern ("in/%04d.png",
    // numbered from 1) or a video file (read through ffmpeg).
    std::string input = "demo";
    int width = 1280;
    int height = 720;
    int frames = 90;
    double fps = 30.0;
    double bpm = 120.0;
    std::vector<ParameterSetting> settings;
    Background background = Background::Checkerboard;
    std::string outDir;       // PNG sequence frame_0001.png ... (empty: none)
    std::string videoPath;    // .mp4 / .mov / .webm / .gif through ffmpeg (empty: none)
    std::string sheetPath;    // contact sheet of frames (empty: none)
    // One frame under several settings: "Name=v1,v2,..." (a contact sheet
    // with one cell per value, written to sheetPath or sheet_vary.png).
    std::string sheetVary;
    int sheetFrame = 15;      // which frame sheetVary shows
    bool progress = true;
};

struct RenderReport {
    int framesRendered = 0;
    int framesRefused = 0;  // process frame answered FAIL
    double seconds = 0.0;
    std::vector<std::string> written;
};

// Parses "WxH"; false for anything else or a zero size.
bool ParseSize(const std::string& text, int* width, int* height);
bool ParseBackground(const std::string& text, Background* out);

// False with a message a user can act on (missing file, unknown parameter
// or label, unreadable image, zero size, encoder failure).
bool RunRender(const RenderOptions& options, RenderReport* report, std::string* error);

}  // namespace hostcore
