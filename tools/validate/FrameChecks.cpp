// Frames as hosts call them: several sizes, a larger allocation than the
// picture, resizes, broken records, and the odd GL states a host may have
// set. After every frame the host's state must be exactly as before.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "CheckHost.h"

namespace validate {

namespace {

struct Size {
    uint32_t width, height;
};

// Strictness only adds sizes at the end: 1 to 3 give the four small ones, 4 adds 1280x720, 6 adds
// 1920x1080 and 9 adds 3840x2160. The base set holds the smallest picture there is, 1x1, and one
// with odd sides.
std::vector<Size> Sizes(int strictness) {
    std::vector<Size> sizes = {{320, 180}, {64, 36}, {1, 1}, {33, 17}};
    if (strictness >= 4) sizes.push_back({1280, 720});
    if (strictness >= 6) sizes.push_back({1920, 1080});
    if (strictness >= 9) sizes.push_back({3840, 2160});
    return sizes;
}

std::string SizeText(Size z) { return std::to_string(z.width) + "x" + std::to_string(z.height); }

// Looks at one frame; "" when it is fine, else why not.
using FrameJudge = std::function<std::string(const WatchedFrame&)>;

// A fresh instance at every size, a few frames each, each frame judged.
Outcome FrameBattery(CheckHost& s, const FrameJudge& judge, bool read) {
    std::string error;
    // Strictness 8 asks for 2 + 8 / 4 = 4 frames at each size; a frameShare of 2 halves that to 2,
    // and Frames never goes below 1.
    const int frames = s.Frames(2 + s.settings.strictness / 4);
    for (Size z : Sizes(s.settings.strictness)) {
        hostcore::Instance instance;
        if (!s.Open(instance, z.width, z.height, &error)) return Fail(error + " at " + SizeText(z));
        std::string fault;
        // The first fault ends the loop and then the battery, so the reason names one frame at one
        // size, such as "(frame 2 at 64x36)".
        for (int k = 0; k < frames && fault.empty(); ++k) {
            // `read` is false for judges that look only at the answer, the error or the snapshots;
            // `r.output` is then left empty.
            const WatchedFrame r = Watch(instance, k / 30.0, {.read = read});
            fault = judge(r);
            if (!fault.empty()) fault += " (frame " + std::to_string(k + 1) + " at " + SizeText(z) + ")";
        }
        if (!fault.empty()) return Fail(fault);
    }
    return Pass();
}

Outcome Render(CheckHost& s) {
    return FrameBattery(
        s, [](const WatchedFrame& r) { return r.result == ffgl::kSuccess ? std::string() : "PROCESS_OPENGL answered " + std::to_string(r.result); },
        false);
}

Outcome GLErrors(CheckHost& s) {
    return FrameBattery(
        s,
        [](const WatchedFrame& r) {
            // Both returns have to be std::string, since the lambda's return type is deduced from
            // them; a plain "" here would not compile.
            if (r.glError == GL_NO_ERROR) return std::string();
            return "GL error " + gl::EnumText(r.glError) + " pending after the frame";
        },
        false);
}

Outcome HostStateKept(CheckHost& s) {
    return FrameBattery(
        s,
        [](const WatchedFrame& r) {
            // `before` was taken once the default state was set up, and `after` before Watch
            // resets it, so a difference here arose during the frame's call.
            const std::string changed = r.before.Differences(r.after);
            return changed.empty() ? changed : "the host's GL state changed: " + changed;
        },
        false);
}

// Where the plugin's type and version ask for straight colour, ColourFault gives "" for each
// picture. The check then passes without a pixel being looked at, though the frames are still
// drawn.
Outcome Premultiplied(CheckHost& s) {
    return FrameBattery(s, [&s](const WatchedFrame& r) { return s.ColourFault(r.output); }, true);
}

// The last of `frames` frames of a fresh instance at `size`, its inputs in
// textures of `allocation` (none: the picture's size).
bool LastFrame(CheckHost& s, Size size, int frames, void (*hostState)(), WatchedFrame* last, std::string* why,
               Size allocation = {0, 0}) {
    // The instance ends with this function, but `last` keeps its picture, so two calls can be
    // compared without two instances being open at once.
    hostcore::Instance instance;
    if (!s.Open(instance, size.width, size.height, why)) return false;
    // Set before the first frame, so that all the frames draw from the same allocation.
    instance.SetInputAllocation(allocation.width, allocation.height);
    for (int k = 0; k < frames; ++k) {
        *last = Watch(instance, k / 30.0, {.hostState = hostState});
        // A refused frame ends the run at once: on false, `last` holds that frame, not the last
        // one asked for, and must not be compared.
        if (last->result != ffgl::kSuccess) {
            *why = "frame " + std::to_string(k + 1) + " answered " + std::to_string(last->result);
            return false;
        }
    }
    return true;
}

// How far a picture drawn from a larger allocation strays from the one
// drawn from a tight texture: the share of pixels that differ clearly, and
// the mean difference along the right and top edges, where a read past the
// picture would pull the margin in.
struct Stray {
    double differingShare = 0.0;
    double edgeMean = 0.0;
};
Stray Strays(const hostcore::Image& a, const hostcore::Image& b) {
    Stray r;
    // Sizes that differ or an empty picture give the largest stray, above both limits in
    // HardwareSize. This also keeps the two divisions below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.Empty()) return {1.0, 255.0};
    size_t differing = 0, edgeCount = 0;
    double edgeSum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int d = 0;
            // `d` is the largest difference over the four channels, alpha included.
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a.At(x, y)[c] - b.At(x, y)[c]));
            // Adds 1 for a pixel that differs by 9 or more; smaller differences still count
            // towards the edge sum.
            differing += d > 8;
            // Rows run from the top, so y < 2 is the top edge. For 200x120 the band is 400 pixels
            // on top and 236 more on the right, 636 in all, each counted once.
            if (x >= a.width - 2 || y < 2) {
                edgeSum += d;
                ++edgeCount;
            }
        }
    r.differingShare = static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
    r.edgeMean = edgeSum / static_cast<double>(edgeCount);
    return r;
}

