// What the frame carries from one frame to the next: the times the passes
// that step in host time last stepped, the beat clock and the frame's step
// time, each a slot with one rule by which it starts again (kCarriedRules).
// A pass asks for its gap while it runs and says it stepped; the frame
// commits every slot at the end of Render, so every pass of a frame sees
// the values of the frames before.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "sdk/FFGLPlugin.h"

// The step time of the physics and of the state passes: the host time since
// the step before, limited to this range (1/60 s without one).
constexpr double kMinStepSeconds = 1.0 / 240.0;
constexpr double kMaxStepSeconds = 1.0 / 15.0;
constexpr float kDefaultStepSeconds = 1.0f / 60.0f;

// A gap between two steps in host time, limited to the step range.
double LimitedStep(double gap);

// What the debris system counts from frame to frame: the frames it
// stepped and its clock, seconds.
struct DebrisCarry {
    uint32_t counter = 0;
    double clock = 0.0;
};

// The slots.
enum class Carried : int {
    Physics,    // the physics step (its step time)
    Echo,       // the ring of past frames (its last copy)
    State,      // the effect's state passes (their step time)
    Beat,       // bars elapsed on the host's clock, and the last bar phase
    FrameTime,  // the physics step of the frame before, which the trails run on
    Debris,     // the debris system's frame count and clock
    Shader,     // the shader clock (time, deltaTime, frame)
};
constexpr int kCarriedCount = 7;
constexpr int kSteppedCount = 3;  // the slots that step in host time, first

// Per slot: a gap in host time longer than `longestGap` starts it again
// (the stepping slots); `keptByClean` when Clean leaves it as it is.
struct CarriedRule {
    double longestGap;
    bool keptByClean;
};
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
constexpr CarriedRule kCarriedRules[kCarriedCount] = {
    {kNoLimit, true},   // physics: its step is limited instead
    {1.5, false},       // echo
    {1.0, false},       // state
    {kNoLimit, true},   // the beat clock counts on across Clean
    {kNoLimit, true},   // the frame time
    {kNoLimit, true},   // the debris counts on across Clean, as its pieces' seeds do
    {kNoLimit, true},   // the shader clock runs on across Clean
};

class CarriedState {
public:
    // The host time since `what` (a stepping slot) last stepped, or none
    // when it starts again: it never stepped (or was started again), host
    // time went back, or the gap is longer than its rule allows.
    std::optional<double> Gap(Carried what, double now) const;
    // `what` stepped this frame; committed by Commit.
    void Stepped(Carried what) { stepped[Index(what)] = true; }
    // `what` starts again at its next step (its targets were made anew).
    void StartAgain(Carried what) { last[Index(what)] = kNever; }

    // This frame's beat clock, bars elapsed as a fraction, from its bar
    // phase: a phase that falls by more than half a bar wrapped into a new
    // bar; a smaller fall (a host correcting its phase) is taken as it is.
    // Once per frame, before any pass reads it.
    float Beat(float phase);
    // This frame's physics step at host time `now`: the gap since the step
    // before, limited; kDefaultStepSeconds without one. Once per frame.
    float PhysicsStep(double now);
    // The step of the frame before, which the trails of this one run on.
    float TrailStep() const { return frameTime; }
    // The debris system's count and clock after the frames before, and
    // this frame's, once it stepped.
    const DebrisCarry& Debris() const { return debris; }
    // The shader clock after the frames before, and this frame's.
    const ffglqs::ShaderClock& Shader() const { return shader; }
    void ShaderAdvanced(const ffglqs::ShaderClock& next) {
        nextShader = next;
        shaderAdvanced = true;
    }
    void DebrisStepped(const DebrisCarry& next) {
        nextDebris = next;
        debrisStepped = true;
    }

    // The end of a frame at host time `now`: every slot takes this frame's value.
    void Commit(double now);
    // Clean: what Clean does not keep starts again.
    void Clean();

private:
    static constexpr double kNever = -1.0;
    static int Index(Carried what) { return static_cast<int>(what); }
    double last[kSteppedCount] = {kNever, kNever, kNever};
    bool stepped[kSteppedCount] = {};
    float bars = 0.0f, lastPhase = 0.0f;
    float frameTime = kDefaultStepSeconds;
    // This frame's, until Commit.
    DebrisCarry debris;
    ffglqs::ShaderClock shader;
    ffglqs::ShaderClock nextShader;
    bool shaderAdvanced = false;
    float nextBars = 0.0f, nextPhase = 0.0f, nextFrameTime = kDefaultStepSeconds;
    DebrisCarry nextDebris;
    bool beatRead = false, stepRead = false, debrisStepped = false;
};
