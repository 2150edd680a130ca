/*
 * Measures what frames of a plugin cost by rendering them in this process while an interposed GL
 * library counts the draws. CostCommand parses the options, looks for the interposer and, when it
 * is absent, runs the same command again with it preloaded. The render hooks switch the counting
 * on and off around plugin calls and frames, and fold the counts into passes keyed by program and
 * target size. After the run the passes are tied to compile units by index, the units go to the
 * compilers for each GPU family, and the results feed the printed report, the JSON and the
 * baseline check.
 */
#include "CostVerb.h"

#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Arithmetic.h"
#include "CostApi.h"
#include "CostReport.h"
#include "hostcore/CommandLine.h"
#include "hostcore/PassTimes.h"
#include "hostcore/PluginHost.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"


namespace cost {

namespace {

using nlohmann::json;

// What the command line asks for. CostCommand fills in the defaults of the render part before
// Parse runs, and Parse then settles the values that depend on other options.
struct Options {
    std::string summary;  // the head of --help
    hostcore::RenderOptions render;
    // Below 0 means not given: Parse then puts frames - 1 here, so 3 frames give 2 and the last
    // frame alone is measured.
    int warmup = -1;
    std::string jsonPath, baselinePath;
    bool gpu = false, systemClock = false;
    double tolerance = 1.0;
    std::string families = kDefaultFamilies;
    // Tells a typed --families from the default text, which the value alone could not do when
    // somebody types the default.
    bool familiesGiven = false;
    bool full = false;  // every pass and the whole arithmetic, not the short summary
};

// The passes the short report lists.
constexpr size_t kShortPasses = 5;


// The programs the plugin linked, and those whose build it waited for, at
// instantiation (frame 0) or in a frame (numbered from 1).
struct Builds {
    int frame = 0;
    std::vector<std::string> linked, waited;
};

// Appends the names in the order the events came, to `linked` for a link and to `waited` for the
// other kind. Names are not merged, so a program linked twice is counted twice.
void Add(Builds* b, const std::vector<ProgramEvent>& events) {
    for (const ProgramEvent& e : events) (e.kind == ProgramEvent::Kind::Linked ? b->linked : b->waited).push_back(e.name);
}

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// Sums up the builds for the --full report. `frames` holds a record just for the frames in which
// an event came, in rising order.
void PrintBuilds(const Builds& instantiation, const std::vector<Builds>& frames) {
    std::printf("programs built at instantiation: %zu linked, %zu waited for\n", instantiation.linked.size(),
                instantiation.waited.size());
    size_t linked = 0, waited = 0;
    for (const Builds& b : frames) linked += b.linked.size(), waited += b.waited.size();
    std::printf("programs built in the frames: %zu linked in %zu frame%s, %zu waited for%s\n", linked, frames.size(),
                frames.size() == 1 ? "" : "s", waited, waited ? ":" : "");
    // Prints lines exactly when `waited` is above 0, which is also when the line above ended in a
    // colon.
    for (const Builds& b : frames)
        if (!b.waited.empty()) std::printf("  frame %d waited for %s\n", b.frame, Names(b.waited).c_str());
    if (!frames.empty()) std::printf("  the last link in frame %d\n", frames.back().frame);
}

// Leaves out the frame number: the caller adds it for the builds of a frame, and those at
// instantiation have none to show.
json BuildsJson(const Builds& b) { return {{"linked", b.linked}, {"waited", b.waited}}; }


// -1 when parsed, else the exit status (0 after --help).
int Parse(int argc, char** argv, Options* o) {
    // Works in two steps: the library fills in the options, then the defaults that hang on other
    // options are worked out and checked. The second step has to follow the first, since --full
    // and --frames may stand anywhere on the line.
    CLI::App app{o->summary, "kyrhost cost"};
    app.add_option("plugin", o->render.pluginPath, "the plugin library (default: KyrStrataflux of this build)")
        ->transform(hostcore::PluginPathAsTyped());
    hostcore::AddSizeOption(app, &o->render.width, &o->render.height, "output size (default 1920x1080)");
    hostcore::AddInputMarginOption(app, &o->render);
    app.add_option("--frames", o->render.frames, "frames to render (default 3)")->check(CLI::Range(1, 100000));
    app.add_option("--warmup", o->warmup, "frames before the measured ones (default N-1: the last frame alone; with fewer, the mean over the rest)")
        ->check(CLI::Range(0, 100000));
    app.add_option("--input", o->render.input, "demo (default), a PNG, a PNG sequence or a video");
    hostcore::AddFrameRateOption(app, &o->render.fps, "frame rate of the host time (default 30)");
    hostcore::AddSettingOptions(app, &o->render.settings);
    app.add_flag("--system-clock", o->systemClock, "let the plugin's shader clock run on the system clock");
    app.add_option("--json", o->jsonPath, "the figures as JSON ('-': standard output)");
    app.add_flag("--gpu", o->gpu, "a model of the frame's milliseconds on the reference GPUs");
    CLI::Option* families =
        app.add_option("--families", o->families,
                       std::string("GPU families whose compiler counts the arithmetic (AMD's, through RADV), or none "
                                   "(default: navi23 in the short report, ") +
                           kDefaultFamilies + " with --full)");
    app.add_flag("--full", o->full, "every pass, every program's statistics and every family's column");
    app.add_option("--baseline", o->baselinePath, "fail when a pass costs more than in FILE");
    app.add_option("--tolerance", o->tolerance, "how much more a figure may be than its baseline, % (default 1)")
        ->check(CLI::Range(0.0, 1000.0));
    // A status of 0 or more ends the command, so the code below sees just command lines that
    // parsed.
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    o->familiesGiven = families->count() > 0;
    // The single short family stands in when neither --families nor --full was given; with --full
    // the default set from Options stays.
    if (!o->familiesGiven && !o->full) o->families = kShortFamily;
    // Checked here so that a mistyped family fails with status 2 before a frame is rendered.
    for (const std::string& f : ParseFamilies(o->families))
        if (!IsKnownFamily(f)) {
            std::fprintf(stderr, "kyrhost cost: --families: no GPU family '%s' (give AMD families as RADV names them: %s; or none)\n",
                         f.c_str(), KnownFamilies().c_str());
            return 2;
        }
    if (o->warmup < 0) o->warmup = o->render.frames - 1;
    // Keeps frames - warmup at 1 or more, which CostCommand relies on when it divides by the
    // number of measured frames. With --frames 3 a warmup of 2 passes and one of 3 is refused.
    if (o->warmup >= o->render.frames) {
        std::fprintf(stderr, "kyrhost cost: --warmup must leave at least one of the %d frames to measure\n",
                     o->render.frames);
        return 2;
    }
    return -1;
}

// The interposer must stand in front of the system's GL from the start of
// the process: run this command again with it preloaded.
int RunPreloaded(char** argv) {
    const std::filesystem::path exe = platform::ExecutablePath();
    // The interposer is looked for beside the executable, so the two have to be kept in one
    // directory.
    const std::filesystem::path lib = exe.parent_path() / "libkyrcost.so";
    // The variable is set just before the restart below. Finding it here means the restart already
    // happened and the symbol is still absent, so another try would go round for ever.
    if (std::getenv("KYRCOST_PRELOADED") || !std::filesystem::exists(lib)) {
        std::fprintf(stderr, "kyrhost cost: the GL interposer %s did not load\n", lib.string().c_str());
        return 1;
    }
    std::string preload = lib.string();
    // Libraries that were already to be preloaded are kept, but behind the interposer, so that its
    // GL functions are found first. An earlier value of "a.so" gives the interposer's path, then
    // ":a.so".
    if (const char* before = std::getenv("LD_PRELOAD"); before && *before) preload += std::string(":") + before;
    platform::SetEnvironment("LD_PRELOAD", preload.c_str());
    platform::SetEnvironment("KYRCOST_PRELOADED", "1");
    // On success this does not return: the process starts over with the same arguments and the
    // changed environment. The lines after it run only when the call failed.
    execv(exe.c_str(), argv);
    std::fprintf(stderr, "kyrhost cost: cannot run %s again: %s\n", exe.string().c_str(), std::strerror(errno));
    return 1;
}

// Null until CostCommand finds the interposer. It is a global so that the observer hooks, which
// capture nothing, can reach it; they use it unchecked, which holds because they are installed
// after the null check.
CostApi* g_api = nullptr;

}  // namespace

// Runs the whole command: options, interposer, render, compile, reports, baseline. The order
// matters, since each stage reads what the one before left in the local variables that the hooks
// fill by reference.
int CostCommand(int argc, char** argv, const std::string& defaultPlugin, const std::string& summary) {
    Options o;
    o.summary = summary;
    o.render.pluginPath = defaultPlugin;
    o.render.width = 1920;
    o.render.height = 1080;
    o.render.frames = 3;
    o.render.progress = false;
    o.render.background = hostcore::Background::Transparent;
    if (const int status = Parse(argc, argv, &o); status >= 0) return status;
    // Searches the libraries loaded into the process for the interposer's entry point. It is there
    // when the library was preloaded; otherwise the pointer stays null and the command restarts
    // itself.
    g_api = reinterpret_cast<CostApi* (*)()>(dlsym(RTLD_DEFAULT, "kyrcost_api")) != nullptr
                ? reinterpret_cast<CostApi* (*)()>(dlsym(RTLD_DEFAULT, "kyrcost_api"))()
                : nullptr;
    if (!g_api) return RunPreloaded(argv);
    hostcore::SetPluginSwitches({!o.systemClock, false});

    // Calls into the plugin are the plugin's: its shaders are counted, its
    // allocations are its own. The host's own GL calls are not counted.
    o.render.observer.before = [](uint32_t, FFMixed, void*) { g_api->SetInPlugin(true); };
    // Takes back the mark that the hook above sets, so GL calls the host makes between plugin
    // calls stay out of the counts.
    o.render.observer.after = [] { g_api->SetInPlugin(false); };
    // At least 1, as Parse made sure. The sums below are divided by it, which makes them means per
    // frame.
    const int measured = o.render.frames - o.warmup;
    // Kept in order of first appearance. `index` maps a pass's key to its position here and not to
    // an address, because push_back may move the elements.
    std::vector<Pass> passes;
    std::map<std::string, size_t> index;
    MemoryCount memory;
    Builds instantiation;
    std::vector<Builds> frameBuilds;
    // Files the waiting program events under a frame numbered from 1. It runs both before and
    // after a frame, so it compares the number of the last record and adds to that one instead of
    // opening a second for the same frame.
    const auto takeBuilds = [&](int frame) {
        const std::vector<ProgramEvent> events = g_api->TakeProgramEvents();
        if (events.empty()) return;
        if (frameBuilds.empty() || frameBuilds.back().frame != frame + 1) frameBuilds.push_back(Builds{frame + 1, {}, {}});
        Add(&frameBuilds.back(), events);
    };
    // Called on both sides of a frame, told apart by `before`. The call ahead starts the counting
    // with an empty list; the call behind stops it and folds the draws into the passes.
    o.render.aroundFrame = [&](int frame, bool before) {
        const bool measuring = frame >= o.warmup;
        // Events from before the first frame belong to instantiation. They must be taken ahead of
        // takeBuilds, which would otherwise empty the same list into frame 1.
        if (before && frame == 0) Add(&instantiation, g_api->TakeProgramEvents());
        takeBuilds(frame);
        if (before) {
            g_api->TakeDraws();
            g_api->SetMeasuring(measuring);
            return;
        }
        g_api->SetMeasuring(false);
        // Overwritten after each frame, warmup included, so the report shows the memory as it
        // stood after the last one.
        memory = g_api->Memory();
        if (!measuring) return;
        for (const DrawCount& d : g_api->TakeDraws()) {
            const std::string target = std::to_string(d.width) + "x" + std::to_string(d.height);
            // Draws of one program to targets of one size make one pass, while another size makes
            // another: "blur on 960x540" and "blur on 1920x1080" are reported apart.
            const std::string key = d.program + " on " + target;
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.emplace(key, passes.size()).first;
                // The program id and formats come from the first draw with this key; the counts
                // start at zero and are added below for that draw and the later ones.
                Pass made;
                made.program = d.program;
                made.target = target;
                made.programId = d.programId;
                made.formats = d.formats;
                passes.push_back(made);
            }
            Pass& p = passes[it->second];
            // `fewest` starts at a huge number and `most` at 0, so the first draw with fragments
            // replaces both through min and max.
            if (p.loops.size() < d.loopTrips.size()) p.loops.resize(d.loopTrips.size(), Loop{{}, 0, 1e300, 0});
            for (size_t k = 0; k < d.loopTrips.size(); ++k) {
                p.loops[k].trips += d.loopTrips[k] / measured;
                // A draw that shaded nothing still carries the counter's starting values, a top
                // value for the fewest and 0 for the most, and those must not enter the range.
                if (d.fragments > 0) {
                    p.loops[k].fewest = std::min(p.loops[k].fewest, d.loopMin[k]);
                    p.loops[k].most = std::max(p.loops[k].most, d.loopMax[k]);
                }
            }
            // Divided as they are added: two draws a frame over two measured frames add 1/2 four
            // times and give 2.
            p.draws += d.draws / measured;
            p.fragments += d.fragments / measured;
            p.invocations += d.invocations / measured;
            p.texels += d.texels / measured;
            p.bytesWritten += d.bytesWritten / measured;
            // One draw without a texel count is enough to mark the whole pass with "?" in the
            // report.
            p.texelsCounted = p.texelsCounted && d.texelsCounted;
            p.pointsOrLines = p.pointsOrLines || d.pointsOrLines;
        }
    };
    hostcore::RenderReport report;
    std::string error;
    // Renders the frames and runs the hooks set above. They hold references to the locals of this
    // function, so those have to outlive the call.
    if (!hostcore::RunRender(o.render, &report, &error)) {
        std::fprintf(stderr, "kyrhost cost: %s\n", error.c_str());
        return 1;
    }
    // A refused frame ends the command, even one of the warmup, so no means are reported over
    // frames the plugin did not draw.
    if (report.framesRefused) {
        std::fprintf(stderr, "kyrhost cost: %s refused %d of the %d frames\n",
                     hostcore::PluginInTerms(o.render.pluginPath).c_str(), report.framesRefused, report.framesRendered);
        return 1;
    }