// Draws the same three frames twice, on fresh instances, with only the input textures' allocation
// changed, then compares the last pictures. Of the 200 x 120 = 24000 pixels, more than 480 (2 %)
// have to differ clearly, or the edge mean has to pass 8, for the check to fail.
Outcome HardwareSize(CheckHost& s) {
    std::string error;
    // The picture fills 200x120 of a 256x128 texture whose margin is loud red.
    WatchedFrame a, b;
    Outcome outcome;
    if (!LastFrame(s, {200, 120}, 3, nullptr, &a, &error) ||
        !LastFrame(s, {200, 120}, 3, nullptr, &b, &error, {256, 128})) {
        outcome = Fail(error);
    } else if (!s.Repeatable()) {
        // `outcome` still stands as passed, so the reason serves as a note and not as a failure.
        outcome.reason = CheckHost::NotComparedNote();
    } else {
        // A coordinate-keyed flicker may round differently; a plugin that
        // reads the allocation as the picture changes every pixel or its edges.
        const Stray stray = Strays(a.output, b.output);
        // Reading past the picture shows along the right and top edges; a
        // difference elsewhere only is named as what it is.
        if (stray.differingShare > 0.02 || stray.edgeMean > 8.0)
            outcome = Fail("with the picture in a larger texture the output differs (" +
                           Number(100.0 * stray.differingShare) + " % of pixels, mean " + Number(stray.edgeMean) +
                           " of 255 along the right and top edges)" +
                           (stray.edgeMean > 0.0 ? ": the plugin reads past the picture"
                                                 : ", but not along the edges: the plugin draws the picture differently "
                                                   "when its texture is larger"));
    }
    return outcome;
}

