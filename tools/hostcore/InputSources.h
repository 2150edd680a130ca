// Where a host's input frames come from: the demo performer, PNG images
// and sequences, videos and cameras (through ffmpeg).
#pragma once

#include <memory>
#include <string>

#include "Image.h"

namespace hostcore {

// Where input frames come from.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual bool Frame(int index, double seconds, Image* out, std::string* error) = 0;
    // Whether a clip (a video or a sequence) has ended and its last frame is held.
    virtual bool PastEnd() const { return false; }
};

// How a picture of another shape is placed in the output: whole, with
// transparent bars (letterboxed); filling it, cut at two sides (cropped);
// or stretched to it.
enum class Placement { Fit, Fill, Stretch };
const char* PlacementName(Placement placement);  // "fitted (letterboxed)", ...

// A frame rate as a fraction (ffmpeg's 24000/1001 is kept as it is).
struct FrameRate {
    int numerator = 0;
    int denominator = 1;
    double Value() const { return denominator > 0 ? static_cast<double>(numerator) / denominator : 0.0; }
    bool IsSet() const { return numerator > 0 && denominator > 0; }
    std::string Text() const;  // "24000/1001", "25"
};
// "25", "23.976" or "24000/1001"; false for anything else or not above 0.
bool ParseFrameRate(const std::string& text, FrameRate* rate);

// What a clip is: its picture's size, its frame rate and whether it has
// sound. For a PNG or a sequence, the (first) picture's size alone.
struct ClipInfo {
    int width = 0;
    int height = 0;
    FrameRate rate;
    bool audio = false;
};
// False for the demo, a camera, or a file that cannot be read.
bool ProbeClip(const std::string& input, ClipInfo* info);

struct InputOptions {
    int width = 1280;  // the output's size, which each frame is placed into
    int height = 720;
    Placement placement = Placement::Fit;
    bool loop = false;  // a clip starts again at its end (else holds its last frame)
    // A video's frames are taken at this rate (so that it plays at its own
    // speed); unset, or the clip's own, one a frame as the file holds them.
    FrameRate fps;
    double start = 0.0;     // seconds into a video or sequence where the input starts
    double duration = 0.0;  // seconds of it (0: to its end)
};

// "demo", a PNG, a PNG sequence ("in/%04d.png", numbered from 1), a video
// (through ffmpeg; a clip holds its last frame past its end, or starts
// again when looping), or "camera[:DEVICE]" (through ffmpeg: on Linux its
// video4linux input, /dev/video0 by default; on Windows its DirectShow
// input, a device by name, the first video device by default). Every
// frame comes at the options' size, placed as they say. Null with a
// message a user can act on (a missing file, camera or ffmpeg).
std::unique_ptr<InputSource> OpenInput(const std::string& input, const InputOptions& options, std::string* error);
// Whether `input` is a picture of its own size (a clip, a PNG or a
// sequence), whose size an output may take.
bool HasOwnSize(const std::string& input);

// Whether `input` is read through ffmpeg (a video or a camera).
bool NeedsFfmpeg(const std::string& input);
// The ffmpeg program those inputs run: beside this executable (Windows, as
// ffmpeg.exe) or on the PATH; empty when there is none.
std::string FindFfmpeg();
// Where a user puts ffmpeg for them, as " (...)".
std::string FfmpegHint();

// Whether `path` ends with `suffix`, letters in any case (".png").
bool HasSuffix(const std::string& path, const std::string& suffix);
bool FileExists(const std::string& path);

}  // namespace hostcore