    // The output's pixels, not those of the pass's target. A full pass at 960x540 for a 1920x1080
    // output therefore shows 518400 / 2073600 = 0.25 fragments per pixel.
    const double pixels = static_cast<double>(o.render.width) * o.render.height;
    Totals total;
    for (const Pass& p : passes) {
        total.fragments += p.fragments / pixels;
        total.invocations += p.invocations / pixels;
        total.texels += p.texels / pixels;
        total.bytesWritten += p.bytesWritten / pixels;
    }
    const std::vector<ProgramInfo> programs = g_api->Programs();
    const std::string limitation = g_api->Limitation();

    // One compile per program and set of output formats, from the program's own texts.
    std::vector<CompileUnit> units;
    {
        std::map<std::pair<unsigned, std::vector<unsigned>>, int> unitOf;
        for (Pass& p : passes) {
            const auto info = std::find_if(programs.begin(), programs.end(),
                                           [&](const ProgramInfo& i) { return i.id == p.programId; });
            // Blits and clears carry program id 0. They keep unit -1 and so have no compiler
            // statistics.
            if (p.programId == 0 || info == programs.end()) continue;
            for (size_t k = 0; k < p.loops.size() && k < info->loops.size(); ++k) {
                p.loops[k].site = info->loops[k];
                // The range is still inverted when no draw of the pass shaded a fragment. Setting
                // `fewest` to 0 makes both ends equal, which also keeps the loop from being
                // compiled as a variant below.
                if (p.loops[k].fewest > p.loops[k].most) p.loops[k].fewest = 0;
            }
            // The formats are part of the key, so one program drawing to two kinds of target is
            // compiled once for each.
            const auto key = std::make_pair(p.programId, p.formats);
            auto it = unitOf.find(key);
            if (it == unitOf.end()) {
                it = unitOf.emplace(key, static_cast<int>(units.size())).first;
                units.push_back(CompileUnit{info->stages, p.formats});
            }
            p.unit = it->second;
        }
        // Each loop of main whose trips differ between fragments (so no
        // compiler unrolled it) is compiled once more made a single pass,
        // which splits its body's cost from the rest of the program.
        std::map<std::pair<int, size_t>, int> variantOf;
        // A second walk over the passes, so the variants land behind the plain units in `units`
        // and the indices already handed out stay valid.
        for (Pass& p : passes) {
            if (p.unit < 0) continue;
            for (size_t k = 0; k < p.loops.size(); ++k) {
                Loop& l = p.loops[k];
                // A loop with 4 trips in each fragment is passed over; one that ranges from 2 to 9
                // goes on.
                if (!(l.fewest < l.most)) continue;
                // Passes that share a unit share the variant too, so the same loop is not compiled
                // twice for them.
                const auto key = std::make_pair(p.unit, k);
                auto it = variantOf.find(key);
                if (it == variantOf.end()) {
                    // A copy, because its fragment text is changed while the plain unit must stay
                    // as it is, and because the push_back below may move the vector's elements.
                    CompileUnit variant = units[static_cast<size_t>(p.unit)];
                    // The counter puts the fragment stage last, and the rewrite needs that stage's
                    // text.
                    if (variant.stages.empty() || variant.stages.back().type != GL_FRAGMENT_SHADER) continue;
                    std::string once = SinglePass(variant.stages.back().text, l.site);
                    // Without a rewritten text the variant stays -1, and Arithmetic::Body then
                    // reports that the loop does not split.
                    if (once.empty()) continue;
                    variant.stages.back().text = std::move(once);
                    it = variantOf.emplace(key, static_cast<int>(units.size())).first;
                    units.push_back(std::move(variant));
                }
                l.variant = it->second;
            }
        }
    }
    Arithmetic arithmetic;
    // The statistics of a family are looked up by Pass::unit and Loop::variant, so `units` must
    // not be reordered once those indices are set.
    arithmetic.families = CompileForFamilies(units, ParseFamilies(o.families));
    // With --json - the standard output carries the JSON alone, so the printed report is left out
    // and the model is told not to print.
    const bool toStdout = o.jsonPath == "-";
    if (!toStdout) {
        std::printf("cost of %s at %dx%d, %s\n", std::filesystem::path(o.render.pluginPath).filename().c_str(),
                    o.render.width, o.render.height,
                    measured == 1 ? ("frame " + std::to_string(o.render.frames) + " of " + std::to_string(o.render.frames)).c_str()
                                  : ("mean of frames " + std::to_string(o.warmup + 1) + " to " + std::to_string(o.render.frames)).c_str());
        // The short report: the dearest passes (by the first family's
        // cycles, else by fragments shaded), the frame and its totals.
        const int family = arithmetic.families.empty() ? -1 : arithmetic.Family(arithmetic.families[0].family);
        // Gives -1 for a pass without statistics. That sorts it behind each pass with a real cost
        // and leaves its cycles column blank.
        const auto cyclesOf = [&](const Pass& p) {
            const StageStats* s = family >= 0 ? arithmetic.Of(static_cast<size_t>(family), p) : nullptr;
            return s ? Arithmetic::Cycles(p, *s) : -1.0;
        };
        // Pointers are sorted and cut, so `passes` keeps its order and its full length for the
        // totals, the JSON and the baseline.
        std::vector<const Pass*> shown;
        for (const Pass& p : passes) shown.push_back(&p);
        if (!o.full) {
            // Stable, so passes of equal cost stay in the order they were first drawn. When the
            // first family has no usable result the fragments decide.
            std::stable_sort(shown.begin(), shown.end(), [&](const Pass* a, const Pass* b) {
                return family >= 0 ? cyclesOf(*a) > cyclesOf(*b) : a->fragments > b->fragments;
            });
            if (shown.size() > kShortPasses) shown.resize(kShortPasses);
            std::printf("the %zu dearest of %zu passes%s (--full lists them all):\n", shown.size(), passes.size(),
                        family >= 0 ? (", by " + arithmetic.families[0].family + " cycles").c_str() : "");
        }
        // With --full the cycles come from PrintArithmetic further down, for each family, so the
        // column is left out of this table.
        const bool cycleColumn = !o.full && family >= 0;
        std::printf("%-44s %-10s %6s %12s %9s %9s %9s%s\n", "pass (program)", "target", "draws", "fragments", "frag/px",
                    "texels/px", "bytes/px", cycleColumn ? ("  " + arithmetic.families[0].family + " cyc/px").c_str() : "");
        for (const Pass* p : shown) {
            std::printf("%-44s %-10s %6.3g %12.0f %9.4f %9.3f%s %9.3f", p->program.c_str(), p->target.c_str(), p->draws,
                        p->fragments, p->fragments / pixels, p->texels / pixels, p->texelsCounted ? " " : "?",
                        p->bytesWritten / pixels);
            if (cycleColumn && cyclesOf(*p) >= 0.0) std::printf(" %13.3f", cyclesOf(*p) / pixels);
            std::printf("\n");
        }
        std::printf("%-44s %-10s %6s %12s %9.4f %9.3f  %9.3f", "total per output pixel", "", "", "", total.fragments,
                    total.texels, total.bytesWritten);
        // Summed over all the passes, including those the short list cut off, so it can exceed the
        // sum of the rows shown.
        if (cycleColumn) std::printf(" %13.3f", FrameCycles(passes, arithmetic, static_cast<size_t>(family)) / pixels);
        std::printf("\n");
        std::printf("(fragment shader invocations as the driver counts them: %.4f per output pixel)\n",
                    total.invocations);
        // Where the two counts part, why.
        if (!passes.empty() &&
            (total.invocations > total.fragments * 1.05 || total.invocations < total.fragments * 0.95)) {
            // Looks for the pass with the widest gap in absolute counts. The search runs when the
            // totals differ by more than 5 %: 1.06 invocations for 1.00 fragments gets the note,
            // 1.04 does not.
            const Pass* most = &passes.front();
            for (const Pass& p : passes)
                if (std::abs(p.invocations - p.fragments) > std::abs(most->invocations - most->fragments)) most = &p;
            std::printf("(the driver's count and the counter's part most in %s: %s)\n", most->program.c_str(),
                        most->pointsOrLines
                            ? "it draws points or lines, for which the driver counts every invocation of the 2x2 "
                              "blocks it shades them in, where the counter counts the fragments that are covered"
                        : !most->texelsCounted
                            ? "its program could not be instrumented, so the counter takes the driver's count"
                            : "the driver counts the helper invocations of 2x2 blocks at primitive edges and those "
                              "that discard, the counter only the fragments that run to the end");
        }
        std::printf("GPU memory: %s in %d textures, %s in %d renderbuffers (and %s in %d buffers)\n",
                    Bytes(static_cast<double>(memory.textureBytes)).c_str(), memory.textures,
                    Bytes(static_cast<double>(memory.renderbufferBytes)).c_str(), memory.renderbuffers,
                    Bytes(static_cast<double>(memory.bufferBytes)).c_str(), memory.buffers);
        int uncounted = 0;
        for (const ProgramInfo& p : programs) uncounted += p.instrumented ? 0 : 1;
        std::printf("programs linked: %zu", programs.size());
        if (uncounted) std::printf(" (%d without texel counts, marked ?)", uncounted);
        std::printf("\n");
        for (const ProgramInfo& p : programs)
            if (!p.instrumented) std::printf("  %s: %s\n", p.name.c_str(), p.note.c_str());
        if (o.full) PrintBuilds(instantiation, frameBuilds);
        if (!limitation.empty()) std::printf("note: %s\n", limitation.c_str());
        if (o.full) PrintArithmetic(passes, arithmetic, pixels);
        else if (family >= 0)
            std::printf("cycles: %s, %s\n", arithmetic.families[0].driver.c_str(), kStaticNote);
    }
    json model;
    // Worked out even when nothing is printed, since the JSON below takes the returned value.
    if (o.gpu) model = Model(passes, arithmetic, !toStdout);
    if (!o.jsonPath.empty()) {
        json j;
        j["plugin"] = std::filesystem::path(o.render.pluginPath).filename().string();
        j["size"] = std::to_string(o.render.width) + "x" + std::to_string(o.render.height);
        j["frames"] = o.render.frames;
        j["frames_measured"] = measured;
        json settings = json::array();
        for (const hostcore::ParameterSetting& s : o.render.settings) settings.push_back(s.name + "=" + s.value);
        j["settings"] = settings;
        j["per_output_pixel"] = {{"fragments", total.fragments}, {"invocations", total.invocations},
                                 {"texels", total.texels},
                                 {"bytes_written", total.bytesWritten}};
        if (!arithmetic.families.empty()) {
            // `cycles` gets an entry for each family that compiled, while `families` lists the
            // failed ones too, along with their error.
            json cycles = json::object(), weighted = json::object(), families = json::array();
            for (size_t f = 0; f < arithmetic.families.size(); ++f) {
                const FamilyStats& fs = arithmetic.families[f];
                families.push_back({{"family", fs.family}, {"ok", fs.ok}, {"error", fs.error}, {"device", fs.device},
                                    {"driver", fs.driver}});
                if (fs.ok) cycles[fs.family] = FrameCycles(passes, arithmetic, f) / pixels;
                // Returns false when no loop splits. The family then gets no weighted figure, and
                // with none at all the key is left out instead of written empty.
                if (double c = 0; fs.ok && WeightedFrameCycles(passes, arithmetic, f, &c)) weighted[fs.family] = c / pixels;
            }
            j["per_output_pixel"]["cycles"] = cycles;
            if (!weighted.empty()) j["per_output_pixel"]["cycles_trip_weighted"] = weighted;
            j["arithmetic"] = {{"note", kStaticNote}, {"trip_weighted_note", kWeightedNote}, {"families", families}};
        }
        // Textures and renderbuffers only, as in the printed line, which names the buffers apart;
        // their bytes follow in "memory".
        j["gpu_memory_bytes"] = memory.textureBytes + memory.renderbufferBytes;
        j["memory"] = {{"texture_bytes", memory.textureBytes}, {"textures", memory.textures},
                       {"renderbuffer_bytes", memory.renderbufferBytes}, {"renderbuffers", memory.renderbuffers},
                       {"buffer_bytes", memory.bufferBytes}, {"buffers", memory.buffers}};
        json list = json::array();
        // The JSON holds the whole list in drawing order, with or without --full.
        for (const Pass& p : passes) list.push_back(PassJson(p, arithmetic, pixels));
        j["passes"] = list;
        json progs = json::array();
        for (const ProgramInfo& p : programs)
            progs.push_back({{"name", p.name}, {"instrumented", p.instrumented}, {"note", p.note}});
        j["programs"] = progs;
        json frames = json::array();
        for (const Builds& b : frameBuilds) {
            json one = BuildsJson(b);
            one["frame"] = b.frame;
            frames.push_back(one);
        }
        j["program_builds"] = {{"instantiation", BuildsJson(instantiation)}, {"frames", frames}};
        if (!limitation.empty()) j["limitation"] = limitation;
        if (o.gpu) j["gpu_model"] = model;
        const std::string text = j.dump(1) + "\n";
        if (toStdout) {
            std::fputs(text.c_str(), stdout);
        } else {
            std::ofstream out(o.jsonPath);
            out << text;
            // Catches a file that could not be opened as well, since writing to such a stream
            // fails.
            if (!out) {
                std::fprintf(stderr, "kyrhost cost: cannot write %s\n", o.jsonPath.c_str());
                return 1;
            }
        }
    }
    // Comes last, so the report and the JSON are already out when a raised figure turns the exit
    // status to 1.
    if (!o.baselinePath.empty() && !CheckBaseline(o.baselinePath, passes, total, pixels, o.tolerance, arithmetic))
        return 1;
    return 0;
}

}  // namespace cost
