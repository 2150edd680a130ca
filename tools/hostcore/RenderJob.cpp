/*
 * Turns a set of options into rendered frames and the files made from them. RunRender checks the
 * options, loads the plugin and opens the inputs, creates a GL context, then renders the clip
 * frame by frame through one plugin instance. Each frame is composited over the chosen background
 * and goes straight to the PNG folder and the ffmpeg pipe, while small copies collect for the
 * contact sheet. A settings sheet adds a second stage that replays input frames saved during the
 * clip, so the clip has to run first. Failures travel up as false with a message in the error
 * string, and counts, notes and written paths gather in the report.
 */
#include "RenderJob.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DemoPerformer.h"
#include "HeadlessGL.h"
#include "HostGL.h"
#include "Instance.h"
#include "Image.h"
#include "PluginHost.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace hostcore {

namespace {

// Splits at the first '=' and then at each comma, so a value may itself contain '=' but not a
// comma. An empty name or an empty value list is refused; the outputs are touched only after that
// check.
bool ParseVary(const std::string& text, ParameterSetting* name, std::vector<std::string>* values, std::string* error) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 >= text.size()) {
        if (error) *error = "--sheet-vary wants Name=value1,value2,...";
        return false;
    }
    name->name = text.substr(0, eq);
    std::string rest = text.substr(eq + 1);
    size_t start = 0;
    // For "A=1,2" the rest is "1,2": the first turn takes "1" and moves start to 2, the second
    // finds no comma, takes "2" and stops. A trailing comma, as in "1,", leaves start equal to the
    // size and adds an empty last value.
    while (start <= rest.size()) {
        const size_t comma = rest.find(',', start);
        values->push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace




VideoFormat VideoFormatFor(const std::string& path, int w, int h, bool alpha) {
    VideoFormat f;
    const bool odd = w % 2 != 0 || h % 2 != 0;
    // Rounds each side up to the next even number: 1279x719 becomes 1280x720, and an even side
    // stays as it is.
    const std::string even = std::to_string(w + w % 2) + "x" + std::to_string(h + h % 2);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    if (HasSuffix(path, ".gif")) {
        // The palette is computed from the whole picture stream before it can be applied, so the
        // stream is split: one branch feeds palettegen, the other waits for paletteuse.
        f.arguments = {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse"};
        if (alpha) f.notes.push_back(path + ": a GIF keeps no soft alpha; the transparency is dropped (.mov or .webm keep it)");
    } else if (alpha && HasSuffix(path, ".mov")) {
        // ProRes 4444 with its alpha, as editing and VJ software read it.
        f.arguments = {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-vendor", "apl0"};
    } else if (HasSuffix(path, ".webm")) {
        // For VP9 a zero bitrate makes -crf a constant-quality setting; otherwise it would work
        // against a bitrate target.
        f.arguments = {"-c:v", "libvpx-vp9", "-pix_fmt", alpha ? "yuva420p" : "yuv420p", "-crf", "24", "-b:v", "0"};
    } else {
        f.arguments = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18"};
        if (alpha)
            f.notes.push_back(path + ": H.264 keeps no alpha; the transparency is dropped (.mov keeps it, as ProRes 4444, "
                              "and .webm, as VP9)");
        if (odd) {
            // 4:2:0 wants even sizes: the last column or row is repeated.
            f.arguments.insert(f.arguments.begin(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
            f.notes.push_back(path + ": H.264 wants an even size; " + size + " is written as " + even +
                              " (the last column or row repeated)");
        }
    }
    return f;
}

// Builds the ffmpeg command line in the order ffmpeg reads it: options ahead of an -i describe
// that input, and those after the last -i describe the output. The picture is input 0 and the
// sound clip, if there is one, input 1.
bool VideoWriter::Open(const std::string& path, int w, int h, FrameRate fps, bool alpha, const std::string& audioFrom,
                       double start, double duration, std::vector<std::string>* notes, std::string* error) {
    const std::string ffmpeg = FindFfmpeg();
    if (ffmpeg.empty()) {
        if (error) *error = "no ffmpeg to write " + path + " with" + FfmpegHint();
        return false;
    }
    // Raw video carries no header, so pixel format, size and rate must be stated before "-i -".
    // Each frame written later must be exactly w * h * 4 bytes, or the following ones shift.
    std::vector<std::string> argv = {ffmpeg, "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-s", std::to_string(w) + "x" + std::to_string(h), "-r", fps.Text(), "-i", "-"};
    char seconds[32];
    if (!audioFrom.empty()) {
        // These go before the sound clip's -i, so they trim that input and leave the rendered
        // frames alone. Zero adds no option, which means from the beginning or to the end.
        if (start > 0.0) {
            std::snprintf(seconds, sizeof seconds, "%.6f", start);
            argv.insert(argv.end(), {"-ss", seconds});
        }
        if (duration > 0.0) {
            std::snprintf(seconds, sizeof seconds, "%.6f", duration);
            argv.insert(argv.end(), {"-t", seconds});
        }
        // With two inputs the streams are mapped by hand: picture from the pipe, sound from the
        // clip. The '?' makes the sound optional, so a silent clip does not fail the encode.
        argv.insert(argv.end(), {"-i", audioFrom, "-map", "0:v", "-map", "1:a?"});
    }
    const VideoFormat format = VideoFormatFor(path, w, h, alpha);
    argv.insert(argv.end(), format.arguments.begin(), format.arguments.end());
    if (!audioFrom.empty()) {
        // WebM does not take AAC, hence Opus there. -shortest ends the file with the shorter
        // stream, so sound longer than the rendered frames is cut.
        argv.insert(argv.end(), {"-c:a", HasSuffix(path, ".webm") ? "libopus" : "aac", "-shortest"});
        if (HasSuffix(path, ".mp4") || HasSuffix(path, ".mov")) argv.insert(argv.end(), {"-movflags", "+faststart"});
    }
    if (notes) notes->insert(notes->end(), format.notes.begin(), format.notes.end());
    argv.push_back(path);
    return encoder.Start(argv, platform::ChildProcess::Pipe::ToChildInput, false, error);
}




namespace {

Image Composite(const Image& output, const Image& input, Background background) {
    switch (background) {
    case Background::Transparent: return output;
    case Background::Black: return Over(output, Solid(output.width, output.height, 0, 0, 0, 255));
    // The input is first laid over opaque black, so its own transparent areas do not leave holes
    // in the result.
    case Background::Input: return Over(output, Over(input, Solid(output.width, output.height, 0, 0, 0, 255)));
    case Background::Checkerboard:
    default: return Over(output, Checkerboard(output.width, output.height));
    }
}

// Lays the cells out row by row with a 4 pixel gap around each. The first cell sets the size for
// the rest, and columns must be above zero. Five 320x180 cells in 4 columns give (5 + 3) / 4 = 2
// rows and a sheet of 4 * 320 + 5 * 4 = 1300 by 2 * 180 + 3 * 4 = 372.
Image ContactSheet(const std::vector<Image>& cells, int columns) {
    if (cells.empty()) return Image();
    const int cw = cells[0].width, ch = cells[0].height, gap = 4;
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    // With fewer cells than columns the sheet narrows to the cells there are, leaving no blank
    // columns.
    const int cols = std::min(columns, static_cast<int>(cells.size()));
    Image sheet = Solid(cols * cw + (cols + 1) * gap, rows * ch + (rows + 1) * gap, 24, 24, 24, 255);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int ox = gap + static_cast<int>(i % static_cast<size_t>(columns)) * (cw + gap);
        const int oy = gap + static_cast<int>(i / static_cast<size_t>(columns)) * (ch + gap);
        // Copies whole rows of cw RGBA pixels, so a cell smaller than the first would be read
        // beyond its data.
        for (int y = 0; y < ch; ++y) std::copy_n(cells[i].At(0, y), static_cast<size_t>(cw) * 4, sheet.At(ox, oy + y));
    }
    return sheet;
}

// Shrinks to at most 320 wide and does not enlarge: 1280x720 becomes 320x180. The height is held
// at 1 or more, since a 4000x5 picture would otherwise round down to 0.
Image Thumbnail(const Image& image) {
    const int w = std::min(320, image.width);
    const int h = std::max(1, image.height * w / std::max(1, image.width));
    return Resize(image, w, h);
}

// A setting of the job's, by index, as text or as a value.
void Apply(Instance& instance, const ResolvedSetting& s) {
    if (s.isText) instance.SetText(s.index, s.text);
    else instance.Set(s.index, s.value);
}

// The job's instance: made at the render size, the settings applied, the
// beat sent with every frame.
bool OpenForJob(Instance& instance, PluginHost& plugin, const RenderOptions& o,
                const std::vector<ResolvedSetting>& settings, std::string* error) {
    if (!instance.Open(plugin, static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.height), error)) return false;
    instance.SetInputMargin(static_cast<uint32_t>(o.inputMarginWidth), static_cast<uint32_t>(o.inputMarginHeight));
    // Applied in list order, so a parameter given twice ends with its later value.
    for (const ResolvedSetting& s : settings) Apply(instance, s);
    instance.SendBeats(o.bpm);
    return true;
}

// Renders input frame `index`; false when the plugin refused the frame.
// A mixer's second input is `secondFrame`, or another moving picture: the
// demo performer mirrored, a second and a half on.
bool RenderJobFrame(Instance& instance, const RenderOptions& o, int index, const Image& in, Image* composited,
                    Image* raw, const Image* secondFrame = nullptr) {
    instance.aroundProcess = nullptr;
    // The hook refers to this call's own index, so it is only meaningful while the call runs; the
    // next call replaces it.
    if (o.aroundFrame) instance.aroundProcess = [&](bool before) { o.aroundFrame(index, before); };
    // Time is derived from the index instead of summed up, so rounding does not build up: frame 45
    // at 30 fps is at 1.5 s.
    const double seconds = index / o.fps.Value();
    Image second;
    if (instance.Inputs() >= 2 && !secondFrame) second = Mirrored(DemoPerformer(in.width, in.height, seconds + 1.5));
    const Image* other = instance.Inputs() < 2 ? nullptr : secondFrame ? secondFrame : &second;
    const bool ok = instance.Frame(in, seconds, other) == ffgl::kSuccess;
    *raw = instance.Output();
    // The input can have another size than the output, and the compositing needs both alike.
    const Image inputAtSize = (in.width == o.width && in.height == o.height) ? in : Resize(in, o.width, o.height);
    *composited = Composite(*raw, inputAtSize, o.background);
    return ok;
}

// On a terminal one line that rewrites itself; elsewhere (a log) a line at
// each tenth of the way.
void Progress(const RenderOptions& o, int done, int total, const char* what) {
    if (!o.progress) return;
    const int percent = total ? done * 100 / total : 100;
    if (platform::StandardErrorIsTerminal()) {
        std::fprintf(stderr, "\r%s %d/%d (%d%%)", what, done, total, percent);
        if (done == total) std::fputc('\n', stderr);
    } else if (done == total || (total ? (done - 1) * 10 / total : 0) != (total ? done * 10 / total : 0)) {
        // Prints when done enters a new tenth. Of 90 frames, the 9th does: 8 * 10 / 90 is 0 and 9
        // * 10 / 90 is 1.
        std::fprintf(stderr, "%s %d/%d (%d%%)\n", what, done, total, percent);
    }
    std::fflush(stderr);
}

}  // namespace

bool ParseSize(const std::string& text, int* width, int* height, bool allowZero) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The fourth conversion is there to catch trailing text: "1280x720" fills three fields, while
    // "1280x720p" fills four and is refused.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    const int least = allowZero ? 0 : 1;
    if (w < least || h < least || w > 16384 || h > 16384) return false;
    *width = w;
    *height = h;
    return true;
}

bool ParseBackground(const std::string& text, Background* out) {
    for (const BackgroundName& b : kBackgroundNames)
        if (text == b.name) {
            *out = b.background;
            return true;
        }
    return false;
}

namespace {

// What a job fixes before its first frame: the plugin, the settings by
// index, the values of a settings sheet and the input.
struct PreparedJob {
    PluginHost host;
    std::vector<ResolvedSetting> settings;
    std::vector<ResolvedSetting> vary;  // one per value of --sheet-vary
    // Parallel to vary: entry v is the text that labels the cell rendered with vary[v].
    std::vector<std::string> varyValues;
    std::unique_ptr<InputSource> input;
    std::unique_ptr<InputSource> second;  // a mixer's second input, when given
};

// The cheap checks, made before a plugin is loaded. The first failure decides the message, and
// error must not be null here.
bool CheckOptions(const RenderOptions& o, std::string* error) {
    if (!o.sheetVary.empty() && o.sheetPath.empty()) {
        *error = "--sheet-vary draws a contact sheet: give it a file with --sheet";
        return false;
    }
    if (o.width <= 0 || o.height <= 0) {
        *error = "the output size must be at least 1x1";
        return false;
    }
    if (o.frames <= 0) {
        *error = "the frame count must be at least 1";
        return false;
    }
    if (!o.fps.IsSet()) {
        *error = "the frame rate must be above 0";
        return false;
    }
    if (!FileExists(o.pluginPath)) {
        *error = "no such plugin: " + o.pluginPath;
        return false;
    }
    return true;
}

// The plugin comes first because setting names are resolved against its parameters. The output
// folder comes last, so a wrong setting or an unreadable input leaves no new folder behind.
bool Prepare(const RenderOptions& o, PreparedJob* job, std::string* error) {
    if (!job->host.Load(o.pluginPath, error)) return false;
    job->host.SetCallObserver(o.observer);
    for (const ParameterSetting& s : o.settings) {
        ResolvedSetting r{};
        if (!ResolveSetting(job->host, s, &r, error)) return false;
        if (!r.warning.empty()) std::fprintf(stderr, "kyrhost: warning: %s\n", r.warning.c_str());
        job->settings.push_back(r);
    }
    // Each value is resolved before rendering starts, so a mistyped one fails at once and not
    // after the clip.
    if (!o.sheetVary.empty()) {
        ParameterSetting varyName;
        if (!ParseVary(o.sheetVary, &varyName, &job->varyValues, error)) return false;
        for (const std::string& v : job->varyValues) {
            ResolvedSetting r{};
            if (!ResolveSetting(job->host, ParameterSetting{varyName.name, v}, &r, error)) return false;
            if (!r.warning.empty()) std::fprintf(stderr, "kyrhost: warning: %s\n", r.warning.c_str());
            job->vary.push_back(r);
        }
    }
    InputOptions in;
    in.width = o.width;
    in.height = o.height;
    in.placement = o.placement;
    in.loop = o.loopClip;
    in.fps = o.fps;
    in.start = o.start;
    in.duration = o.duration;
    job->input = OpenInput(o.input, in, error);
    if (!job->input) return false;
    // A second input given to a plugin with fewer than two inputs is not opened.
    if (job->host.InputCount() >= 2 && !o.secondInput.empty()) {
        job->second = OpenInput(o.secondInput, in, error);
        if (!job->second) return false;
    }
    if (!o.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.outDir, ec);
        // The folder's existence decides, not the result of creating it.
        if (!std::filesystem::is_directory(o.outDir, ec)) {
            *error = "cannot make the output folder " + o.outDir;
            return false;
        }
    }
    return true;
}

// The clip: every frame rendered, written as a PNG and to the video, and
// kept for the contact sheet (up to 12, evenly spaced) or, for a settings
// sheet, as input.
bool RenderClip(const RenderOptions& o, PreparedJob& job, std::vector<Image>* sheet, std::vector<Image>* inputs,
                RenderReport* report, std::string* error) {
    const int sheetCells = std::min(12, o.frames);
    Instance session;
    if (!OpenForJob(session, job.host, o, job.settings, error)) return false;
    VideoWriter video;
    // Opened after the instance, so a plugin that refuses to start does not leave an encoder
    // running or an existing file overwritten.
    if (!o.videoPath.empty() &&
        !video.Open(o.videoPath, o.width, o.height, o.fps, o.background == Background::Transparent,
                    o.audio ? o.input : std::string(), o.start, o.duration, &report->notes, error))
        return false;
    const double step = 1.0 / o.fps.Value();
    for (int i = 0; i < o.frames; ++i) {
        Image in, composited, raw, second;
        if (!job.input->Frame(i, i * step, &in, error)) return false;
        if (job.second && !job.second->Frame(i, i * step, &second, error)) return false;
        // Kept from the first time either input runs out, counted from 1 so that 0 can mean it did
        // not end.
        if (!report->clipEndedAt && (job.input->PastEnd() || (job.second && job.second->PastEnd())))
            report->clipEndedAt = i + 1;
        // A refused frame is counted but still written, which keeps the numbering and the video's
        // timing intact.
        if (!RenderJobFrame(session, o, i, in, &composited, &raw, job.second ? &second : nullptr)) ++report->framesRefused;
        ++report->framesRendered;
        if (!o.outDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%04d.png", i + 1);
            if (!WritePng(o.outDir + name, o.background == Background::Transparent ? raw : composited, error))
                return false;
        }
        if (!o.videoPath.empty() && !video.Write(composited)) {
            *error = "ffmpeg stopped writing " + o.videoPath + " (its own message above says why)";
            return false;
        }
        // Takes a frame when the scaled index steps to a new cell. With 90 frames and 12 cells, i
        // = 7 is the first: 84 / 90 is 0 and 96 / 90 is 1. The last frame is included, and a clip
        // of 12 frames or fewer gives each one a cell.
        if (!o.sheetPath.empty() && o.sheetVary.empty() &&
            (i * sheetCells) / o.frames != ((i + 1) * sheetCells) / o.frames) {
            Image cell = Thumbnail(composited);
            if (o.sheetNumbers) Label(&cell, "frame " + std::to_string(i + 1), 2);
            sheet->push_back(cell);
        }
        // Held at full size in memory, so a high sheetFrame costs that many pictures: 15 keeps up
        // to 16.
        if (!job.vary.empty() && i <= o.sheetFrame) inputs->push_back(in);
        Progress(o, i + 1, o.frames, "frame");
    }
    if (!o.videoPath.empty()) {
        // Finish must come before the file is reported: only the encoder's exit status tells
        // whether it was completed.
        if (video.Finish() != 0) {
            *error = "ffmpeg could not write " + o.videoPath;
            return false;
        }
        report->written.push_back(o.videoPath);
    }
    if (!o.outDir.empty()) report->written.push_back(o.outDir + "/frame_0001.png ...");
    return true;
}

// The settings sheet: the same input frames under each value, each in a
// fresh instance, each cell named by its value.
bool RenderVaryCells(const RenderOptions& o, PreparedJob& job, const std::vector<Image>& inputs,
                     std::vector<Image>* sheet, RenderReport* report, std::string* error) {
    // A clip shorter than the wanted frame uses its last one: 10 saved inputs and sheetFrame 15
    // give index 9.
    const int last = std::min(o.sheetFrame, static_cast<int>(inputs.size()) - 1);
    for (size_t v = 0; v < job.vary.size(); ++v) {
        Instance session;
        if (!OpenForJob(session, job.host, o, job.settings, error)) return false;
        // Applied after the job's own settings, so the varied value wins when both name the same
        // parameter.
        Apply(session, job.vary[v]);
        Image composited, raw;
        // Replays from frame 0 because a plugin may carry state from frame to frame; only the last
        // composite becomes the cell.
        for (int i = 0; i <= last; ++i) {
            if (!RenderJobFrame(session, o, i, inputs[static_cast<size_t>(i)], &composited, &raw)) ++report->framesRefused;
            ++report->framesRendered;
        }
        Image cell = Thumbnail(composited);
        Label(&cell, job.varyValues[v], 2);
        sheet->push_back(cell);
        Progress(o, static_cast<int>(v) + 1, static_cast<int>(job.vary.size()), "setting");
    }
    return true;
}

}  // namespace

bool RunRender(const RenderOptions& o, RenderReport* report, std::string* error) {
    if (!CheckOptions(o, error)) return false;
    const int64_t started = platform::SteadyClockNanos();
    PreparedJob job;
    if (!Prepare(o, &job, error)) return false;
    // The context has to exist before an instance is opened, and it stays until this function
    // returns.
    std::unique_ptr<HeadlessGL> gl = HeadlessGL::Create(error);
    if (!gl) return false;

    std::vector<Image> sheet;
    std::vector<Image> inputs;  // kept only for the settings sheet
    if (!RenderClip(o, job, &sheet, &inputs, report, error)) return false;
    if (!job.vary.empty() && !RenderVaryCells(o, job, inputs, &sheet, report, error)) return false;
    const std::string& sheetPath = o.sheetPath;
    if (!sheetPath.empty() && !sheet.empty()) {
        if (!WritePng(sheetPath, ContactSheet(sheet, 4), error)) return false;
        report->written.push_back(sheetPath);
    }
    // The instances are local to the two render functions, so they are gone by the time the plugin
    // is deinitialised.
    job.host.CallU32(ffgl::kDeinitialise, 0);
    report->seconds = static_cast<double>(platform::SteadyClockNanos() - started) * 1e-9;
    return true;
}

}  // namespace hostcore
