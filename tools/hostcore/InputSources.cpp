/*
 * Turns an input name into a source of pictures: the built-in performer, a camera, a numbered PNG
 * sequence, a single PNG or a clip decoded by an ffmpeg child process. OpenInput chooses by the
 * form of the name, and the caller then pulls pictures with Frame, one call per output frame and
 * in order. They come premultiplied and in the size the options ask for. Sequences and clips
 * repeat their last picture past the end and report it through PastEnd. ProbeClip sorts names with
 * the same helpers, to learn a clip's size and rate before anything is opened.
 */
#include "InputSources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <vector>

#include "DemoPerformer.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace hostcore {

// The path is lowered and `suffix` is not, so callers pass it in lower case: "A.PNG" matches
// ".png".
bool HasSuffix(const std::string& path, const std::string& suffix) {
    if (path.size() < suffix.size()) return false;
    std::string tail = path.substr(path.size() - suffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == suffix;
}

bool FileExists(const std::string& path) {
    // With an error code the check does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

namespace {

#if defined(_WIN32)
constexpr const char* kFfmpegFile = "ffmpeg.exe";
constexpr char kPathSeparator = ';';
#else
constexpr const char* kFfmpegFile = "ffmpeg";
constexpr char kPathSeparator = ':';
#endif

bool IsProgram(const std::filesystem::path& path) {
    std::error_code ec;
    // A folder that happens to be called ffmpeg is not taken for the program.
    return std::filesystem::is_regular_file(path, ec);
}

// Expands the one "%d" / "%04d" of a sequence pattern (never handed to printf).
std::string FramePath(const std::string& pattern, int number) {
    // The pattern must have passed IsSequencePattern, since the result of find is used unchecked.
    // In "shot%04d.png" the percent sign is at 4 and `end` stops at the "d" at 7.
    const size_t pct = pattern.find('%');
    size_t end = pct + 1;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) != 0) ++end;
    // "%04d" gives 4 and "%d" gives 0. The limit of 9 keeps an absurd width from making an
    // enormous name.
    const size_t width = end > pct + 1 ? static_cast<size_t>(std::min(9, std::atoi(pattern.substr(pct + 1, end - pct - 1).c_str()))) : 0;
    std::string digits = std::to_string(number);
    // Frame 7 becomes "0007" at width 4; a number already longer than the width stays whole.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return pattern.substr(0, pct) + digits + pattern.substr(end + 1);
}

// A printf pattern with exactly one integer conversion and nothing else.
bool IsSequencePattern(const std::string& s) {
    // A second percent sign disqualifies the name, so FramePath never meets more than one place to
    // fill in.
    const size_t pct = s.find('%');
    if (pct == std::string::npos || s.find('%', pct + 1) != std::string::npos) return false;
    size_t i = pct + 1;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) != 0)) ++i;
    // The digits must be followed by a "d": "%04d" passes, while "%s" and a name that ends in
    // "%04" do not.
    return i < s.size() && s[i] == 'd';
}

