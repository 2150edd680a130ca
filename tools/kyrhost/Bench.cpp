// kyrhost bench: time instantiation and frames, with and without debris, and
// the frame against a plain single pass of the same look.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "hostcore/Image.h"
#include "hostcore/PassTimes.h"
#include "hostcore/Presets.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

namespace {

using hostcore::PassTimes;

double Milliseconds(int64_t from) { return static_cast<double>(platform::SteadyClockNanos() - from) * 1e-6; }

// What a bench run measures.
struct BenchOptions {
    bool json = false;
    bool allMaterials = false;
    std::vector<std::pair<int, int>> sizes;  // empty: 640x360 to 3840x2160
    int frames = 30;                         // measured per row
    std::vector<std::string> rows;           // --row NAME=VALUE[,NAME=VALUE...]
};

// One row: an output size and the settings over the plugin's defaults.
struct Row {
    int w = 0, h = 0;
    std::string label;                                // "defaults", "Render_Scale=50%", ...
    std::vector<hostcore::ParameterSetting> settings;
    bool debris = false;     // a debris material on: compared with the same size without it
    bool reducedScale = false;
};

bool HasOption(const hostcore::PluginHost& host, const char* name, const char* label) {
    const int index = host.FindParameter(name);
    if (index < 0) return false;
    const std::vector<std::string> labels = host.Parameter(static_cast<uint32_t>(index)).elementNames;
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The rows: the plugin's defaults at each size and each --row; for a plugin
// with a render scale and debris materials (ours), also a reduced scale and
// debris materials at 1080p and 2160p, each against the frame without.
std::vector<Row> BenchRows(const hostcore::PluginHost& host, const BenchOptions& o, std::string* error) {
    std::vector<std::pair<int, int>> sizes = o.sizes;
    const bool anySize = sizes.empty();
    if (anySize) sizes = {{640, 360}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    std::vector<std::vector<hostcore::ParameterSetting>> extra;
    for (const std::string& text : o.rows) {
        std::vector<hostcore::ParameterSetting> settings;
        size_t from = 0;
        while (from <= text.size()) {
            const size_t comma = std::min(text.find(',', from), text.size());
            const std::string one = text.substr(from, comma - from);
            const size_t eq = one.find('=');
            if (eq == std::string::npos || eq == 0) {
                *error = "--row wants NAME=VALUE[,NAME=VALUE...], got '" + text + "'";
                return {};
            }
            settings.push_back({one.substr(0, eq), one.substr(eq + 1)});
            from = comma + 1;
        }
        extra.push_back(settings);
    }
    const bool scale = HasOption(host, "Render_Scale", "50%");
    const int material = host.FindParameter("Material");
    const bool debris = material >= 0 && host.FindParameter("Debris") >= 0;
    std::vector<std::string> materials;
    if (debris) {
        // The effect's own material; with --materials every preset.
        for (const std::string& m : host.Parameter(static_cast<uint32_t>(material)).elementNames)
            if (m != "None" && (o.allMaterials ? m != "Auto" : m == "Auto")) materials.push_back(m);
    }
    std::vector<Row> rows;
    for (const auto& [w, h] : sizes) {
        Row plain{w, h, "defaults", {}, false, false};
        if (debris) plain.settings = {{"Debris", "0.8"}, {"Material", "None"}};
        rows.push_back(plain);
        if (scale && (!anySize || h == 1080))
            rows.push_back({w, h, "Render_Scale=50%", {{"Render_Scale", "50%"}}, false, true});
        for (const auto& settings : extra) {
            std::string label;
            for (const auto& s : settings) label += (label.empty() ? "" : ",") + s.name + "=" + s.value;
            rows.push_back({w, h, label, settings, false, false});
        }
        if (!anySize || h == 1080 || h == 2160)
            for (const std::string& m : materials)
                rows.push_back({w, h, "Material=" + m, {{"Debris", "0.8"}, {"Material", m}}, true, false});
    }
    return rows;
}

// Times instantiation and frames of any plugin (an effect, a mixer given
// two moving inputs, a source none) at several sizes, row by row. A
// plugin's own pass timer, where it has one (ours: FX_PASS_TIMES, read
// when the library loads), reports where the time of a frame goes: its
// report covers 30 frames of the process, so a row that measures 30
// frames starts on a multiple of 30.
int BenchFrames(const std::string& path, const BenchOptions& o) {
    hostcore::SetPluginSwitches({true, true});
    hostcore::PluginHost host;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    std::string error;
    const std::vector<Row> rows = BenchRows(host, o, &error);
    if (rows.empty()) {
        std::fprintf(stderr, "kyrhost bench: %s\n", error.c_str());
        return 2;
    }
    // Every setting a row makes, resolved up front: a wrong name fails at once.
    std::map<std::string, hostcore::ResolvedSetting> resolved;
    std::vector<hostcore::ResolvedSetting> defaults;
    for (const Row& r : rows)
        for (const hostcore::ParameterSetting& s : r.settings) {
            hostcore::ResolvedSetting value;
            if (!hostcore::ResolveSetting(host, s, &value, &error)) {
                std::fprintf(stderr, "kyrhost bench: %s\n", error.c_str());
                return 2;
            }
            resolved[s.name + "=" + s.value] = value;
        }
    for (const hostcore::ParameterInfo& p : host.Parameters())
        if (p.type != ffgl::kTypeText && p.type != ffgl::kTypeFile)
            defaults.push_back({p.index, p.defaultValue, false, {}, {}});

    hostcore::Instance first;
    int64_t t0 = platform::SteadyClockNanos();
    const bool opened = first.Open(host, 1280, 720, &error);
    const double instantiate = Milliseconds(t0);
    t0 = platform::SteadyClockNanos();
    void* second = host.Instantiate(1280, 720);
    const double instantiateShared = Milliseconds(t0);
    if (!opened || !second) {
        std::fprintf(stderr, "kyrhost: the plugin refused to instantiate\n");
        return 1;
    }
    host.Deinstantiate(second);
    nlohmann::ordered_json report = {{"renderer", gl->Renderer()},
                                     {"instantiate_ms", instantiate},
                                     {"instantiate_shared_ms", instantiateShared},
                                     {"rows", nlohmann::ordered_json::array()}};
    if (!o.json) {
        std::printf("renderer: %s\n", gl->Renderer().c_str());
        std::printf("instantiate: %.1f ms (second instance, programs shared: %.1f ms)\n", instantiate,
                    instantiateShared);
    }

    double base = 0.0;
    std::map<std::pair<int, int>, double> withoutDebris;  // ms a frame by size
    int inputWidth = 0, inputHeight = 0;
    long processed = 0;  // successful frames of the process, as a pass timer counts them
    // The input moves (the demo performer over its first frames), so that
    // debris throws pieces as it would live; a mixer's second input is the
    // same mirrored, a second and a half on.
    std::vector<hostcore::Image> inputs, seconds;
    for (size_t n = 0; n < rows.size(); ++n) {
        const Row& r = rows[n];
        if (!o.json) std::fprintf(stderr, "[%zu/%zu] %dx%d %s\n", n + 1, rows.size(), r.w, r.h, r.label.c_str());
        if (r.w != inputWidth || r.h != inputHeight) {
            inputs.clear();
            seconds.clear();
            for (int i = 0; i < 8; ++i) {
                inputs.push_back(hostcore::DemoPerformer(r.w, r.h, 0.5 + i / 30.0));
                if (first.Inputs() >= 2) seconds.push_back(hostcore::Mirrored(hostcore::DemoPerformer(r.w, r.h, 2.0 + i / 30.0)));
            }
            inputWidth = r.w;
            inputHeight = r.h;
        }
        first.Resize(static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h));
        for (const hostcore::ResolvedSetting& d : defaults) first.Set(d.index, d.value);
        for (const hostcore::ParameterSetting& s : r.settings) {
            const hostcore::ResolvedSetting& v = resolved[s.name + "=" + s.value];
            if (v.isText) first.SetText(v.index, v.text);
            else first.Set(v.index, v.value);
        }
        int clock = 0;
        auto frame = [&]() {
            const size_t k = static_cast<size_t>(clock) % inputs.size();
            if (first.Frame(inputs[k], 0.5 + clock / 30.0, seconds.empty() ? nullptr : &seconds[k]) == ffgl::kSuccess)
                ++processed;
            ++clock;
            glFinish();
        };
        hostcore::PassTimeReader reader;
        reader.Start(&first.Host());
        t0 = platform::SteadyClockNanos();
        frame();
        const double firstFrame = Milliseconds(t0);
        for (int i = 0; i < 3 || (o.frames == 30 && processed % 30 != 0); ++i) frame();
        reader.Collect();
        t0 = platform::SteadyClockNanos();
        for (int i = 0; i < o.frames; ++i) frame();
        const double perFrame = Milliseconds(t0) / o.frames;
        const PassTimes slots = reader.Collect();
        reader.Stop();
        if (base == 0.0) base = perFrame;
        const auto key = std::make_pair(r.w, r.h);
        if (r.label == "defaults") withoutDebris[key] = perFrame;
        const auto off = withoutDebris.find(key);
        const double debrisRatio = r.debris && off != withoutDebris.end() ? perFrame / off->second : 0.0;
        // A pass a row does not run (a copy at full scale, debris when off)
        // shows only the timer's own cost: left out.
        const auto shown = [&](const std::string& name) {
            return !((name == "blit" && !r.reducedScale) || (name == "debris" && !r.debris));
        };
        if (o.json) {
            nlohmann::ordered_json row = {{"width", r.w},
                                          {"height", r.h},
                                          {"row", r.label},
                                          {"first_frame_ms", firstFrame},
                                          {"frame_ms", perFrame},
                                          {"ratio", perFrame / base}};
            if (debrisRatio > 0.0) row["debris_ratio"] = debrisRatio;
            for (const PassTimes::Pass& p : slots.passes)
                if (shown(p.name)) row["passes_ms"][p.name] = p.ms;
            report["rows"].push_back(row);
        } else {
            std::printf("%4dx%-4d %-22s first frame %7.1f ms, then %7.1f ms a frame (x%.2f of the first row", r.w,
                        r.h, r.label.c_str(), firstFrame, perFrame, perFrame / base);
            if (debrisRatio > 0.0) std::printf("; x%.2f of the frame without debris", debrisRatio);
            std::printf(")\n");
            if (slots.present) {
                std::printf("          passes ms:");
                for (const PassTimes::Pass& p : slots.passes)
                    if (shown(p.name)) std::printf(" %s %.1f", p.name.c_str(), p.ms);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }
    if (o.json) std::printf("%s\n", report.dump(2).c_str());
    first.Close();
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

std::string DefaultReference() {
    const std::filesystem::path exe = platform::ExecutablePath();
    return (exe.parent_path().parent_path() / "tests" / (std::string("reference_look") + platform::kPluginFileSuffix)).string();
}

// The plugin's frame against a plain single pass of the same look (the
// reference plugin), in one run: at each size the two take turns in
// blocks of ten frames, 30 frames each, so that a machine's drift hits
// both alike. The plugin's pass timer splits its frames.
int BenchReference(const std::string& path, const std::string& referencePath) {
    constexpr int kSettleFrames = 40;
    hostcore::SetPluginSwitches({true, true});
    hostcore::PluginHost host, reference;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    std::string error;
    if (!reference.Load(referencePath, &error)) {
        std::fprintf(stderr, "kyrhost: reference: %s\n", error.c_str());
        return 1;
    }
    hostcore::Instance plugin, plain;
    if (!plugin.Open(host, 640, 360, &error) || !plain.Open(reference, 640, 360, &error)) {
        std::fprintf(stderr, "kyrhost: a plugin refused to instantiate\n");
        return 1;
    }
    const bool plainPass = referencePath == DefaultReference();
    const char* them = plainPass ? "plain ms" : "ref ms";
    std::printf("renderer: %s\nthis: %s\nreference: %s%s\n", gl->Renderer().c_str(), path.c_str(),
                referencePath.c_str(), plainPass ? " (the same look in one plain pass)" : "");
    std::printf("ms a frame: 'this' for the plugin, '%s' for the reference; ratio this/%s; main/%s the plugin's "
                "main pass against the reference's whole frame\n",
                them, plainPass ? "plain" : "ref", plainPass ? "plain" : "ref");
    std::printf("%-9s %10s %10s %7s %11s   passes ms\n", "size", "this ms", them, "ratio",
                plainPass ? "main/plain" : "main/ref");
    long processed = 0;
    const int sizes[][2] = {{640, 360}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const auto& size : sizes) {
        const uint32_t w = static_cast<uint32_t>(size[0]), h = static_cast<uint32_t>(size[1]);
        std::vector<std::vector<uint8_t>> inputs;
        for (int i = 0; i < 8; ++i)
            inputs.push_back(hostcore::ToBottomUp(hostcore::DemoPerformer(size[0], size[1], 0.5 + i / 30.0)));
        plugin.Resize(w, h);
        plain.Resize(w, h);
        // Each side keeps its own clock: both see the same frames in the
        // same order, which matters when the reference is another build of
        // the plugin itself.
        int pluginClock = 0, plainClock = 0;
        auto frame = [&](hostcore::Instance& which) {
            int& clock = &which == &plugin ? pluginClock : plainClock;
            const std::vector<uint8_t>& picture = inputs[static_cast<size_t>(clock) % inputs.size()];
            const bool ok = which.Frame(picture.data(), size[0], size[1], 0.5 + clock / 30.0) == ffgl::kSuccess;
            ++clock;
            glFinish();
            return ok;
        };
        hostcore::PassTimeReader reader;
        reader.Start(&plugin.Host());
        // A new instance's first frames may build and warm up what later
        // frames need: the steady frame comes after them.
        const int settle = &size == &sizes[0] ? kSettleFrames : 3;
        for (int i = 0; i < settle || processed % 30 != 0; ++i) processed += frame(plugin);
        for (int i = 0; i < settle; ++i) frame(plain);
        reader.Collect();
        double pluginMs = 0.0, plainMs = 0.0;
        for (int block = 0; block < 3; ++block) {
            int64_t t0 = platform::SteadyClockNanos();
            for (int i = 0; i < 10; ++i) processed += frame(plugin);
            pluginMs += Milliseconds(t0);
            t0 = platform::SteadyClockNanos();
            for (int i = 0; i < 10; ++i) frame(plain);
            plainMs += Milliseconds(t0);
        }
        const PassTimes slots = reader.Collect();
        reader.Stop();
        pluginMs /= 30.0;
        plainMs /= 30.0;
        std::printf("%4ux%-4u %10.1f %10.1f %7.2f %11.2f  ", w, h, pluginMs, plainMs, pluginMs / plainMs,
                    slots.present ? slots.Ms("main") / plainMs : 0.0);
        for (const PassTimes::Pass& p : slots.passes) std::printf(" %s %.1f", p.name.c_str(), p.ms);
        std::printf("\n");
        std::fflush(stdout);
    }
    plugin.Close();
    plain.Close();
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

// A live change a VJ makes between two frames: parameters by name, each a
// number or an option's label.
struct Change {
    std::string label;
    std::vector<std::pair<std::string, std::string>> settings;
};

// The changes of a show, in the order a VJ may make them: debris on with
// the first material, every other material the first time, the studio 3D
// step, the motion reveal, a reduced render scale, the
// person matte.
// Those the plugin has no parameter for are left out.
std::vector<Change> ShowChanges(const hostcore::PluginHost& host) {
    std::vector<Change> changes;
    const int material = host.FindParameter("Material");
    if (host.FindParameter("Debris") >= 0 && material >= 0) {
        bool first = true;
        for (const std::string& m : host.Parameter(static_cast<uint32_t>(material)).elementNames) {
            if (m == "None" || m == "Auto") continue;
            if (first) changes.push_back({"Debris 0.8, \"" + m + "\" (debris first on)", {{"Material", m}, {"Debris", "0.8"}}});
            else changes.push_back({"Material \"" + m + "\"", {{"Material", m}}});
            first = false;
        }
    }
    if (host.FindParameter("Studio_3D") >= 0)
        changes.push_back({"Studio 3D 0.8, Volume 3D 0.6", {{"Studio_3D", "0.8"}, {"Volume_3D", "0.6"}}});
    if (host.FindParameter("Motion_Mode") >= 0) changes.push_back({"Motion_Mode \"Motion\"", {{"Motion_Mode", "Motion"}}});
    if (host.FindParameter("Render_Scale") >= 0) changes.push_back({"Render Scale 50%", {{"Render_Scale", "50%"}}});
    const int mask = host.FindParameter("Mask_Source");
    if (mask >= 0) {
        const std::vector<std::string>& labels = host.Parameter(static_cast<uint32_t>(mask)).elementNames;
        if (std::find(labels.begin(), labels.end(), "Person Matte") != labels.end())
            changes.push_back({"Mask_Source \"Person Matte\"", {{"Mask_Source", "Person Matte"}}});
    }
    return changes;
}

// Each live change of a show made between two frames of a steady clip,
// after kSettleFrames frames of a new instance: the frames before, the
// first two after and the steady frame of the new settings. Made twice,
// in the show's order and then in the reverse one, each time on a new GL
// context (programs are shared within a context). The driver's own shader
// cache is left as the user has it.
namespace {

// A figure over the repeats: its median and its spread (least, most).
struct Spread {
    std::vector<double> samples;
    void Add(double v) { samples.push_back(v); }
    double Median() const {
        std::vector<double> s = samples;
        std::sort(s.begin(), s.end());
        if (s.empty()) return 0.0;
        return s.size() % 2 ? s[s.size() / 2] : 0.5 * (s[s.size() / 2 - 1] + s[s.size() / 2]);
    }
    double Least() const { return samples.empty() ? 0.0 : *std::min_element(samples.begin(), samples.end()); }
    double Most() const { return samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()); }
};

// One change's figures over the repeats, in one order.
struct ChangeFigures {
    std::string label;
    Spread before, first, second, steady, ratio;
    size_t linked1 = 0, linked2 = 0;  // the programs linked in its first two frames, in the first repeat
};

}  // namespace

int BenchChanges(const std::string& path, int width, int height, int repeats) {
    constexpr int kSettleFrames = 30;
    constexpr int kSteadyFrames = 10;  // measured after as many more
    hostcore::SetPluginSwitches({true, false});
    hostcore::PluginHost host;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    const std::vector<Change> changes = ShowChanges(host);
    if (changes.empty()) {
        std::fprintf(stderr, "kyrhost bench: the plugin has none of the parameters the changes set\n");
        return 1;
    }
    std::vector<std::vector<uint8_t>> inputs;
    for (int i = 0; i < 8; ++i) inputs.push_back(hostcore::ToBottomUp(hostcore::DemoPerformer(width, height, 0.5 + i / 30.0)));
    std::printf("renderer: %s\n", gl->Renderer().c_str());
    // Per order, per change: its figures over the repeats.
    std::vector<ChangeFigures> figures[2];
    for (int repeat = 0; repeat < repeats; ++repeat)
    for (const bool reverse : {false, true}) {
        if (reverse || repeat > 0) {
            std::string error;
            gl.reset();
            gl = hostcore::HeadlessGL::Create(&error);
            if (!gl) {
                std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
                return 1;
            }
        }
        hostcore::Instance instance;
        std::string error;
        int64_t t0 = platform::SteadyClockNanos();
        if (!instance.Open(host, static_cast<uint32_t>(width), static_cast<uint32_t>(height), &error)) {
            std::fprintf(stderr, "kyrhost: the plugin refused to instantiate: %s\n", error.c_str());
            return 1;
        }
        const double instantiate = Milliseconds(t0);
        int clock = 0;
        auto frame = [&]() {
            const int64_t start = platform::SteadyClockNanos();
            instance.Frame(inputs[static_cast<size_t>(clock) % inputs.size()].data(), width, height, 0.5 + clock / 30.0);
            ++clock;
            glFinish();
            return Milliseconds(start);
        };
        const double firstFrame = frame();
        const size_t atFirst = hostcore::LivePrograms().size();
        for (int i = 1; i < kSettleFrames; ++i) frame();
        const size_t settled = hostcore::LivePrograms().size();
        std::printf("%s, at %dx%d, run %d of %d: instantiation %.1f ms, first frame %.1f ms (%zu programs), then %d "
                    "frames (%zu programs more)\n",
                    reverse ? "the changes in the reverse order" : "the changes in the show's order", width, height,
                    repeat + 1, repeats, instantiate, firstFrame, atFirst, kSettleFrames - 1,
                    settled - std::min(settled, atFirst));
        std::fflush(stdout);
        std::vector<Change> order = changes;
        if (reverse) std::reverse(order.begin(), order.end());
        std::vector<ChangeFigures>& rows = figures[reverse ? 1 : 0];
        if (rows.empty())
            for (const Change& c : order) rows.push_back({c.label, {}, {}, {}, {}, {}, 0, 0});
        for (size_t k = 0; k < order.size(); ++k) {
            const Change& c = order[k];
            double before = 0.0;
            for (int i = 0; i < 5; ++i) before += frame() / 5.0;
            for (const auto& [name, text] : c.settings) {
                hostcore::ResolvedSetting setting;
                if (hostcore::ResolveSetting(host, {name, text}, &setting, &error)) instance.Set(setting.index, setting.value);
            }
            // What the plugin linked in the change's frames: its programs are
            // the only ones in this context.
            const size_t linked0 = hostcore::LivePrograms().size();
            const double first = frame();
            const size_t linked1 = hostcore::LivePrograms().size();
            const double second = frame();
            const size_t linked2 = hostcore::LivePrograms().size();
            for (int i = 0; i < kSteadyFrames; ++i) frame();
            double steady = 0.0;
            for (int i = 0; i < kSteadyFrames; ++i) steady += frame() / kSteadyFrames;
            ChangeFigures& row = rows[k];
            row.before.Add(before);
            row.first.Add(first);
            row.second.Add(second);
            row.steady.Add(steady);
            row.ratio.Add(first / steady);
            if (repeat == 0) {
                row.linked1 = linked1 - std::min(linked1, linked0);
                row.linked2 = linked2 - std::min(linked2, linked1);
            }
        }
        instance.Close();
    }
    // The medians over the repeats, and the spread of the ratio.
    double worst = 0.0;
    std::string worstChange, worstSpread;
    char spread[64];
    for (const bool reverse : {false, true}) {
        std::printf("\n%s, at %dx%d, ms: medians of %d run%s (the ratio's least and most beside it)\n",
                    reverse ? "the changes in the reverse order" : "the changes in the show's order", width, height,
                    repeats, repeats == 1 ? "" : "s");
        std::printf("%-40s %9s %9s %9s %9s %10s %13s  %s\n", "change", "before", "1st after", "2nd after", "steady",
                    "1st/steady", "least..most", "programs linked in the 1st, 2nd frame");
        for (const ChangeFigures& row : figures[reverse ? 1 : 0]) {
            std::snprintf(spread, sizeof spread, "%.2f..%.2f", row.ratio.Least(), row.ratio.Most());
            std::printf("%-40s %9.1f %9.1f %9.1f %9.1f %10.2f %13s  %zu, %zu\n", row.label.c_str(), row.before.Median(),
                        row.first.Median(), row.second.Median(), row.steady.Median(), row.ratio.Median(), spread,
                        row.linked1, row.linked2);
            if (row.ratio.Median() > worst) {
                worst = row.ratio.Median();
                worstChange = row.label + (reverse ? " (reverse order)" : "");
                worstSpread = spread;
            }
        }
    }
    std::printf("\nthe dearest first frame after a change: %.2fx the steady frame of its new settings, the median of "
                "%d run%s (%s over them; %s)\n",
                worst, repeats, repeats == 1 ? "" : "s", worstSpread.c_str(), worstChange.c_str());
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

}  // namespace

int Bench(int argc, char** argv) {
    BenchOptions o;
    bool changes = false;
    int width = 1280, height = 720;
    std::string plugin = DefaultPlugin(), referencePath = DefaultReference();
    CLI::App app{Summary("bench"), "kyrhost bench"};
    app.add_option("plugin", plugin, "the plugin library (default: KyrStrataflux of this build)")
        ->transform(hostcore::PluginPathAsTyped());
    app.add_flag("--json", o.json, "the figures as JSON");
    app.add_flag("--materials", o.allMaterials, "every debris material at 1920x1080 and 3840x2160 (a plugin with debris)");
    app.add_option("--row", o.rows, "one more row at each size: NAME=VALUE[,NAME=VALUE...] over the defaults")
        ->type_name("SETTINGS");
    app.add_option("--frames", o.frames, "frames measured a row (default 30)")->check(CLI::Range(1, 100000));
    app.add_flag("--changes", changes,
                 "the live changes of a show (debris on, each material, the studio 3D step, the motion reveal, a "
                 "reduced render scale), each one's first frames against the steady frame of its new settings");
    CLI::Option* size = hostcore::AddSizeOption(app, &width, &height,
                                                "the one output size (default: 640x360 to 3840x2160; with --changes 1280x720)");
    int repeats = 3;
    app.add_option("--repeat", repeats, "with --changes: the whole measurement N times, each figure their median and "
                                        "the ratio's spread (default 3)")
        ->check(CLI::Range(1, 100));
    CLI::Option* reference =
        app.add_option("--reference", referencePath,
                       "the frame against a plain single pass of the same look (default: tests/reference_look of "
                       "this build), or against another build of the plugin")
            ->expected(0, 1);
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    if (changes) return BenchChanges(plugin, width, height, repeats);
    // --reference alone: the plain pass of this build.
    if (reference->count() > 0) {
        if (size->count() > 0) {
            std::fprintf(stderr, "kyrhost bench: --reference measures its own sizes; --size goes without it\n");
            return 2;
        }
        const std::string against = referencePath.empty() ? DefaultReference() : referencePath;
        if (!std::filesystem::exists(against)) {
            if (against == DefaultReference())
                std::fprintf(stderr,
                             "kyrhost bench: the plain pass %s is not built; build it with\n"
                             "  cmake --build build --target reference_look\n"
                             "(or give --reference ANOTHER.so)\n",
                             against.c_str());
            else
                std::fprintf(stderr, "kyrhost bench: no such reference: %s\n", against.c_str());
            return 2;
        }
        return BenchReference(plugin, against);
    }
    if (size->count() > 0) o.sizes = {{width, height}};
    return BenchFrames(plugin, o);
}

}  // namespace kyrhost
