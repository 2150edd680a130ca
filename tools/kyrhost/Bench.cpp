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
#include "hostcore/HostedInstance.h"
#include "hostcore/Image.h"
#include "hostcore/PassTimes.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace kyrhost {

namespace {

using hostcore::PassTimes;

double Milliseconds(int64_t from) { return static_cast<double>(platform::SteadyClockNanos() - from) * 1e-6; }

// Times instantiation and frames at several sizes, with and without debris.
// The plugin's own pass timer (FX_PASS_TIMES, read when the library loads)
// reports where the time of a frame goes: its report covers 30 frames of
// the process, so a row that measures 30 frames starts on a multiple of 30.
int BenchFrames(const std::string& path, bool json, bool allMaterials) {
    hostcore::SetPluginSwitches({true, true});
    hostcore::PluginHost host;
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, true, &host, &gl)) return 1;
    hostcore::HostedInstance first;
    std::string error;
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
    if (!json) {
        std::printf("renderer: %s\n", gl->Renderer().c_str());
        std::printf("instantiate: %.1f ms (second instance, programs shared: %.1f ms)\n", instantiate,
                    instantiateShared);
    }

    // Rows: output size, render scale, debris material ("None": off) and
    // the frames measured. The input moves (the demo performer over its
    // first frames), so that debris throws pieces as it would live. Each
    // debris row is followed by its cost against the same size without
    // debris; with `allMaterials` every material has its rows at 1080p and
    // 2160p.
    struct Row {
        int w, h;
        const char* scale;
        std::string material;
        int frames;
    };
    std::vector<Row> rows = {{640, 360, "Auto", "None", 30}, {1280, 720, "Auto", "None", 30},
                             {1920, 1080, "Auto", "None", 30}, {1920, 1080, "50%", "None", 30}};
    const std::vector<std::string> debrisRows =
        allMaterials ? host.Parameter(static_cast<uint32_t>(std::max(host.FindParameter("Material"), 0))).elementNames
                     : std::vector<std::string>{"Light", "Sand Dust"};
    for (const int h : {1080, 2160}) {
        if (h == 2160) rows.push_back({3840, 2160, "Auto", "None", 30});
        for (const std::string& m : debrisRows)
            if (m != "None" && m != "Auto") rows.push_back({h * 16 / 9, h, "Auto", m, 30});
    }
    auto option = [&](const char* param, const char* label) {
        const int index = host.FindParameter(param);
        if (index < 0) return -1.0f;
        const std::vector<std::string> labels = host.Parameter(static_cast<uint32_t>(index)).elementNames;
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == label) return static_cast<float>(i);
        return -1.0f;
    };
    auto set = [&](const char* param, float value) {
        const int index = host.FindParameter(param);
        if (index >= 0 && value >= 0.0f) first.Set(static_cast<uint32_t>(index), value);
    };
    set("Debris", 0.8f);
    double base = 0.0;
    std::map<std::tuple<int, int, std::string>, double> withoutDebris;  // ms a frame by size and scale
    int inputWidth = 0;
    long processed = 0;  // successful frames of the process, as the pass timer counts them
    std::vector<std::vector<uint8_t>> inputs;
    for (const Row& r : rows) {
        if (r.w != inputWidth) {
            inputs.clear();
            for (int i = 0; i < 8; ++i)
                inputs.push_back(hostcore::ToBottomUp(hostcore::DemoPerformer(r.w, r.h, 0.5 + i / 30.0)));
            inputWidth = r.w;
        }
        first.Resize(static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h));
        set("Render_Scale", option("Render_Scale", r.scale));
        set("Material", option("Material", r.material.c_str()));
        int clock = 0;
        auto frame = [&]() {
            const std::vector<uint8_t>& picture = inputs[static_cast<size_t>(clock) % inputs.size()];
            if (first.Frame(picture.data(), r.w, r.h, 0.5 + clock / 30.0) == ffgl::kSuccess) ++processed;
            ++clock;
            glFinish();
        };
        hostcore::PassTimeReader reader;
        reader.Start();
        t0 = platform::SteadyClockNanos();
        frame();
        const double firstFrame = Milliseconds(t0);
        for (int i = 0; i < 3 || (r.frames == 30 && processed % 30 != 0); ++i) frame();
        reader.Collect();
        t0 = platform::SteadyClockNanos();
        for (int i = 0; i < r.frames; ++i) frame();
        const double perFrame = Milliseconds(t0) / r.frames;
        const PassTimes slots = reader.Collect();
        reader.Stop();
        if (base == 0.0) base = perFrame;
        // The same output and scale without debris, measured in an earlier row.
        const bool debrisRow = r.material != "None";
        const auto key = std::make_tuple(r.w, r.h, std::string(r.scale));
        if (!debrisRow) withoutDebris[key] = perFrame;
        const auto off = withoutDebris.find(key);
        const double debrisRatio = debrisRow && off != withoutDebris.end() ? perFrame / off->second : 0.0;
        if (json) {
            nlohmann::ordered_json row = {{"width", r.w},          {"height", r.h},
                                          {"scale", r.scale},      {"material", r.material},
                                          {"first_frame_ms", firstFrame}, {"frame_ms", perFrame},
                                          {"ratio", perFrame / base}};
            if (debrisRatio > 0.0) row["debris_ratio"] = debrisRatio;
            if (slots.present)
                for (int k = 0; k < 8; ++k) row["passes_ms"][hostcore::kPassSlotNames[k]] = slots.ms[k];
            report["rows"].push_back(row);
        } else {
            std::printf("%4dx%-4d %-4s %-10s first frame %7.1f ms, then %7.1f ms a frame (x%.2f of the first row",
                        r.w, r.h, r.scale, r.material.c_str(), firstFrame, perFrame, perFrame / base);
            if (debrisRatio > 0.0) std::printf("; x%.2f of the frame without debris", debrisRatio);
            std::printf(")\n");
            if (slots.present) {
                std::printf("          passes ms:");
                for (int k = 0; k < 8; ++k) std::printf(" %s %.1f", hostcore::kPassSlotNames[k], slots.ms[k]);
                std::printf("\n");
            }
        }
        std::fflush(stdout);
    }
    if (json) std::printf("%s\n", report.dump(2).c_str());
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
    hostcore::HostedInstance plugin, plain;
    if (!plugin.Open(host, 640, 360, &error) || !plain.Open(reference, 640, 360, &error)) {
        std::fprintf(stderr, "kyrhost: a plugin refused to instantiate\n");
        return 1;
    }
    std::printf("renderer: %s\nreference: %s\n", gl->Renderer().c_str(), referencePath.c_str());
    std::printf("%-9s %10s %10s %7s %11s   passes ms\n", "size", "plugin ms", "plain ms", "ratio", "main/plain");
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
        auto frame = [&](hostcore::HostedInstance& which) {
            int& clock = &which == &plugin ? pluginClock : plainClock;
            const std::vector<uint8_t>& picture = inputs[static_cast<size_t>(clock) % inputs.size()];
            const bool ok = which.Frame(picture.data(), size[0], size[1], 0.5 + clock / 30.0) == ffgl::kSuccess;
            ++clock;
            glFinish();
            return ok;
        };
        hostcore::PassTimeReader reader;
        reader.Start();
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
                    slots.present ? slots.ms[5] / plainMs : 0.0);
        for (int k = 0; slots.present && k < 8; ++k) std::printf(" %s %.1f", hostcore::kPassSlotNames[k], slots.ms[k]);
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