// `in` placed into a picture of w x h: bilinear on the premultiplied
// values, bars transparent.
Image Place(const Image& in, int w, int h, Placement placement) {
    // A picture already of the right size is passed on unchanged, whatever the placement.
    if (in.width == w && in.height == h) return in;
    Image out(w, h);
    if (in.Empty() || w <= 0 || h <= 0) return out;
    // Stretch keeps the two scales apart, Fit takes the smaller for both and Fill the larger. For
    // 200x100 into 100x100 they are 0.5 and 1: Fit draws 100x50 with bars of 25 above and below,
    // Fill draws 200x100 and loses 50 on either side.
    double sx = static_cast<double>(w) / in.width, sy = static_cast<double>(h) / in.height;
    if (placement == Placement::Fit) sx = sy = std::min(sx, sy);
    if (placement == Placement::Fill) sx = sy = std::max(sx, sy);
    // The offset that centres the scaled picture; it is negative where Fill crops.
    const double ox = (w - in.width * sx) / 2.0, oy = (h - in.height * sy) / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Goes back from the output pixel's centre to a source position. In the Fit example,
            // row 24 gives v = -1.5 and falls in the bar, and row 25 gives 0.5, inside the
            // picture.
            const double u = (x + 0.5 - ox) / sx - 0.5, v = (y + 0.5 - oy) / sy - 0.5;
            if (u < -0.5 || v < -0.5 || u > in.width - 0.5 || v > in.height - 0.5) continue;  // a bar
            // Positions up to half a pixel outside the source are still picture, and the clamps
            // make them take the edge pixel's value.
            const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, in.width - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(v)), 0, in.height - 1);
            const int x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
            const double fx = std::clamp(u - x0, 0.0, 1.0), fy = std::clamp(v - y0, 0.0, 1.0);
            uint8_t* o = out.At(x, y);
            for (int c = 0; c < 4; ++c) {
                const double top = in.At(x0, y0)[c] * (1 - fx) + in.At(x1, y0)[c] * fx;
                const double bottom = in.At(x0, y1)[c] * (1 - fx) + in.At(x1, y1)[c] * fx;
                o[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    return out;
}

// Depends on the time and the size alone, so frames may be asked for in any order and do not run
// out.
class DemoSource : public InputSource {
public:
    DemoSource(int w, int h) : width(w), height(h) {}
    bool Frame(int, double seconds, Image* out, std::string*) override {
        *out = DemoPerformer(width, height, seconds);
        return true;
    }

private:
    int width, height;
};

// The picture is placed once, on construction, and each Frame hands out a copy.
class StillSource : public InputSource {
public:
    StillSource(const Image& image, const InputOptions& o) : still(Place(image, o.width, o.height, o.placement)) {}
    bool Frame(int, double, Image* out, std::string*) override {
        *out = still;
        return true;
    }

private:
    Image still;
};

// Opens a file per frame and finds the end of the sequence by meeting a number with no file,
// unless a count was given. `placed` is what is handed out and repeated at the end; a `last` that
// is not empty tells that at least one file was read.
class SequenceSource : public InputSource {
public:
    // From `first` (0: the file numbered 1), `count` files (0: to the end).
    SequenceSource(std::string p, const InputOptions& o, int first, int count)
        : pattern(std::move(p)), options(o), looping(o.loop), firstIndex(first), most(count) {}
    bool Frame(int index, double, Image* out, std::string* error) override {
        // Past the last file the sequence holds its last frame, or starts again.
        if (most > 0 && (length == 0 || most < length)) length = most;
        // With 10 files, index 23 shows the file for index 3.
        if (looping && length > 0) index %= length;
        if (length > 0 && index >= length && !looping) {
            ended = true;
            *out = placed;
            return true;
        }
        // Files are numbered from 1 and `index` from 0: with `firstIndex` 50, the first call reads
        // file 51.
        const std::string path = FramePath(pattern, firstIndex + index + 1);
        if (!FileExists(path)) {
            // A missing file before anything was read is an error, since there is no picture to
            // hold.
            if (last.Empty()) {
                if (error) *error = "no such file: " + path;
                return false;
            }
            if (length == 0) length = index;
            ended = true;
            if (looping) return Frame(index, 0.0, out, error);
            *out = placed;
            return true;
        }
        if (!ReadPng(path, &last, error)) return false;
        placed = Place(last, options.width, options.height, options.placement);
        *out = placed;
        return true;
    }

    // Becomes true once a frame past the last has been asked for, not while the last one is first
    // shown.
    bool PastEnd() const override { return ended && !looping; }

private:
    std::string pattern;
    InputOptions options;
    bool looping;
    int firstIndex = 0;
    int most = 0;
    int length = 0;  // files in the sequence, once its end was met
    bool ended = false;
    Image last, placed;
};

// Reads raw RGBA from ffmpeg's standard output. That stream has no headers or frame marks, so a
// frame is simply the next width * height * 4 bytes, and the filters must produce exactly that
// size. Frame ignores its index and time: each call moves on by one picture, so a skipped or
// repeated call shifts the clip. Open must have succeeded before the first Frame.
class VideoSource : public InputSource {
public:
    // `device`: a camera through ffmpeg's video4linux input, not a file;
    // `ownRate`: the clip's frame rate, when it is known.
    VideoSource(std::string p, const InputOptions& o, bool device, FrameRate ownRate = {})
        : path(std::move(p)), options(o), width(o.width), height(o.height), looping(o.loop), camera(device),
          clipRate(ownRate) {}
    // Also called by Frame to start a looping clip again, so it builds the whole command afresh
    // from the options.
    bool Open(std::string* error) {
        const std::string ffmpeg = FindFfmpeg();
        if (ffmpeg.empty()) {
            if (error) *error = std::string("no ") + kFfmpegFile + " to read " + path + " with" + FfmpegHint();
            return false;
        }
        const std::string w = std::to_string(width), h = std::to_string(height);
        std::string filters;
        switch (options.placement) {
            case Placement::Fit:
                // The conversion to rgba comes before the padding, because the bars are
                // transparent and need an alpha channel. A 200x100 clip for 100x100 is scaled to
                // 100x50 and padded by (100 - 50) / 2 = 25 above.
                filters = "scale=" + w + ":" + h + ":force_original_aspect_ratio=decrease,format=rgba,pad=" + w + ":" +
                          h + ":(ow-iw)/2:(oh-ih)/2:color=0x00000000";
                break;
            case Placement::Fill:
                // Scales until both sides cover the target, then crops, which ffmpeg does around
                // the centre by default.
                filters = "scale=" + w + ":" + h + ":force_original_aspect_ratio=increase,crop=" + w + ":" + h;
                break;
            case Placement::Stretch: filters = "scale=" + w + ":" + h; break;
        }
        // At the clip's own rate each of its frames comes once, as ffmpeg
        // numbers them; at another rate they are taken at that rate.
        const bool ownRate = !options.fps.IsSet() ||
                             (clipRate.IsSet() && std::abs(options.fps.Value() - clipRate.Value()) < 1e-6);
        // In front of the scaling, so frames that are dropped are not scaled first: a 50 fps clip
        // taken at 25 loses every other one. A camera is not resampled.
        if (!ownRate && !camera) filters = "fps=" + options.fps.Text() + "," + filters;
        // -nostdin keeps ffmpeg from taking keystrokes meant for the host's terminal.
        std::vector<std::string> argv = {ffmpeg, "-v", "error", "-nostdin"};
        char seconds[32];
        // Before -i this seeks in the input, so ffmpeg does not have to output and discard
        // everything up to the start.
        if (!camera && options.start > 0.0) {
            std::snprintf(seconds, sizeof seconds, "%.6f", options.start);
            argv.insert(argv.end(), {"-ss", seconds});
        }
#if defined(_WIN32)
        if (camera) argv.insert(argv.end(), {"-f", "dshow"});
        argv.insert(argv.end(), {"-i", camera ? "video=" + path : path});
#else
        if (camera) argv.insert(argv.end(), {"-f", "v4l2"});
        argv.insert(argv.end(), {"-i", path});
#endif
        // After -i this limits the length of the output. `seconds` can be used again because the
        // vector holds its own string copies.
        if (!camera && options.duration > 0.0) {
            std::snprintf(seconds, sizeof seconds, "%.6f", options.duration);
            argv.insert(argv.end(), {"-t", seconds});
        }
        // Keeps ffmpeg from duplicating or dropping frames to even out their timing.
        if (ownRate && !camera) argv.insert(argv.end(), {"-fps_mode", "passthrough"});
        // Drops the sound and writes bare pixels to standard output, in the byte order Image uses.
        argv.insert(argv.end(), {"-an", "-vf", filters, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        return decoder.Start(argv, platform::ChildProcess::Pipe::FromChildOutput, true, error);
    }
    // The decoder's own messages are discarded (it complains of the closed
    // pipe when a render stops before the clip ends); a clip that yields no
    // frame at all is reported here instead.
    bool Frame(int, double, Image* out, std::string* error) override {
        // Read into a picture of its own, so that an incomplete frame at the end does not damage
        // `last`.
        Image frame(width, height);
        // Once the end was met the decoder is not read again.
        bool got = !ended && decoder.Read(frame.rgba.data(), frame.rgba.size());
        // A restart needs a frame to have come before; a clip that cannot be decoded would
        // otherwise be started a second time before the error.
        if (!got && looping && !last.Empty()) {
            // Looping: the clip starts again from its first frame.
            decoder.Finish();
            // The restart passes on no message: if it fails, the clip holds its last picture like
            // one that does not loop.
            got = Open(nullptr) && decoder.Read(frame.rgba.data(), frame.rgba.size());
        }
        if (got) {
            // ffmpeg delivers straight alpha; this is the same rounding ReadPng uses.
            for (size_t i = 0; i < frame.rgba.size(); i += 4) {
                const unsigned a = frame.rgba[i + 3];
                for (size_t c = 0; c < 3; ++c) frame.rgba[i + c] = static_cast<uint8_t>((frame.rgba[i + c] * a + 127) / 255);
            }
            last = std::move(frame);
        } else {
            ended = true;  // past the end the clip holds its last frame
        }
        // Empty here means that not a single frame was ever read, which is the one case that
        // fails.
        if (last.Empty()) {
            if (error)
                *error = camera ? "no picture from the camera " + path + " (is it connected, and free?)"
                                : "cannot read a video frame from " + path + " (is it a video ffmpeg can decode?)";
            return false;
        }
        *out = last;
        return true;
    }
    // A camera that stops delivering is not taken for a clip that has ended.
    bool PastEnd() const override { return ended && !camera; }

private:
    std::string path;
    InputOptions options;
    int width, height;
    bool looping, camera;
    // Unset when the rate is unknown; a render rate that was asked for then goes through ffmpeg's
    // fps filter.
    FrameRate clipRate;
    platform::ChildProcess decoder;
    Image last;
    bool ended = false;
};

#if defined(_WIN32)
// The first video device DirectShow lists, as ffmpeg names it; empty when
// there is none. ffmpeg lists them on its standard error as
//   [dshow @ 0000...] "Integrated Camera" (video)
std::string FirstCamera(const std::string& ffmpeg) {
    platform::ChildProcess lister;
    if (!lister.Start({ffmpeg, "-hide_banner", "-nostdin", "-list_devices", "true", "-f", "dshow", "-i", "dummy"},
                      platform::ChildProcess::Pipe::FromChildOutputAndError, false, nullptr))
        return std::string();
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while (lister.ReadFor(buffer, sizeof buffer, 5000, &n) == platform::ChildProcess::Output::Data) text.append(buffer, n);
    lister.Finish();
    for (size_t at = text.find("\" (video)"); at != std::string::npos; at = text.find("\" (video)", at + 1)) {
        // `at` is the closing quote of a name, and the search backwards from it finds the opening
        // one. The comparison rejects a match that does not lie before it.
        const size_t open = text.rfind('"', at - 1);
        if (open != std::string::npos && open < at) return text.substr(open + 1, at - open - 1);
    }
    return std::string();
}
#endif

}  // namespace

std::string FfmpegHint() {
#if defined(_WIN32)
    return " (put ffmpeg.exe beside kyrhost.exe or on the PATH)";
#else
    return " (install ffmpeg)";
#endif
}

// Whatever is not the performer, a sequence or a PNG goes to ffmpeg, cameras included. The name
// alone decides; the file is not looked at.
bool NeedsFfmpeg(const std::string& input) {
    if (input.empty() || input == "demo" || IsSequencePattern(input) || HasSuffix(input, ".png")) return false;
    return true;
}

// Returns the full path of the first match in PATH order, or an empty string. FindFfprobe relies
// on the folder in it.
std::string FindFfmpeg() {
#if defined(_WIN32)
    const std::filesystem::path beside = std::filesystem::path(platform::ExecutablePath()).parent_path() / kFfmpegFile;
    if (IsProgram(beside)) return beside.string();
#endif
    const char* path = std::getenv("PATH");
    // Cuts one folder off the front in each round: "/usr/bin:/bin" tries "/usr/bin" and leaves
    // "/bin". Without a further separator the rest becomes empty and the loop ends. Empty entries
    // are skipped.
    for (std::string dirs = path ? path : ""; !dirs.empty();) {
        const size_t end = dirs.find(kPathSeparator);
        const std::string dir = dirs.substr(0, end);
        dirs = end == std::string::npos ? std::string() : dirs.substr(end + 1);
        if (!dir.empty() && IsProgram(std::filesystem::path(dir) / kFfmpegFile))
            return (std::filesystem::path(dir) / kFfmpegFile).string();
    }
    return std::string();
}

const char* PlacementName(Placement placement) {
    switch (placement) {
        case Placement::Fit: return "fitted (letterboxed)";
        case Placement::Fill: return "filled (cropped)";
        case Placement::Stretch: return "stretched";
    }
    return "";
}

// The form ffmpeg's fps filter takes: "25", or "24000/1001" for a rate that is no whole number.
std::string FrameRate::Text() const {
    return denominator == 1 ? std::to_string(numerator) : std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Takes a fraction or a decimal, above 0 and at most 1000, and writes `rate` only on success.
bool ParseFrameRate(const std::string& text, FrameRate* rate) {
    int n = 0, d = 0;
    char slash = 0, extra = 0;
    // Exactly three items means a fraction with nothing after it; a trailing character would be
    // read as a fourth. "25.5" also yields three, but its separator is a point, so it goes on to
    // the decimal branch.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &n, &slash, &d, &extra) == 3 && slash == '/') {
        if (n <= 0 || d <= 0 || static_cast<double>(n) / d > 1000.0) return false;
        *rate = {n, d};
        return true;
    }
    char* end = nullptr;
    // Text left over after the number is refused. A decimal within 0.006 of an NTSC rate is taken
    // as that rate: 24000/1001 is 23.97602, so both "23.976" and the "23.98" that ffmpeg prints
    // become 24000/1001.
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(v > 0.0) || v > 1000.0) return false;
    // The rates of NTSC video, as their decimals are written, are fractions of 1001.
    for (const int base : {24, 30, 48, 60, 120})
        if (std::abs(v - base * 1000.0 / 1001.0) < 0.006 && std::abs(v - base) > 0.01) {
            *rate = {base * 1000, 1001};
            return true;
        }
    // Otherwise thousandths, reduced.
    int num = static_cast<int>(std::lround(v * 1000.0)), den = 1000;
    // 12.5 is first 12500/1000; the common divisor 500 makes it 25/2.
    for (int g = std::gcd(num, den); g > 1; g = std::gcd(num, den)) {
        num /= g;
        den /= g;
    }
    *rate = {num, den};
    return true;
}

namespace {

// A program's standard output and error, run to its end.
std::string RunForText(const std::vector<std::string>& argv) {
    platform::ChildProcess child;
    if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, nullptr)) return std::string();
    std::string text;
    char buffer[4096];
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    // The exit status is not used: ffmpeg -i without an output file ends with an error although it
    // has printed the description wanted here.
    child.Finish();
    return text;
}