Outcome Resize(CheckHost& s) {
    std::string error;
    hostcore::Instance instance;
    if (!s.Open(instance, 320, 180, &error)) return Fail(error);
    Outcome outcome;
    // The time runs on across the sizes, so the plugin never sees it jump back when the picture is
    // resized.
    double t = 0.0;
    // The first entry is the size the instance was opened at, so a RESIZE that changes nothing is
    // covered too; the others shrink, grow with another aspect ratio, and return to the start.
    for (Size z : std::vector<Size>{{320, 180}, {160, 90}, {400, 300}, {320, 180}}) {
        const uint32_t r = instance.Resize(z.width, z.height);
        if (r != ffgl::kSuccess) {
            outcome = Fail("RESIZE to " + SizeText(z) + " answered " + std::to_string(r));
            break;
        }
        for (int k = 0; k < 2 && outcome.passed; ++k, t += 1.0 / 30.0) {
            const WatchedFrame f = Watch(instance, t, {.read = false});
            if (f.result != ffgl::kSuccess) outcome = Fail("a frame after RESIZE to " + SizeText(z) + " was refused");
        }
        // Leaves before the odd sizes are sent, so a failed instance gets no more calls from this
        // loop.
        if (!outcome.passed) break;
        // Sizes no host means: a defined answer, and the instance still works after.
        for (Size odd : std::vector<Size>{{0, 0}, {100000, 100000}}) {
            // The answer is not looked at: either one will do, as long as the call returns. In the
            // next round a usual size is set again before a frame is drawn.
            FFGLViewportStruct bad{0, 0, odd.width, odd.height};
            s.host.CallPtr(ffgl::kResize, &bad, instance.Id());
        }
    }
    return outcome;
}

Outcome NullRecords(CheckHost& s) {
    std::string error;
    hostcore::Instance hosted;
    if (!s.Open(hosted, 64, 36, &error)) return Fail(error);
    void* instance = hosted.Id();
    // One good frame first, so the broken records reach an instance that has already drawn.
    Watch(hosted, 0.0, {.read = false});
    FFGLTextureStruct texture{64, 36, 64, 36, 0};
    // Two entries are enough for an effect's one input and a mixer's two; `inputs` is the count
    // sent with them.
    FFGLTextureStruct* missing[2] = {nullptr, nullptr};
    FFGLTextureStruct* zeroTexture[2] = {&texture, &texture};
    const uint32_t inputs = s.InputCount();
    struct Case {
        const char* what;
        ProcessOpenGLStruct frame;
        // False where the record can be valid or the answer is left open. A source takes no
        // inputs, so a null list with a count of 0 is no error for it, and a texture named 0 may
        // be drawn or refused.
        bool mustFail;
    };
    std::vector<Case> cases = {
        {"a null list of input textures", {inputs, nullptr, 0}, inputs > 0},
        {"a null input texture record", {inputs, missing, 0}, inputs > 0},
        {"an input texture named 0", {inputs, zeroTexture, 0}, false},
    };
    // Only for plugins that take inputs; for a source a count of 0 is the normal frame.
    if (inputs > 0) cases.push_back({"no input textures", {0, zeroTexture, 0}, true});
    Outcome outcome;
    if (s.host.CallPtr(ffgl::kProcessOpenGL, nullptr, instance) != ffgl::kFail)
        outcome = Fail("PROCESS_OPENGL with a null record did not fail");
    for (Case& c : cases) {
        // The remaining cases are called even after one has failed, but `outcome` keeps the first
        // failure only.
        const uint32_t r = s.host.CallPtr(ffgl::kProcessOpenGL, &c.frame, instance);
        if (c.mustFail && r != ffgl::kFail && outcome.passed) outcome = Fail(std::string("PROCESS_OPENGL with ") + c.what + " did not fail");
    }
    for (uint32_t code : {ffgl::kSetTime, ffgl::kResize, ffgl::kSetParameter, ffgl::kSetBeatInfo, ffgl::kGetParameterEvents,
                          ffgl::kSetHostInfo, ffgl::kSetParameterElementValue}) {
        if (s.host.CallPtr(code, nullptr, instance) != ffgl::kFail && outcome.passed)
            outcome = Fail("code " + std::to_string(code) + " with a null record did not fail");
    }
    // GL keeps an error pending until it is read. Those the broken calls raised are drained here,
    // or a later glGetError could report them against a good frame.
    while (glGetError() != GL_NO_ERROR) {
    }
    const WatchedFrame after = Watch(hosted, 1.0 / 30.0, {.read = false});
    if (after.result != ffgl::kSuccess && outcome.passed) outcome = Fail("a good frame after the broken records was refused");
    return outcome;
}

