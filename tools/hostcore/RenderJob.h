// Rendering a clip through a plugin the way a host does: one input frame
// in, process frame, read the host framebuffer back, composite it over a
// background and hand it to PNG files, a video encoder and contact sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"
#include "PluginHost.h"
#include "platform/HostPlatform.h"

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
    // Told about every call into the plugin.
    CallObserver observer;
    // Called just before (true) and just after (false) each frame's process call, with its index.
    std::function<void(int frame, bool before)> aroundFrame;
};

struct RenderReport {
    int framesRendered = 0;
    int framesRefused = 0;  // process frame answered FAIL
    double seconds = 0.0;
    std::vector<std::string> written;
};

// Where input frames come from.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual bool Frame(int index, double seconds, Image* out, std::string* error) = 0;
};

// "demo", a PNG, a PNG sequence ("in/%04d.png", numbered from 1), a video
// (through ffmpeg, held at its last frame, or started again when `loop`), or
// "camera[:DEVICE]" (ffmpeg's video4linux input, /dev/video0 by default).
// Null with a message a user can act on (a missing file or camera).
std::unique_ptr<InputSource> OpenInput(const std::string& input, int width, int height, bool loop, std::string* error);

// A setting resolved against the plugin: its index and float value.
struct ResolvedSetting {
    uint32_t index;
    float value;
};
bool ResolveSetting(const PluginHost& host, const ParameterSetting& s, ResolvedSetting* out, std::string* error);

// A video (.mp4, .mov, .mkv, .webm) or .gif written by ffmpeg from RGBA frames.
class VideoWriter {
public:
    bool Open(const std::string& path, int width, int height, double fps, std::string* error);
    bool Write(const Image& image) { return encoder.Write(image.rgba.data(), image.rgba.size()); }
    int Finish() { return encoder.Finish(); }

private:
    platform::ChildProcess encoder;
};

// The lines of a small text file that are neither empty nor '#' comments,
// with their line numbers (for messages).
struct TextLine {
    int number;
    std::string text;
};
bool ReadTextLines(const std::string& path, std::vector<TextLine>* lines, std::string* error);

// Preset files: "NAME=VALUE" lines (options by label), '#' comments.
bool ReadPreset(const std::string& path, std::vector<ParameterSetting>* settings, std::string* error);
bool WritePreset(const std::string& path, const std::vector<ParameterSetting>& settings, std::string* error);

// Parses "WxH"; false for anything else or a zero size.
bool ParseSize(const std::string& text, int* width, int* height);
bool ParseBackground(const std::string& text, Background* out);

// False with a message a user can act on (missing file, unknown parameter
// or label, unreadable image, zero size, encoder failure).
bool RunRender(const RenderOptions& options, RenderReport* report, std::string* error);

}  // namespace hostcore
