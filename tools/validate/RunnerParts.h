// What the validator's run shares between its parent (Parent.cpp: the
// children it starts, their deadlines, the reports) and its children
// (Child.cpp: one group's checks against the plugin, reported in tagged
// lines on standard output); Runner.cpp holds the selection both read.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "CheckHost.h"

namespace validate {

inline const char* const kTag = "@kyrvalidate ";
// The child that decides, once per run, whether the plugin's pictures repeat.
inline const char* const kRepeatabilityChild = "repeatability";
// A single call into the plugin that takes longer than this is a hang.
constexpr int kCallLimitSeconds = 180;
// A child that writes nothing for this long has stopped answering even its
// own watchdog: the parent ends it.
constexpr int kSilenceLimitSeconds = kCallLimitSeconds + 30;
// A check running this long says so again, so a long one is never silent.
constexpr int kProgressSeconds = 5;
using Clock = std::chrono::steady_clock;
// The frame shares: every frame under the first limit; from each limit,
// eight times the one before it, a quarter of the frames again.
constexpr int kFrameShareFirstMs = 40;
constexpr int kFrameShareLimitStep = 8;
constexpr int kFrameShareStep = 4;
constexpr int kFrameShareLeast = 64;

// The checks of `group` the settings run, in the order its children run them.
std::vector<Check> ChecksAt(const Group& group, const Settings& settings);

// The child: writes one tagged line.
void Emit(const std::string& line);

}  // namespace validate
