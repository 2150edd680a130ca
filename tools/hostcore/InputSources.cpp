#include "InputSources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "DemoPerformer.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace hostcore {

bool HasSuffix(const std::string& path, const std::string& suffix) {
    if (path.size() < suffix.size()) return false;
    std::string tail = path.substr(path.size() - suffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == suffix;
}

bool FileExists(const std::string& path) {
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
    return std::filesystem::is_regular_file(path, ec);
}

// Expands the one "%d" / "%04d" of a sequence pattern (never handed to printf).
std::string FramePath(const std::string& pattern, int number) {
    const size_t pct = pattern.find('%');
    size_t end = pct + 1;
    while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])) != 0) ++end;
    const size_t width = end > pct + 1 ? static_cast<size_t>(std::min(9, std::atoi(pattern.substr(pct + 1, end - pct - 1).c_str()))) : 0;
    std::string digits = std::to_string(number);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return pattern.substr(0, pct) + digits + pattern.substr(end + 1);
}

// A printf pattern with exactly one integer conversion and nothing else.
bool IsSequencePattern(const std::string& s) {
    const size_t pct = s.find('%');
    if (pct == std::string::npos || s.find('%', pct + 1) != std::string::npos) return false;
    size_t i = pct + 1;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) != 0)) ++i;
    return i < s.size() && s[i] == 'd';
}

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

class StillSource : public InputSource {
public:
    explicit StillSource(Image image) : still(std::move(image)) {}
    bool Frame(int, double, Image* out, std::string*) override {
        *out = still;
        return true;
    }

private:
    Image still;
};

class SequenceSource : public InputSource {
public:
    SequenceSource(std::string p, bool loop) : pattern(std::move(p)), looping(loop) {}
    bool Frame(int index, double, Image* out, std::string* error) override {
        // Past the last file the sequence holds its last frame, or starts again.
        if (looping && length > 0) index %= length;
        const std::string path = FramePath(pattern, index + 1);
        if (!FileExists(path)) {
            if (last.Empty()) {
                if (error) *error = "no such file: " + path;
                return false;
            }
            if (length == 0) length = index;
            ended = true;
            if (looping) return Frame(index, 0.0, out, error);
            *out = last;
            return true;
        }
        if (!ReadPng(path, &last, error)) return false;
        *out = last;
        return true;
    }

    bool PastEnd() const override { return ended && !looping; }

private:
    std::string pattern;
    bool looping;
    int length = 0;  // files in the sequence, once its end was met
    bool ended = false;
    Image last;
};

class VideoSource : public InputSource {
public:
    // `device`: a camera through ffmpeg's video4linux input, not a file.
    VideoSource(std::string p, int w, int h, bool loop, bool device, double rate = 0.0)
        : path(std::move(p)), width(w), height(h), looping(loop), camera(device), fps(rate) {}
    bool Open(std::string* error) {
        const std::string ffmpeg = FindFfmpeg();
        if (ffmpeg.empty()) {
            if (error) *error = std::string("no ") + kFfmpegFile + " to read " + path + " with" + FfmpegHint();
            return false;
        }
        std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height);
        if (fps > 0.0 && !camera) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "fps=%.6g,", fps);
            scale = rate + scale;
        }
        std::vector<std::string> argv = {ffmpeg, "-v", "error", "-nostdin"};
#if defined(_WIN32)
        if (camera) argv.insert(argv.end(), {"-f", "dshow"});
        argv.insert(argv.end(), {"-i", camera ? "video=" + path : path});
#else
        if (camera) argv.insert(argv.end(), {"-f", "v4l2"});
        argv.insert(argv.end(), {"-i", path});
