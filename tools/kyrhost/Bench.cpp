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
        for (int i = 0; i < 3 || processed % 30 != 0; ++i) processed += frame(plugin);
        for (int i = 0; i < 3; ++i) frame(plain);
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

}  // namespace

int Bench(int argc, char** argv) {
    bool json = false, allMaterials = false;
    std::string plugin = DefaultPlugin(), referencePath = DefaultReference();
    CLI::App app{"Times instantiation and frames, with and without debris, and where a frame's GPU time goes.",
                 "kyrhost bench"};
    app.add_option("plugin", plugin, "the plugin library (default: KyrStrataflux of this build)");
    app.add_flag("--json", json, "the figures as JSON");
    app.add_flag("--materials", allMaterials, "every debris material at 1920x1080 and 3840x2160");
    CLI::Option* reference =
        app.add_option("--reference", referencePath,
                       "the frame against a plain single pass of the same look (default: tests/reference_look of "
                       "this build), or against another build of the plugin")
            ->expected(0, 1);
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    // --reference alone: the plain pass of this build.
    if (reference->count() > 0) return BenchReference(plugin, referencePath.empty() ? DefaultReference() : referencePath);
    return BenchFrames(plugin, json, allMaterials);
}

}  // namespace kyrhost
