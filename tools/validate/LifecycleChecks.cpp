// Instances and libraries in the orders hosts make and drop them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "CheckHost.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

namespace validate {

namespace {

constexpr uint32_t kWidth = 160, kHeight = 90;
// Four frames from start 0 fall at 0, 1/30, 2/30 and 0.1 s. The comparing checks look at the last
// picture alone, so state carried from frame to frame has three frames to build up first.
constexpr int kSeriesFrames = 4;

// `frames` frames at 1/30 s steps from `start`; false with a reason on the
// first refused frame. The last output goes to `last`.
bool Series(hostcore::Instance& instance, int frames, double start, hostcore::Image* last, std::string* why) {
    for (int k = 0; k < frames; ++k) {
        WatchedFrame r = Watch(instance, start + k / 30.0);
        if (r.result != ffgl::kSuccess) {
            *why = "frame " + std::to_string(k + 1) + " answered " + std::to_string(r.result);
            return false;
        }
        if (last) *last = std::move(r.output);
    }
    return true;
}

// Sets every float parameter of `instance` to a value drawn from the session's generator.
void RandomParameters(CheckHost& s, void* instance) {
    // Each parameter that takes a float uses exactly one draw, so the same seed gives the same
    // settings to another instance. In a range of -1 to 1, a draw of 250 gives -1 + 2 * 0.25 =
    // -0.5.
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        if (!TakesFloat(p)) continue;
        float v = 0.0f;
        // An option without element values falls through to the range branch, which also avoids a
        // modulo by zero.
        if (p.type == ffgl::kTypeOption && !p.elementValues.empty())
            v = p.elementValues[s.rng() % p.elementValues.size()];
        else if (p.type == ffgl::kTypeBoolean || p.type == ffgl::kTypeEvent)
            v = static_cast<float>(s.rng() % 2);
        else
            v = p.range.min + (p.range.max - p.range.min) * static_cast<float>(s.rng() % 1001) / 1000.0f;
        s.host.SetFloat(instance, p.index, v);
    }
}

Outcome MetadataWithoutContext(CheckHost& s) {
    // The first check of this process: no context has ever been current.
    const std::string without = hostcore::DescribePlugin(s.host);
    // Asked for before EnsureGL, while there is still no context; after that line the case can no
    // longer be produced in this process.
    if (s.host.CallU32(ffgl::kInitialiseV2, 0) != ffgl::kSuccess) return Fail("INITIALISE_V2 without a GL context failed");
    std::string error;
    if (!s.EnsureGL(&error)) return Fail("no GL context: " + error);
    if (hostcore::DescribePlugin(s.host) != without)
        return Fail("the plugin's record and parameter table differ with and without a GL context");
    return Pass();
}

Outcome RepeatedInitialise(CheckHost& s) {
    // Taken before the repeated calls, as the count they must not change, for instance by
    // registering the parameters again.
    const uint32_t count = s.host.CallU32(ffgl::kGetNumParameters, 0);
    for (int i = 0; i < 3; ++i)
        if (s.host.CallU32(ffgl::kInitialiseV2, 0) != ffgl::kSuccess)
            return Fail("INITIALISE_V2 call " + std::to_string(i + 1) + " failed");
    if (s.host.CallU32(ffgl::kGetNumParameters, 0) != count) return Fail("the parameter count changed with repeated INITIALISE_V2");
    if (s.host.CallU32(ffgl::kDeinitialise, 0) != ffgl::kSuccess) return Fail("DEINITIALISE failed");
    // Also leaves the library initialised for the next check, since checks of a group run one
    // after another in the same process.
    if (s.host.CallU32(ffgl::kInitialiseV2, 0) != ffgl::kSuccess) return Fail("INITIALISE_V2 after DEINITIALISE failed");
    return Pass();
}

Outcome InstantiateOrders(CheckHost& s) {
    std::string error;
    // A host may instantiate without ever initialising.
    s.host.CallU32(ffgl::kDeinitialise, 0);
    hostcore::Instance a, b, c;
    if (!s.Open(a, kWidth, kHeight, nullptr)) return Fail("INSTANTIATE_GL without INITIALISE_V2 failed");
    s.host.CallU32(ffgl::kInitialiseV2, 0);
    const bool madeB = s.Open(b, kWidth, kHeight, nullptr);
    const bool madeC = s.Open(c, kWidth / 2, kHeight / 2, nullptr);
    Outcome outcome;
    if (!madeB || !madeC) outcome = Fail("a second or third INSTANTIATE_GL failed");
    // Each drawn at the first one's size, as into one layer.
    for (hostcore::Instance* instance : {&a, &b, &c}) {
        if (!instance->IsOpen() || !outcome.passed) continue;
        instance->SetOutputSize(kWidth, kHeight);
        if (!Series(*instance, 1, 0.0, nullptr, &error)) outcome = Fail("a fresh instance: " + error);
    }
    // Dropped in an order that is neither first-in nor last-in.
    for (hostcore::Instance* instance : {&b, &a, &c}) {
        if (!instance->IsOpen()) continue;
        const uint32_t r = instance->Close();
        if (r != ffgl::kSuccess && outcome.passed) outcome = Fail("DEINSTANTIATE_GL answered " + std::to_string(r));
    }
    if (!outcome.passed) return outcome;
    // Odd viewports get a defined answer; an instance made anyway is dropped.
    const FFGLViewportStruct odd[] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 100000, 100000}};
    for (const FFGLViewportStruct& v : odd) {
        FFGLViewportStruct viewport = v;
        const FFMixed r = s.host.Call(ffgl::kInstantiateGL, ffgl::MixedPtr(&viewport));
        if (r.PointerValue != nullptr && r.PointerValue != ffgl::FailPointer().PointerValue) s.host.Deinstantiate(r.PointerValue);
    }
    const FFMixed r = s.host.Call(ffgl::kInstantiateGL, ffgl::MixedPtr(nullptr));
    if (r.PointerValue != nullptr && r.PointerValue != ffgl::FailPointer().PointerValue) s.host.Deinstantiate(r.PointerValue);
    return Pass();
}