// The changes of a show, in the order a VJ may make them: debris on, a
// material that builds the cloud layers, every other material the first
// time, the studio 3D step, the motion reveal, a reduced render scale.
// Those the plugin has no parameter for are left out.
std::vector<Change> ShowChanges(const hostcore::PluginHost& host) {
    std::vector<Change> changes;
    const int material = host.FindParameter("Material");
    if (host.FindParameter("Debris") >= 0 && material >= 0) {
        changes.push_back({"Debris 0.8, \"Fragment\" (debris first on)", {{"Material", "Fragment"}, {"Debris", "0.8"}}});
        changes.push_back({"Material \"Gas Fire\"", {{"Material", "Gas Fire"}}});
        for (const std::string& m : host.Parameter(static_cast<uint32_t>(material)).elementNames)
            if (m != "None" && m != "Auto" && m != "Fragment" && m != "Gas Fire")
                changes.push_back({"Material \"" + m + "\"", {{"Material", m}}});
    }
    if (host.FindParameter("Studio_3D") >= 0)
        changes.push_back({"Studio 3D 0.8, Volume 3D 0.6", {{"Studio_3D", "0.8"}, {"Volume_3D", "0.6"}}});
    if (host.FindParameter("Motion_Mode") >= 0) changes.push_back({"Motion_Mode \"Motion\"", {{"Motion_Mode", "Motion"}}});
    if (host.FindParameter("Render_Scale") >= 0) changes.push_back({"Render Scale 50%", {{"Render_Scale", "50%"}}});
    return changes;
}

