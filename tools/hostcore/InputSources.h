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
};

// "demo", a PNG, a PNG sequence ("in/%04d.png", numbered from 1), a video
// (through ffmpeg, held at its last frame, or started again when `loop`), or
// "camera[:DEVICE]" (through ffmpeg: on Linux its video4linux input,
// /dev/video0 by default; on Windows its DirectShow input, a device by
// name, the first video device by default). Null with a message a user
// can act on (a missing file, camera or ffmpeg).
std::unique_ptr<InputSource> OpenInput(const std::string& input, int width, int height, bool loop, std::string* error);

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