// ffprobe beside ffmpeg, when there is one.
std::string FindFfprobe(const std::string& ffmpeg) {
#if defined(_WIN32)
    const char* name = "ffprobe.exe";
#else
    const char* name = "ffprobe";
#endif
    // Looks only in ffmpeg's own folder; an empty result sends ProbeClip to ffmpeg's printed text
    // instead.
    const std::filesystem::path probe = std::filesystem::path(ffmpeg).parent_path() / name;
    return IsProgram(probe) ? probe.string() : std::string();
}

// What ffmpeg -i says of the clip's first video stream:
//   "Stream #0:0: Video: mpeg4 ..., yuv420p, 720x528 [SAR 1:1 DAR 15:11], 23.98 fps, ..."
bool FromFfmpegText(const std::string& text, ClipInfo* info) {
    const size_t video = text.find("Video:");
    if (video == std::string::npos) return false;
    const size_t lineEnd = text.find('\n', video);
    // Limited to the rest of that line, so the numbers of a later stream are not mistaken for this
    // one's.
    const std::string line = text.substr(video, lineEnd == std::string::npos ? std::string::npos : lineEnd - video);
    for (size_t at = 0; at < line.size(); ++at) {
        int w = 0, h = 0;
        // A size has to start right after a space. A codec tag such as "0x31637661" has the same
        // shape, but reads as width 0 and is passed over.
        if ((at == 0 || line[at - 1] == ' ') && std::isdigit(static_cast<unsigned char>(line[at])) &&
            std::sscanf(line.c_str() + at, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            info->width = w;
            info->height = h;
            break;
        }
    }
    const size_t fps = line.find(" fps");
    if (fps != std::string::npos) {
        // Walks back from " fps" over digits and points to the start of the number. If it does not
        // parse, the rate stays unset and the size still counts.
        size_t from = fps;
        while (from > 0 && (std::isdigit(static_cast<unsigned char>(line[from - 1])) || line[from - 1] == '.')) --from;
        ParseFrameRate(line.substr(from, fps - from), &info->rate);
    }
    // Searched in the whole text, since sound is described on a line of its own.
    info->audio = text.find("Audio:") != std::string::npos;
    return info->width > 0;
}

}  // namespace