// ---- hostile host state ----

constexpr uint32_t kHostileWidth = 160, kHostileHeight = 90;
// Shared by the reference and the hostile run, so that both end on the same frame, at 2/30 s, and
// their pictures can be compared.
constexpr int kHostileFrames = 3;

// Judges two things in turn: that each frame leaves the hostile state as it was, and that the last
// picture matches one drawn in the default state. The reference comes first, so a plugin that
// fails even there is reported as failing "in the default state".
Outcome UnderHostileState(CheckHost& s, const HostileState& hostile) {
    std::string error;
    WatchedFrame reference, odd;
    Outcome outcome;
    if (!LastFrame(s, {kHostileWidth, kHostileHeight}, kHostileFrames, nullptr, &reference, &error)) {
        outcome = Fail("in the default state: " + error);
    } else {
        hostcore::Instance instance;
        if (!s.Open(instance, kHostileWidth, kHostileHeight, &error)) outcome = Fail(error);
        for (int k = 0; instance.IsOpen() && k < kHostileFrames && outcome.passed; ++k) {
            odd = Watch(instance, k / 30.0, {.hostState = hostile.apply});
            if (odd.result != ffgl::kSuccess) {
                outcome = Fail("frame " + std::to_string(k + 1) + " answered " + std::to_string(odd.result));
                break;
            }
            const std::string changed = odd.before.Differences(odd.after, hostile.prefixes);
            if (!changed.empty()) outcome = Fail(std::string("the host's ") + hostile.name + " state was not kept: " + changed);
        }
        // Closed before Repeatable, which may open three instances of its own; the picture is
        // already held in `odd`.
        instance.Close();
        // Still passed here means that all the frames were drawn and the state was kept. Without
        // repeatable output only the picture comparison is dropped. A difference of 2 passes, 3
        // fails.
        if (outcome.passed && !s.Repeatable()) outcome.reason = CheckHost::NotComparedNote();
        else if (outcome.passed && MaxDifference(reference.output, odd.output) > kMatchTolerance)
            outcome = Fail(std::string("with the host's ") + hostile.name + " state set, the output differs by " +
                           std::to_string(MaxDifference(reference.output, odd.output)) + " of 255 from the default state's");
    }
    return outcome;
}

}  // namespace

// RunGroup numbers checks by their place in the list and can start from a given number, so the
// order is part of how a run resumes. Needs::GLContext makes it call EnsureGL first, which these
// checks rely on, as they do not do it themselves.
std::vector<Check> FrameChecks() {
    return {
        {"render", 1, Render, Grade::Conformance, Needs::GLContext},
        {"gl-errors", 1, GLErrors, Grade::Conformance, Needs::GLContext},
        {"host-state", 1, HostStateKept, Grade::Conformance, Needs::GLContext},
        {"premultiplied", 1, Premultiplied, Grade::Conformance, Needs::GLContext},
        {"hardware-size", 1, HardwareSize, Grade::Conformance, Needs::GLContext},
        {"resize", 1, Resize, Grade::Conformance, Needs::GLContext},
        {"null-records", kRobustnessStrictness, NullRecords, Grade::Robustness, Needs::GLContext},
    };
}

// Makes one check for each hostile state, under that state's name. The lambdas keep references
// into the list HostileStates gives, so that list has to outlive the checks.
std::vector<Check> HostileChecks() {
    std::vector<Check> checks;
    for (const HostileState& state : HostileStates())
        checks.push_back({state.name, kRobustnessStrictness,
                          [&state](CheckHost& s) { return UnderHostileState(s, state); }, Grade::Robustness,
                          Needs::GLContext});
    return checks;
}

}  // namespace validate
