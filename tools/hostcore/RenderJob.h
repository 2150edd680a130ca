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
#include "InputSources.h"
#include "PluginHost.h"
#include "Presets.h"
#include "platform/HostPlatform.h"

namespace hostcore {

enum class Background { Checkerboard, Black, Input, Transparent };
// The backgrounds by the names users give them, the first of each its own.
struct BackgroundName {
    const char* name;
    Background background;
};
inline constexpr BackgroundName kBackgroundNames[] = {{"checkerboard", Background::Checkerboard},
                                                      {"checker", Background::Checkerboard},
                                                      {"black", Background::Black},
                                                      {"input", Background::Input},
                                                      {"none", Background::Transparent},
                                                      {"transparent", Background::Transparent}};

struct RenderOptions {
    std::string pluginPath;
    // "demo", a PNG, a PNG sequence given as a printf pattern ("in/%04d.png",
    // numbered from 1) or a video file (read through ffmpeg).
    std::string input = "demo";
    // A mixer's second input, as `input` ("" the demo performer mirrored,
    // a second and a half on: a moving picture distinct from the first).
    std::string secondInput;
    // At a clip's end: start it again, or hold its last frame (`holdSaid`:
    // the user chose it, so it goes without a note).
    bool loopClip = false;
    bool holdSaid = false;
    int width = 1280;
    int height = 720;
    // How an input picture of another shape is placed in the output.
    Placement placement = Placement::Fit;
    // Where a clip starts and how long it lasts, seconds (0: to its end).
    double start = 0.0;
    double duration = 0.0;
    int frames = 90;
    FrameRate fps{30, 1};
    double bpm = 120.0;
    std::vector<ParameterSetting> settings;
    Background background = Background::Checkerboard;
    std::string outDir;       // PNG sequence frame_0001.png ... (empty: none)
    std::string videoPath;    // .mp4 / .mov / .webm / .gif through ffmpeg (empty: none)
    bool audio = false;       // the video takes the input clip's sound (over the same stretch)
    std::string sheetPath;    // contact sheet of frames (empty: none)
    bool sheetNumbers = false;  // each cell of the contact sheet names its frame
    // One frame under several settings: "Name=v1,v2,..." (a contact sheet
    // with one cell per value, written to sheetPath).
    std::string sheetVary;
    int sheetFrame = 15;      // which frame sheetVary shows
    // The input handed in a texture this much wider and taller than its
    // picture (some hosts round textures up), the margin an opaque colour.
    int inputMarginWidth = 0;
    int inputMarginHeight = 0;
    bool progress = true;
    // Told about every call into the plugin.
    CallObserver observer;
    // Called just before (true) and just after (false) each frame's process call, with its index.
    std::function<void(int frame, bool before)> aroundFrame;
};

struct RenderReport {
    int framesRendered = 0;
    int framesRefused = 0;  // process frame answered FAIL
    int clipEndedAt = 0;    // the first frame past the clip's end (0: it did not end)
    double seconds = 0.0;
    std::vector<std::string> written;
    std::vector<std::string> notes;  // what the outputs could not keep, and what was done instead
};

// How a video of this kind keeps the picture: the codec's arguments, and
// notes on what it changes (alpha dropped, an odd size padded).
struct VideoFormat {
    std::vector<std::string> arguments;
    std::vector<std::string> notes;
};
VideoFormat VideoFormatFor(const std::string& path, int width, int height, bool alpha);

// A video (.mp4, .mov, .mkv, .webm) or .gif written by ffmpeg from RGBA frames.
class VideoWriter {
public:
    // `audioFrom`: a clip whose sound (from `start`, for `duration` s, 0: to
    // its end) goes with the video; `alpha`: the frames' transparency is
    // to be kept. Notes on what the format cannot keep go to `notes`.
    bool Open(const std::string& path, int width, int height, FrameRate fps, bool alpha, const std::string& audioFrom,
              double start, double duration, std::vector<std::string>* notes, std::string* error);
    bool Write(const Image& image) { return encoder.Write(image.rgba.data(), image.rgba.size()); }
    int Finish() { return encoder.Finish(); }

private:
    platform::ChildProcess encoder;
};

// Parses "WxH"; false for anything else or a zero size (with `allowZero`,
// a zero in either is a size).
bool ParseSize(const std::string& text, int* width, int* height, bool allowZero = false);
bool ParseBackground(const std::string& text, Background* out);

// False with a message a user can act on (missing file, unknown parameter
// or label, unreadable image, zero size, encoder failure).
bool RunRender(const RenderOptions& options, RenderReport* report, std::string* error);

}  // namespace hostcore