bool HasOwnSize(const std::string& input) {
    // rfind with position 0 can match only at the start, so this tests for the prefix "camera:".
    return !(input.empty() || input == "demo" || input == "camera" || input.rfind("camera:", 0) == 0);
}

// `info` is reset first, so a failed probe leaves nothing from an earlier clip in it. Pictures and
// sequences leave the rate unset.
bool ProbeClip(const std::string& input, ClipInfo* info) {
    *info = ClipInfo{};
    if (!HasOwnSize(input)) return false;
    // A sequence is measured by its first file.
    const std::string first = IsSequencePattern(input) ? FramePath(input, 1) : input;
    if (!FileExists(first)) return false;
    if (!NeedsFfmpeg(input)) {
        Image picture;
        std::string error;
        if (!ReadPng(first, &picture, &error)) return false;
        info->width = picture.width;
        info->height = picture.height;
        return true;
    }
    const std::string ffmpeg = FindFfmpeg();
    if (ffmpeg.empty()) return false;
    if (const std::string ffprobe = FindFfprobe(ffmpeg); !ffprobe.empty()) {
        // The exact rate, as the file gives it ("24000/1001").
        const std::string text = RunForText({ffprobe, "-v", "error", "-show_entries", "stream=codec_type,width,height,r_frame_rate",
                                             "-of", "compact=p=0:nk=0", input});
        bool video = false;
        // ffprobe prints one line per stream, with name=value fields. Sound is noted from any
        // line, while size and rate come from the first video stream.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (line.find("codec_type=audio") != std::string::npos) info->audio = true;
            if (video || line.find("codec_type=video") == std::string::npos) continue;
            video = true;
            int w = 0, h = 0, n = 0, d = 0;
            // Each field is searched by name, so their order does not matter. The 6, 7 and 13
            // added below are the lengths of these names, and a rate of "0/0" is ignored.
            const size_t wAt = line.find("width="), hAt = line.find("height="), rAt = line.find("r_frame_rate=");
            if (wAt != std::string::npos) w = std::atoi(line.c_str() + wAt + 6);
            if (hAt != std::string::npos) h = std::atoi(line.c_str() + hAt + 7);
            if (rAt != std::string::npos && std::sscanf(line.c_str() + rAt + 13, "%d/%d", &n, &d) == 2 && n > 0 && d > 0)
                info->rate = {n, d};
            info->width = w;
            info->height = h;
        }
        // Without a usable size the probe goes on to what ffmpeg itself prints.
        if (video && info->width > 0) return true;
    }
    return FromFfmpegText(RunForText({ffmpeg, "-hide_banner", "-nostdin", "-i", input}), info);
}

