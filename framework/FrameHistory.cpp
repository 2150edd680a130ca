/*
 * Times each kind of step from one frame's Commit to a later frame's Gap; Stepped marks in between
 * change no time.
 */
#include "FrameHistory.h"

std::optional<double> FrameHistory::Gap(Carried what, double now) const {
    const double before = last[Index(what)];
    const double gap = now - before;
    // Without the first test, kNever at now 0.2 would give the echo a gap of 1.2, inside its 1.5.
    if (before < 0.0 || gap < 0.0 || gap > kCarriedRules[Index(what)].longestGap) return std::nullopt;
    return gap;
}

void FrameHistory::Commit(double now) {
    for (int i = 0; i < kCarriedCount; ++i) {
        if (stepped[i]) last[i] = now;
        stepped[i] = false;
    }
}

void FrameHistory::Clean() {
    for (int i = 0; i < kCarriedCount; ++i) {
        if (!kCarriedRules[i].keptByClean) last[i] = kNever;
        stepped[i] = false;
    }
}
