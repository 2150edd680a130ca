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

// "demo", a PNG, a PNG sequence ("in/%04d.png", numbered from 1), a video
// (through ffmpeg; a clip holds its last frame past its end, or starts
// again when `loop`; at `fps` > 0 a video's frames are taken at that rate,
// so that it plays at its own speed, else one a frame), or
// "camera[:DEVICE]" (through ffmpeg: on Linux its video4linux input,
// /dev/video0 by default; on Windows its DirectShow input, a device by
// name, the first video device by default). Null with a message a user
// can act on (a missing file, camera or ffmpeg).
std::unique_ptr<InputSource> OpenInput(const std::string& input, int width, int height, bool loop, std::string* error,
                                       double fps = 0.0);
// A video file's frame rate as ffmpeg reads it; 0 for any other input, or
// when it cannot say.
double ClipFrameRate(const std::string& input);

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