// Returns null with a reason in `error` on failure. The words "demo" and "camera" are tested
// before files, so a file of that name has to be given as a path such as "./demo".
std::unique_ptr<InputSource> OpenInput(const std::string& input, const InputOptions& options, std::string* error) {
    const int width = options.width, height = options.height;
    if (input.empty() || input == "demo") return std::make_unique<DemoSource>(width, height);
    if (input == "camera" || input.rfind("camera:", 0) == 0) {
#if defined(_WIN32)
        const std::string ffmpeg = FindFfmpeg();
        if (ffmpeg.empty()) {
            if (error) *error = std::string("no ffmpeg.exe to read the camera with") + FfmpegHint();
            return nullptr;
        }
        const std::string device = input == "camera" ? FirstCamera(ffmpeg) : input.substr(7);
        if (device.empty()) {
            if (error) *error = "no camera found (name one with --input camera:NAME, as ffmpeg -list_devices true -f dshow -i dummy lists them)";
            return nullptr;
        }
#else
        // "camera:" is 7 characters long; what follows is the device.
        const std::string device = input == "camera" ? std::string("/dev/video0") : input.substr(7);
        if (!FileExists(device)) {
            if (error) *error = "no camera at " + device + " (name another with --input camera:/dev/videoN)";
            return nullptr;
        }
#endif
        InputOptions live = options;
        // A live picture has no first frame to return to.
        live.loop = false;
        auto camera = std::make_unique<VideoSource>(device, live, true);
        if (!camera->Open(error)) return nullptr;
        return camera;
    }
    // Tested before the single picture, because "shot%04d.png" ends in ".png" as well.
    if (IsSequencePattern(input)) {
        if (!FileExists(FramePath(input, 1))) {
            if (error) *error = "no such file: " + FramePath(input, 1) + " (first frame of " + input + ")";
            return nullptr;
        }
        // A sequence has no rate of its own: it starts and lasts by the render's.
        const double rate = options.fps.IsSet() ? options.fps.Value() : 30.0;
        // Seconds become file counts: a start of 2 s at 25 fps skips 50 files and begins with
        // number 51. A duration of 0 gives a count of 0, which means up to the end.
        return std::make_unique<SequenceSource>(input, options, static_cast<int>(std::lround(options.start * rate)),
                                                static_cast<int>(std::lround(options.duration * rate)));
    }
    if (!FileExists(input)) {
        if (error) *error = "no such file: " + input;
        return nullptr;
    }
    if (HasSuffix(input, ".png")) {
        Image still;
        if (!ReadPng(input, &still, error)) return nullptr;
        return std::make_unique<StillSource>(still, options);
    }
    ClipInfo clip;
    // A failed probe is no error here. It leaves the rate unset, and Open and the first Frame
    // report what really cannot be read.
    ProbeClip(input, &clip);
    auto video = std::make_unique<VideoSource>(input, options, false, clip.rate);
    if (!video->Open(error)) return nullptr;
    return video;
}

}  // namespace hostcore
