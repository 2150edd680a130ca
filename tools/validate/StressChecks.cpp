// Long runs: instances made and dropped many times, a random sweep of
// parameters, times and sizes, and a random sequence of calls.
#include <array>
#include <cmath>
#include <limits>

#include "CheckHost.h"

namespace validate {

namespace {

Outcome Churn(CheckHost& s) {
    std::string error;
    if (!s.EnsureGL(&error)) return Fail("no GL context: " + error);
    Stage stage;
    stage.Create(64, 36);
    auto cycle = [&](int i) {
        void* instance = s.Instantiate(64, 36);
        if (!instance) return false;
        stage.Render(s, instance, i / 30.0, {.read = false});
        stage.Render(s, instance, (i + 1) / 30.0, {.read = false});
        s.host.Deinstantiate(instance);
        return true;
    };
    // The first cycle may fill caches that live as long as the library.
    if (!cycle(0)) return Fail("INSTANTIATE_GL failed");
    const hostcore::LiveObjects before = hostcore::CountLiveObjects();
    const int cycles = s.Frames(5 * s.settings.strictness);
    for (int i = 0; i < cycles; ++i)
        if (!cycle(i)) return Fail("INSTANTIATE_GL failed in cycle " + std::to_string(i + 1));
    const hostcore::LiveObjects after = hostcore::CountLiveObjects();
    stage.Release();
    if (after != before)
        return Fail("GL objects leak over " + std::to_string(cycles) + " instances: before " + before.Text() +
                    "; after " + after.Text());
    return Pass();
}

Outcome RandomSweep(CheckHost& s) {
    std::string error;
    if (!s.EnsureGL(&error)) return Fail("no GL context: " + error);
    const int frames = s.Frames(s.settings.frames > 0 ? s.settings.frames : 20 * s.settings.strictness);
    uint32_t w = 160, h = 90;
    void* instance = s.Instantiate(w, h);
    if (!instance) return Fail("INSTANTIATE_GL failed");
    Stage stage;
    stage.Create(w, h);
    FrameRecord first = stage.Render(s, instance, 0.0);
    const bool baselineValid = first.result == ffgl::kSuccess && s.ColourFault(first.output).empty();
    const std::vector<hostcore::ParameterInfo>& params = s.Parameters();
    double t = 0.0;
    Outcome outcome;
    for (int k = 0; k < frames && outcome.passed; ++k) {
        const int changes = static_cast<int>(s.rng() % 4);
        for (int c = 0; c < changes && !params.empty(); ++c) {
            const hostcore::ParameterInfo& p = params[s.rng() % params.size()];
            if (!TakesFloat(p)) continue;
            float v = p.range.min + (p.range.max - p.range.min) * static_cast<float>(s.rng() % 1001) / 1000.0f;
            if (p.type == ffgl::kTypeOption && !p.elementValues.empty()) v = p.elementValues[s.rng() % p.elementValues.size()];
            s.host.SetFloat(instance, p.index, v);
        }
        if (s.rng() % 40 == 0) {
            static const uint32_t sizes[][2] = {{160, 90}, {97, 55}, {320, 180}, {16, 16}, {200, 120}};
            const auto* z = sizes[s.rng() % 5];
            w = z[0];
            h = z[1];
            FFGLViewportStruct viewport{0, 0, w, h};
            s.host.CallPtr(ffgl::kResize, &viewport, instance);
            stage.Release();
            stage.Create(w, h);
        }
        t += s.rng() % 50 == 0 ? -0.5 : static_cast<double>(s.rng() % 100) / 1500.0;
        const FrameRecord r = stage.Render(s, instance, t);
        while (glGetError() != GL_NO_ERROR) {
        }
        if (r.result != ffgl::kSuccess) outcome = Fail("frame " + std::to_string(k + 1) + " of the sweep was refused");
        else if (baselineValid && !s.ColourFault(r.output).empty())
            outcome = Fail("frame " + std::to_string(k + 1) + " of the sweep: " + s.ColourFault(r.output));
    }
    stage.Release();
    s.host.Deinstantiate(instance);
    return outcome;
}

Outcome CallFuzz(CheckHost& s) {
    std::string error;
    if (!s.EnsureGL(&error)) return Fail("no GL context: " + error);
    struct Live {
        void* instance;
        uint32_t w, h;
    };
    std::vector<Live> live;
    Stage stage;
    uint32_t stageW = 0, stageH = 0;
    const int steps = s.Frames(3 * (s.settings.frames > 0 ? s.settings.frames : 200));
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 0.0f, 0.5f, 1.0f, 7.0f};
    // Codes whose input is a plain number, with and without an instance.
    const uint32_t plainCodes[] = {0, 4, 5, 6, 7, 9, 10, 13, 15, 16, 21, 22, 31, 32, 33, 40, 43, 45, 47, 49, 52, 99};
    Outcome outcome;
    for (int k = 0; k < steps && outcome.passed; ++k) {
        const uint32_t action = static_cast<uint32_t>(s.rng() % 9);
        Live* target = live.empty() ? nullptr : &live[s.rng() % live.size()];
        switch (action) {
        case 0:
            if (live.size() < 4) {
                const uint32_t w = 1 + static_cast<uint32_t>(s.rng() % 200), h = 1 + static_cast<uint32_t>(s.rng() % 120);
                if (void* i = s.Instantiate(w, h)) live.push_back({i, w, h});
            }
            break;
        case 1:
            if (target) {
                s.host.Deinstantiate(target->instance);
                live.erase(live.begin() + (target - live.data()));
            }
            break;
        case 2:
        case 3:
            if (target) {
                if (stageW != target->w || stageH != target->h) {
                    stage.Release();
                    stage.Create(target->w, target->h);
                    stageW = target->w;
                    stageH = target->h;
                }
                const FrameRecord r = stage.Render(s, target->instance, static_cast<double>(s.rng() % 1000) / 100.0, {.read = false});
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
                const uint32_t index = n ? static_cast<uint32_t>(s.rng() % (n + 1)) : 0;
                if (index < n && !TakesFloat(params[index])) {
                    static const char* const kTexts[] = {"", "kyrhost validate", nullptr};
                    const SetParameterStruct set{index, ffgl::MixedPtr(kTexts[s.rng() % 3])};
                    s.host.CallPtr(ffgl::kSetParameter, &set, target->instance);
                } else {
                    s.host.SetFloat(target->instance, index, odd[s.rng() % 7]);
                }
            }
            break;
        case 5:
            if (target) {
                const uint32_t w = static_cast<uint32_t>(s.rng() % 300), h = static_cast<uint32_t>(s.rng() % 200);
                FFGLViewportStruct viewport{0, 0, w, h};
                if (s.host.CallPtr(ffgl::kResize, &viewport, target->instance) == ffgl::kSuccess && w > 0 && h > 0) {
                    target->w = w;
                    target->h = h;
                }
            }
            break;
        case 6: {
            const uint32_t code = plainCodes[s.rng() % (sizeof plainCodes / sizeof plainCodes[0])];
            s.host.Call(code, ffgl::MixedU32(static_cast<uint32_t>(s.rng() % 40)), target && s.rng() % 2 ? target->instance : nullptr);
            break;
        }
        case 7:
            s.host.CallU32(s.rng() % 2 ? ffgl::kInitialiseV2 : ffgl::kDeinitialise, 0);
            break;
        default:
            if (target) s.host.SetTime(target->instance, s.rng() % 5 == 0 ? -1.0 : static_cast<double>(s.rng() % 100000) / 7.0);
            break;
        }
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    for (const Live& l : live) s.host.Deinstantiate(l.instance);
    stage.Release();
    return outcome;
}

}  // namespace

std::vector<Check> StressChecks() {
    return {
        {"churn", 7, Churn, Grade::Robustness},
        {"random-sweep", 7, RandomSweep, Grade::Robustness},
        {"call-fuzz", 10, CallFuzz, Grade::Robustness},
    };
}

}  // namespace validate
