// Two measuring aids inside the frame, both silent unless asked for:
//
//   PassTimer  GPU time of eight groups of passes (time-elapsed queries),
//              one line "passes ms: ..." to standard error per 30 frames of
//              all instances together; on when FX_PASS_TIMES existed when
//              the library was loaded.
//   PerfLog    per instance: CPU time of Render, GPU time of the frame
//              (timestamps, never waited for) and the frame rate, one line
//              per 5 s appended to perf.log in a KyrFX folder; on with
//              FX_PERF or a perf_on marker, looked at every 3 s.
//
// Neither changes what is rendered.
#pragma once

#include <GL/glew.h>

#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace diagnostics {

// The timing slots, in the order the frame opens them.
enum class Slot : int { Stab, Fields, Echo, Pre, State, Main, Blit, Debris };
constexpr int kSlotCount = 8;
// Each slot's name in the report ("passes ms: stab 0.412 fields ..."), which
// the tools read the passes by.
constexpr const char* kSlotNames[kSlotCount] = {"stab", "fields", "echo", "pre", "state", "main", "blit", "debris"};
constexpr int kReportFrames = 30;

class PassTimer {
public:
    // The one timer of the process.
    static PassTimer& Process();

    bool Enabled() const { return enabled; }
    // An instance's GL set-up and release, with its context current: the
    // queries live per GL context (query objects are not shared between
    // contexts), made for its first instance and deleted with its last.
    void Join();
    void Leave();
    // Ends the open slot's query and begins `slot`'s, in the current
    // context's queries; a slot stays untimed this frame while the host
    // keeps a time-elapsed query of its own open across the call.
    void Open(Slot slot);
    // After a successful frame: collects the frame's times (waiting for
    // them) and prints the averages of all instances every 30 frames.
    void EndOfFrame();

    // Tests switch it on or off whatever the environment said.
    void SetEnabledForTesting(bool on) { enabled = on; }

    // The reports printed so far, and the last one's milliseconds a frame
    // per slot (in kSlotNames' order): the checked build hands them to the
    // tools as data.
    int Reports() const { return reports; }
    const double* LastReport() const { return lastReport; }

private:
    PassTimer();
    struct ContextQueries {
        platform::GLContextHandle context;
        GLuint names[kSlotCount];
        bool pending[kSlotCount];
        int users;  // instances initialised in the context
    };
    ContextQueries* Current();

    bool enabled;
    std::vector<ContextQueries> contexts;
    double accumulated[kSlotCount] = {};
    double lastReport[kSlotCount] = {};
    int reports = 0;
    int open = -1;
    uint32_t frames = 0;
};

// Seconds of the monotonic clock the performance log runs on.
double MonotonicSeconds();

namespace testing {
// Replaces the monotonic clock (null restores the real one), so that the
// 3-second and 5-second rules can be tested without waiting for them.
void SetMonotonicClock(double (*clock)());
// Forgets the process-wide evaluation, as if the library were loaded anew.
void ResetPerfLogProcessState();
}  // namespace testing

class PerfLog {
public:
    // Every frame, before the render-scale choice.
    void FrameStart();
    // After every successful frame: the viewport Render began with and the
    // render scale (0..1).
    void FrameEnd(int viewportWidth, int viewportHeight, float renderScale);
    // Deletes the instance's queries (Clean); the log keeps its state.
    void Release();

    bool IsOn() const { return on; }
    const std::string& Folder() const { return folder; }

private:
    static constexpr int kPairs = 4;
    void Evaluate(double now);
    void StartWindow(double now);
    void WriteLine(double now, int width, int height, float scale);

    bool on = false;
    bool created = false;
    GLuint queries[2 * kPairs] = {};  // begin, end of each pair
    bool pending[kPairs] = {};
    int ring = 0;
    double nextCheck = 0.0;
    double windowEnd = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuTotal = 0.0, cpuMax = 0.0;
    double gpuTotal = 0.0, gpuMax = 0.0;
    int32_t frames = 0;
    int32_t gpuSamples = 0;
    std::string folder;
};

}  // namespace diagnostics