Outcome DeinitialiseWhileLive(CheckHost& s) {
    std::string error;
    hostcore::Instance a;
    if (!s.Open(a, kWidth, kHeight, &error)) return Fail(error);
    Outcome outcome;
    if (s.host.CallU32(ffgl::kDeinitialise, 0) != ffgl::kSuccess) outcome = Fail("DEINITIALISE with an instance alive failed");
    else if (!Series(a, 2, 0.0, nullptr, &error)) outcome = Fail("after DEINITIALISE, the live instance: " + error);
    else if (s.host.NumParameters() != s.Parameters().size()) outcome = Fail("after DEINITIALISE the parameter count changed");

    // A second library of the same plugin (a copy, as hosts load one per
    // folder), made, used and dropped while this one lives.
    namespace fs = std::filesystem;
    std::error_code ec;
    // A name of this process's own (the clock's nanoseconds): runs side by
    // side must not copy over each other's library while it loads.
    const fs::path copy = fs::temp_directory_path(ec) / ("kyrvalidate-" + std::to_string(platform::SteadyClockNanos()) +
                                                         "-" + std::to_string(s.rng() % 1000000007) +
                                                         platform::kPluginFileSuffix);
    if (outcome.passed && fs::copy_file(s.settings.plugin, copy, fs::copy_options::overwrite_existing, ec)) {
        hostcore::PluginHost second;
        if (!second.Load(copy.string(), &error)) {
            outcome = Fail("a copy of the plugin does not load: " + error);
        } else {
            FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
            void* other = second.Call(ffgl::kInstantiateGL, ffgl::MixedPtr(&viewport)).PointerValue;
            if (!other || other == ffgl::FailPointer().PointerValue) {
                outcome = Fail("INSTANTIATE_GL in a second library of the plugin failed");
            } else {
                second.Deinstantiate(other);
                second.CallU32(ffgl::kDeinitialise, 0);
            }
        }
    }
    fs::remove(copy, ec);
    if (outcome.passed && !Series(a, 2, 0.1, nullptr, &error))
        outcome = Fail("after a second library came and went, the first library's instance: " + error);
    if (a.Close() != ffgl::kSuccess && outcome.passed) outcome = Fail("DEINSTANTIATE_GL failed");
    return outcome;
}

