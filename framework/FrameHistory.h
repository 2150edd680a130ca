// What the frame carries from one frame to the next on the host's clock:
// the times the passes that step in host time last stepped, and the one
// rule by which any of them starts again. A pass asks for its gap while it
// runs and says it stepped; the frame commits the steps at the end of
// Render, so every pass of a frame sees the times of the frames before.
#pragma once

#include <limits>
#include <optional>

// What steps in host time.
enum class Carried : int {
    Physics,  // the physics step (its step time)
    Echo,     // the ring of past frames (its last copy)
    State,    // the effect's state passes (their step time)
};
constexpr int kCarriedCount = 3;

// Per kind: a gap in host time longer than `longestGap` starts it again;
// `keptByClean` when Clean leaves its time as it is.
struct CarriedRule {
    double longestGap;
    bool keptByClean;
};
constexpr CarriedRule kCarriedRules[kCarriedCount] = {
    {std::numeric_limits<double>::infinity(), true},  // physics: its step is limited instead
    {1.5, false},                                     // echo
    {1.0, false},                                     // state
};

class FrameHistory {
public:
    // The host time since `what` last stepped, or none when it starts
    // again: it never stepped (or was started again), host time went back,
    // or the gap is longer than its rule allows.
    std::optional<double> Gap(Carried what, double now) const;
    // `what` stepped this frame; committed by Commit.
    void Stepped(Carried what) { stepped[Index(what)] = true; }
    // `what` starts again at its next step (its targets were made anew).
    void StartAgain(Carried what) { last[Index(what)] = kNever; }
    // The end of a frame at host time `now`: what stepped took that time.
    void Commit(double now);
    // Clean: what Clean does not keep starts again.
    void Clean();

private:
    static constexpr double kNever = -1.0;
    static int Index(Carried what) { return static_cast<int>(what); }
    double last[kCarriedCount] = {kNever, kNever, kNever};
    bool stepped[kCarriedCount] = {};
};