#endif
        argv.insert(argv.end(), {"-vf", scale, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
        return decoder.Start(argv, platform::ChildProcess::Pipe::FromChildOutput, true, error);
    }
    // The decoder's own messages are discarded (it complains of the closed
    // pipe when a render stops before the clip ends); a clip that yields no
    // frame at all is reported here instead.
    bool Frame(int, double, Image* out, std::string* error) override {
        Image frame(width, height);
        bool got = !ended && decoder.Read(frame.rgba.data(), frame.rgba.size());
        if (!got && looping && !last.Empty()) {
            // Looping: the clip starts again from its first frame.
            decoder.Finish();
            got = Open(nullptr) && decoder.Read(frame.rgba.data(), frame.rgba.size());
        }
        if (got) {
            for (size_t i = 0; i < frame.rgba.size(); i += 4) {
                const unsigned a = frame.rgba[i + 3];
                for (size_t c = 0; c < 3; ++c) frame.rgba[i + c] = static_cast<uint8_t>((frame.rgba[i + c] * a + 127) / 255);
            }
            last = std::move(frame);
        } else {
            ended = true;  // past the end the clip holds its last frame
        }
        if (last.Empty()) {
            if (error)
                *error = camera ? "no picture from the camera " + path + " (is it connected, and free?)"
                                : "cannot read a video frame from " + path + " (is it a video ffmpeg can decode?)";
            return false;
        }
        *out = last;
        return true;
    }
    bool PastEnd() const override { return ended && !camera; }

private:
    std::string path;
    int width, height;
    bool looping, camera;
    double fps;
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

bool NeedsFfmpeg(const std::string& input) {
    if (input.empty() || input == "demo" || IsSequencePattern(input) || HasSuffix(input, ".png")) return false;
    return true;
}

std::string FindFfmpeg() {
#if defined(_WIN32)
    const std::filesystem::path beside = std::filesystem::path(platform::ExecutablePath()).parent_path() / kFfmpegFile;
    if (IsProgram(beside)) return beside.string();
#endif
    const char* path = std::getenv("PATH");
    for (std::string dirs = path ? path : ""; !dirs.empty();) {
        const size_t end = dirs.find(kPathSeparator);
        const std::string dir = dirs.substr(0, end);
        dirs = end == std::string::npos ? std::string() : dirs.substr(end + 1);
        if (!dir.empty() && IsProgram(std::filesystem::path(dir) / kFfmpegFile))
            return (std::filesystem::path(dir) / kFfmpegFile).string();
    }
    return std::string();
}

double ClipFrameRate(const std::string& input) {
    if (!NeedsFfmpeg(input) || input == "camera" || input.rfind("camera:", 0) == 0 || !FileExists(input)) return 0.0;
    const std::string ffmpeg = FindFfmpeg();
    if (ffmpeg.empty()) return 0.0;
    // ffmpeg describes the input on its standard error: "..., 25 fps, 25 tbr, ...".
    platform::ChildProcess probe;
    if (!probe.Start({ffmpeg, "-hide_banner", "-nostdin", "-i", input}, platform::ChildProcess::Pipe::FromChildOutputAndError,
                     false, nullptr))
        return 0.0;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = probe.ReadSome(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    probe.Finish();
    for (size_t at = text.find(" fps"); at != std::string::npos; at = text.find(" fps", at + 1)) {
        size_t from = at;
        while (from > 0 && (std::isdigit(static_cast<unsigned char>(text[from - 1])) || text[from - 1] == '.')) --from;
        if (from == at || text.find("Video:") > at) continue;
        const double rate = std::atof(text.substr(from, at - from).c_str());
        if (rate > 0.0 && rate <= 1000.0) return rate;
    }
    return 0.0;
}

std::unique_ptr<InputSource> OpenInput(const std::string& input, int width, int height, bool loop, std::string* error,
                                       double fps) {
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
        const std::string device = input == "camera" ? std::string("/dev/video0") : input.substr(7);
        if (!FileExists(device)) {
            if (error) *error = "no camera at " + device + " (name another with --input camera:/dev/videoN)";
            return nullptr;
        }
#endif
        auto camera = std::make_unique<VideoSource>(device, width, height, false, true);
        if (!camera->Open(error)) return nullptr;
        return camera;
    }
    if (IsSequencePattern(input)) {
        if (!FileExists(FramePath(input, 1))) {
            if (error) *error = "no such file: " + FramePath(input, 1) + " (first frame of " + input + ")";
            return nullptr;
        }
        return std::make_unique<SequenceSource>(input, loop);
    }
    if (!FileExists(input)) {
        if (error) *error = "no such file: " + input;
        return nullptr;
    }
    if (HasSuffix(input, ".png")) {
        Image still;
        if (!ReadPng(input, &still, error)) return nullptr;
        return std::make_unique<StillSource>(std::move(still));
    }
    auto video = std::make_unique<VideoSource>(input, width, height, loop, false, fps);
    if (!video->Open(error)) return nullptr;
    return video;
}

}  // namespace hostcore