// A setting's value as the plugin takes it: an option's index, else the number.
bool SettingValue(const hostcore::PluginHost& host, const std::string& name, const std::string& text, float* value) {
    const int index = host.FindParameter(name);
    if (index < 0) return false;
    const std::vector<std::string>& labels = host.Parameter(static_cast<uint32_t>(index)).elementNames;
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == text) {
            *value = static_cast<float>(i);
            return true;
        }
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    return end && *end == '\0' && end != text.c_str();
}

// Each live change of a show made between two frames of a steady clip,
// after kSettleFrames frames of a new instance: the frames before, the
// first two after and the steady frame of the new settings. Made twice,
// in the show's order and then in the reverse one, each time on a new GL
// context (programs are shared within a context). The driver's own shader
// cache is left as the user has it.
int BenchChanges(const std::string& path, int width, int height) {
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
    double worst = 0.0;
    std::string worstChange;
    for (const bool reverse : {false, true}) {
        if (reverse) {
            std::string error;
            gl.reset();
            gl = hostcore::HeadlessGL::Create(&error);
            if (!gl) {
                std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
                return 1;
            }
        }
        hostcore::HostedInstance instance;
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
        std::printf("\n%s, at %dx%d: instantiation %.1f ms, first frame %.1f ms (%zu programs), then %d frames "
                    "(%zu programs more)\n",
                    reverse ? "the changes in the reverse order" : "the changes in the show's order", width, height,
                    instantiate, firstFrame, atFirst, kSettleFrames - 1, settled - std::min(settled, atFirst));
        std::printf("%-40s %9s %9s %9s %9s %7s  %s\n", "change", "before", "1st after", "2nd after", "steady",
                    "1st/steady", "programs linked in the 1st, 2nd frame");
        std::vector<Change> order = changes;
        if (reverse) std::reverse(order.begin(), order.end());
        for (const Change& c : order) {
            double before = 0.0;
            for (int i = 0; i < 5; ++i) before += frame() / 5.0;
            for (const auto& [name, text] : c.settings) {
                float value = 0.0f;
                if (SettingValue(host, name, text, &value)) instance.Set(static_cast<uint32_t>(host.FindParameter(name)), value);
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
            const double ratio = first / steady;
            if (ratio > worst) {
                worst = ratio;
                worstChange = c.label + (reverse ? " (reverse order)" : "");
            }
            std::printf("%-40s %9.1f %9.1f %9.1f %9.1f %7.2f  %zu, %zu\n", c.label.c_str(), before, first, second, steady,
                        ratio, linked1 - std::min(linked1, linked0), linked2 - std::min(linked2, linked1));
            std::fflush(stdout);
        }
        instance.Close();
    }
    std::printf("\nthe dearest first frame after a change: %.2fx the steady frame of its new settings (%s)\n", worst,
                worstChange.c_str());
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

}  // namespace

int Bench(int argc, char** argv) {
    bool json = false, allMaterials = false, changes = false;
    int width = 1280, height = 720;
    std::string plugin = DefaultPlugin(), referencePath = DefaultReference();
    CLI::App app{Summary("bench"), "kyrhost bench"};
    app.add_option("plugin", plugin, "the plugin library (default: KyrStrataflux of this build)");
    app.add_flag("--json", json, "the figures as JSON");
    app.add_flag("--materials", allMaterials, "every debris material at 1920x1080 and 3840x2160");
    app.add_flag("--changes", changes,
                 "the live changes of a show (debris on, each material, the studio 3D step, the motion reveal, a "
                 "reduced render scale), each one's first frames against the steady frame of its new settings");
    CLI::Option* size = hostcore::AddSizeOption(app, &width, &height, "with --changes: the output size (default 1280x720)");
    CLI::Option* reference =
        app.add_option("--reference", referencePath,
                       "the frame against a plain single pass of the same look (default: tests/reference_look of "
                       "this build), or against another build of the plugin")
            ->expected(0, 1);
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    if (changes) return BenchChanges(plugin, width, height);
    if (size->count() > 0) {
        std::fprintf(stderr, "kyrhost bench: --size goes with --changes\n");
        return 2;
    }
    // --reference alone: the plain pass of this build.
    if (reference->count() > 0) return BenchReference(plugin, referencePath.empty() ? DefaultReference() : referencePath);
    return BenchFrames(plugin, json, allMaterials);
}

}  // namespace kyrhost
