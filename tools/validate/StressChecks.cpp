// Long runs: instances made and dropped many times, a random sweep of
// parameters, times and sizes, and a random sequence of calls.
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "CheckHost.h"

namespace validate {

namespace {

// Makes and drops instances in a loop and compares the count of live GL objects around it. Only a
// failed open or a changed count fails; the results of the drawn frames are ignored.
Outcome Churn(CheckHost& s) {
    std::string error;
    auto cycle = [&](int i) {
        // Local to the cycle, so the instance is gone before the next cycle or the final count.
        hostcore::Instance instance;
        if (!s.Open(instance, 64, 36, nullptr)) return false;
        Watch(instance, i / 30.0, {.read = false});
        Watch(instance, (i + 1) / 30.0, {.read = false});
        return true;
    };
    // The first cycle may fill caches that live as long as the library.
    if (!cycle(0)) return Fail("INSTANTIATE_GL failed");
    // Taken after the warm-up cycle; taken before it, objects the library keeps for its lifetime
    // would count as a leak.
    const hostcore::LiveObjects before = hostcore::CountLiveObjects();
    const int cycles = s.Frames(5 * s.settings.strictness);
    for (int i = 0; i < cycles; ++i)
        if (!cycle(i)) return Fail("INSTANTIATE_GL failed in cycle " + std::to_string(i + 1));
    const hostcore::LiveObjects after = hostcore::CountLiveObjects();
    if (after != before)
        return Fail("GL objects leak over " + std::to_string(cycles) + " instances: before " + before.Text() +
                    "; after " + after.Text());
    return Pass();
}

// Drives one instance through random parameters, sizes and times, and stops at the first refused
// frame or colour fault. The draws from the generator are made in a fixed order, so adding,
// removing or reordering one changes every later step for the same seed.
Outcome RandomSweep(CheckHost& s) {
    std::string error;
    // An explicit frame count replaces the one from the strictness, which is 140 at strictness 7;
    // either then passes through Frames.
    const int frames = s.Frames(s.settings.frames > 0 ? s.settings.frames : 20 * s.settings.strictness);
    uint32_t w = 160, h = 90;
    hostcore::Instance hosted;
    if (!s.Open(hosted, w, h, &error)) return Fail(error);
    void* instance = hosted.Id();
    WatchedFrame first = Watch(hosted, 0.0);
    // If the untouched first frame is already refused or has a colour fault, later colour faults
    // are not held against the sweep; refused frames still are.
    const bool baselineValid = first.result == ffgl::kSuccess && s.ColourFault(first.output).empty();
    const std::vector<hostcore::ParameterInfo>& params = s.Parameters();
    double t = 0.0;
    Outcome outcome;
    for (int k = 0; k < frames && outcome.passed; ++k) {
        const int changes = static_cast<int>(s.rng() % 4);
        // The test for an empty list also keeps the modulo below from dividing by zero.
        for (int c = 0; c < changes && !params.empty(); ++c) {
            const hostcore::ParameterInfo& p = params[s.rng() % params.size()];
            if (!TakesFloat(p)) continue;
            // The 1001 steps reach both ends of the range: for -1 to 1, a draw of 0 gives -1, 250
            // gives -0.5 and 1000 gives 1.
            float v = p.range.min + (p.range.max - p.range.min) * static_cast<float>(s.rng() % 1001) / 1000.0f;
            // An option takes one of its listed values, since a point between them may match no
            // element.
            if (p.type == ffgl::kTypeOption && !p.elementValues.empty()) v = p.elementValues[s.rng() % p.elementValues.size()];
            s.host.SetFloat(instance, p.index, v);
        }
        // About one frame in 40 changes size. The modulo on the next lines must match the number
        // of entries in the table.
        if (s.rng() % 40 == 0) {
            static const uint32_t sizes[][2] = {{160, 90}, {97, 55}, {320, 180}, {16, 16}, {200, 120}};
            const auto* z = sizes[s.rng() % 5];
            w = z[0];
            h = z[1];
            hosted.Resize(w, h);
        }
        // About one step in 50 goes back half a second, which can make the time negative early on.
        // The others advance by 0 to 0.066 s, so a time can also repeat.
        t += s.rng() % 50 == 0 ? -0.5 : static_cast<double>(s.rng() % 100) / 1500.0;
        const WatchedFrame r = Watch(hosted, t);
        // Empties the GL error queue, so that an error from this frame is not found by a later
        // one. The errors themselves are not judged here.
        while (glGetError() != GL_NO_ERROR) {
        }
        if (r.result != ffgl::kSuccess) outcome = Fail("frame " + std::to_string(k + 1) + " of the sweep was refused");
        else if (baselineValid && !s.ColourFault(r.output).empty())
            outcome = Fail("frame " + std::to_string(k + 1) + " of the sweep: " + s.ColourFault(r.output));
    }
    return outcome;
}

// Makes random calls on up to four instances at once. Only a refused frame fails the check; the
// results of the other calls are not judged, so beyond that it tests that the plugin survives
// them.
Outcome CallFuzz(CheckHost& s) {
    std::string error;
    // Each drawn at the size it last took.
    std::vector<std::unique_ptr<hostcore::Instance>> live;
    const int steps = s.Frames(3 * (s.settings.frames > 0 ? s.settings.frames : 200));
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 0.0f, 0.5f, 1.0f, 7.0f};
    // Codes whose input is a plain number, with and without an instance.
    const uint32_t plainCodes[] = {0, 4, 5, 6, 7, 9, 10, 13, 15, 16, 21, 22, 31, 32, 33, 40, 43, 45, 47, 49, 52, 99};
    Outcome outcome;
    for (int k = 0; k < steps && outcome.passed; ++k) {
        // Nine actions: drawing has two of them, and the default case takes only 8.
        const uint32_t action = static_cast<uint32_t>(s.rng() % 9);
        const size_t pick = live.empty() ? 0 : s.rng() % live.size();
        // Borrowed from the list: it is valid for this step only, and dangles once the case that
        // erases it has run.
        hostcore::Instance* target = live.empty() ? nullptr : live[pick].get();
        switch (action) {
        case 0:
            if (live.size() < 4) {
                const uint32_t w = 1 + static_cast<uint32_t>(s.rng() % 200), h = 1 + static_cast<uint32_t>(s.rng() % 120);
                auto made = std::make_unique<hostcore::Instance>();
                // An instance that fails to open is dropped and the run goes on.
                if (s.Open(*made, w, h, nullptr)) live.push_back(std::move(made));
            }
            break;
        case 1:
            if (target) live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
        case 2:
        case 3:
            if (target) {
                const WatchedFrame r = Watch(*target, static_cast<double>(s.rng() % 1000) / 100.0, {.read = false});
                if (r.result != ffgl::kSuccess) outcome = Fail("frame at step " + std::to_string(k + 1) + " was refused");
            }
            break;
        case 4:
            if (target) {
                // One past the last parameter too. A text (file, buffer)
                // parameter's value is a char*: it gets text or a null
                // pointer, never a float read as an address.
                const std::vector<hostcore::ParameterInfo>& params = s.Parameters();
                const uint32_t n = static_cast<uint32_t>(params.size());
                // Runs from 0 to n inclusive; index n fails the test below and so goes out as a
                // float.
                const uint32_t index = n ? static_cast<uint32_t>(s.rng() % (n + 1)) : 0;
                if (index < n && !TakesFloat(params[index])) {
                    static const char* const kTexts[] = {"", "kyrhost validate", nullptr};
                    const SetParameterStruct set{index, ffgl::MixedPtr(kTexts[s.rng() % 3])};
                    s.host.CallPtr(ffgl::kSetParameter, &set, target->Id());
                } else {
                    // Sent as drawn, with no clamping to the parameter's range, so NaN, infinity
                    // and 7.0 reach the plugin.
                    s.host.SetFloat(target->Id(), index, odd[s.rng() % 7]);
                }
            }
            break;
        case 5:
            if (target) {
                const uint32_t w = static_cast<uint32_t>(s.rng() % 300), h = static_cast<uint32_t>(s.rng() % 200);
                FFGLViewportStruct viewport{0, 0, w, h};
                // Zero sizes are sent on purpose, but the host's output size follows only when the
                // plugin accepted a size with both sides above zero, so later frames are drawn at
                // a usable size.
                if (s.host.CallPtr(ffgl::kResize, &viewport, target->Id()) == ffgl::kSuccess && w > 0 && h > 0)
                    target->SetOutputSize(w, h);
            }
            break;
        case 6: {
            const uint32_t code = plainCodes[s.rng() % (sizeof plainCodes / sizeof plainCodes[0])];
            // With a live instance about half of the calls go to it, the rest to none; the
            // argument is 0 to 39.
            s.host.Call(code, ffgl::MixedU32(static_cast<uint32_t>(s.rng() % 40)), target && s.rng() % 2 ? target->Id() : nullptr);
            break;
        }
        case 7:
            // Sent while instances may still be live, and later frames on them must still succeed.
            s.host.CallU32(s.rng() % 2 ? ffgl::kInitialiseV2 : ffgl::kDeinitialise, 0);
            break;
        default:
            // One time in five is -1; the others reach about 14285 s.
            if (target) s.host.SetTime(target->Id(), s.rng() % 5 == 0 ? -1.0 : static_cast<double>(s.rng() % 100000) / 7.0);
            break;
        }
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    live.clear();
    return outcome;
}

}  // namespace

// The first two run from strictness 7, call-fuzz only at 10, where robustness failures count
// against the run even without the strict option.
std::vector<Check> StressChecks() {
    return {
        {"churn", 7, Churn, Grade::Robustness, Needs::GLContext},
        {"random-sweep", 7, RandomSweep, Grade::Robustness, Needs::GLContext},
        {"call-fuzz", 10, CallFuzz, Grade::Robustness, Needs::GLContext},
    };
}

}  // namespace validate