Outcome InterleavedInstances(CheckHost& s) {
    std::string error;
    const uint64_t state = s.rng();
    hostcore::Image soloA, soloB, soloB2, mixedA, mixedB;
    Outcome outcome;
    // Alone: the default instance's frames, then the varied instance's,
    // twice: whether the plugin repeats was decided at its defaults, and
    // some parameters (a wall-clock switch, say) may make it stop.
    hostcore::Image* solos[3] = {&soloA, &soloB, &soloB2};
    for (int which = 0; which < 3 && outcome.passed; ++which) {
        if (which == 2 && !s.Repeatable()) break;
        // As when repeatability was decided, the second is younger by more
        // than a slow wall-clock pulse's step.
        if (which == 2) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        hostcore::Instance solo;
        if (!s.Open(solo, kWidth, kHeight, &error)) return Fail(error);
        if (which >= 1) {
            s.rng.seed(state);
            RandomParameters(s, solo.Id());
        }
        if (!Series(solo, s.Frames(kSeriesFrames), 0.0, solos[which], &error)) outcome = Fail(error);
    }
    const bool variedRepeats = s.Repeatable() && MaxDifference(soloB, soloB2) <= kMatchTolerance;
    // Together, frame by frame.
    hostcore::Instance a, b;
    const bool madeA = s.Open(a, kWidth, kHeight, nullptr);
    if (madeA && s.Open(b, kWidth, kHeight, nullptr)) {
        s.rng.seed(state);
        RandomParameters(s, b.Id());
        for (int k = 0; k < s.Frames(kSeriesFrames) && outcome.passed; ++k) {
            WatchedFrame ra = Watch(a, k / 30.0);
            WatchedFrame rb = Watch(b, k / 30.0);
            if (ra.result != ffgl::kSuccess || rb.result != ffgl::kSuccess) outcome = Fail("an interleaved frame was refused");
            mixedA = std::move(ra.output);
            mixedB = std::move(rb.output);
        }
        if (outcome.passed && !s.Repeatable()) {
            outcome = Pass();
            outcome.reason = CheckHost::NotComparedNote();
        } else if (outcome.passed && !variedRepeats) {
            outcome = Pass();
            outcome.reason = "output not compared: under the random parameters two fresh instances fed the same frames "
                             "draw differently (some parameter switches on a clock or randomness of the plugin's own)";
        } else if (outcome.passed) {
            const int da = MaxDifference(soloA, mixedA), db = MaxDifference(soloB, mixedB);
            if (da > kMatchTolerance || db > kMatchTolerance)
                outcome = Fail("two interleaved instances do not draw what each draws alone (max difference " +
                               std::to_string(da) + " and " + std::to_string(db) + " of 255)");
        }
    } else {
        outcome = Fail("INSTANTIATE_GL failed");
    }
    return outcome;
}

Outcome SecondContext(CheckHost& s) {
    std::string error;
    hostcore::Instance first;
    if (!s.Open(first, kWidth, kHeight, &error)) return Fail(error);
    hostcore::Image inFirst, inSecond;
    Outcome outcome;
    if (!Series(first, s.Frames(kSeriesFrames), 0.0, &inFirst, &error)) outcome = Fail("first context: " + error);

    // A context that shares nothing with the first, as a second output window.
    std::unique_ptr<hostcore::HeadlessGL> other = hostcore::HeadlessGL::Create(&error);
    if (outcome.passed && (!other || !other->MakeCurrent())) outcome = Fail("no second GL context: " + error);
    if (outcome.passed) {
        hostcore::Instance second;
        if (!s.Open(second, kWidth, kHeight, nullptr)) {
            outcome = Fail("INSTANTIATE_GL in a second, unshared context failed");
        } else {
            if (!Series(second, s.Frames(kSeriesFrames), 0.0, &inSecond, &error))
                outcome = Fail("second context: " + error);
            else if (s.Repeatable() && MaxDifference(inFirst, inSecond) > kMatchTolerance)
                outcome = Fail("an instance in a second context draws differently (max difference " +
                               std::to_string(MaxDifference(inFirst, inSecond)) + " of 255)");
            // Back and forth: the first instance, then the second again.
            s.GL()->MakeCurrent();
            if (outcome.passed && !Series(first, 1, 0.2, nullptr, &error))
                outcome = Fail("first context after the second: " + error);
            other->MakeCurrent();
            if (outcome.passed && !Series(second, 1, 0.2, nullptr, &error))
                outcome = Fail("second context again: " + error);
            second.Close();
        }
    }
    other.reset();
    s.GL()->MakeCurrent();
    first.Close();
    if (outcome.passed && !s.Repeatable()) outcome.reason = CheckHost::NotComparedNote();
    return outcome;
}

}  // namespace

std::vector<Check> LifecycleChecks() {
    return {
        {"metadata-without-context", 1, MetadataWithoutContext},
        {"repeated-initialise", 1, RepeatedInitialise},
        {"instantiate-orders", 1, InstantiateOrders, Grade::Conformance, Needs::GLContext},
        {"deinitialise-while-live", 1, DeinitialiseWhileLive, Grade::Conformance, Needs::GLContext},
        {"interleaved-instances", 1, InterleavedInstances, Grade::Conformance, Needs::GLContext},
        {"second-context", 2, SecondContext, Grade::Conformance, Needs::GLContext},
    };
}

}  // namespace validate
