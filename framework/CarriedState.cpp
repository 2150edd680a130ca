/*
 * Within a frame, Beat and PhysicsStep write only the next values and raise flags, and Commit
 * moves them into the lasting fields and lowers the flags. Until then Gap and TrailStep still
 * answer from the frames before.
 */
#include "CarriedState.h"

#include <algorithm>

double LimitedStep(double gap) { return std::clamp(gap, kMinStepSeconds, kMaxStepSeconds); }

std::optional<double> CarriedState::Gap(Carried what, double now) const {
    const double before = last[Index(what)];
    const double gap = now - before;
    // A negative `before` is kNever. A gap of exactly 0 passes and is returned as 0, not as none.
    if (before < 0.0 || gap < 0.0 || gap > kCarriedRules[Index(what)].longestGap) return std::nullopt;
    return gap;
}

float CarriedState::Beat(float phase) {
    // From 0.9 to 0.1 the test is 0.4 > 0.1, so a bar is added; from 0.5 to 0.3 it is 0.0 > 0.3,
    // so none is.
    nextBars = bars + (lastPhase - 0.5f > phase ? 1.0f : 0.0f);
    nextPhase = phase;
    beatRead = true;
    return nextBars + phase;
}

float CarriedState::PhysicsStep(double now) {
    const std::optional<double> gap = Gap(Carried::Physics, now);
    Stepped(Carried::Physics);
    // A gap of 0 takes the default 1/60 s, not the 1/240 s minimum; a gap of 0.5 s is cut to 1/15
    // s.
    const double dt = gap && *gap > 0.0 ? LimitedStep(*gap) : static_cast<double>(kDefaultStepSeconds);
    nextFrameTime = static_cast<float>(dt);
    stepRead = true;
    return nextFrameTime;
}

void CarriedState::Commit(double now) {
    for (int i = 0; i < kSteppedCount; ++i) {
        if (stepped[i]) last[i] = now;
        stepped[i] = false;
    }
    if (beatRead) bars = nextBars, lastPhase = nextPhase;
    if (stepRead) frameTime = nextFrameTime;
    if (debrisStepped) debris = nextDebris;
    if (shaderAdvanced) shader = nextShader;
    beatRead = stepRead = debrisStepped = shaderAdvanced = false;
}

void CarriedState::Clean() {
    for (int i = 0; i < kSteppedCount; ++i) {
        if (!kCarriedRules[i].keptByClean) last[i] = kNever;
        stepped[i] = false;
    }
    if (!kCarriedRules[Index(Carried::Beat)].keptByClean) bars = lastPhase = 0.0f;
    if (!kCarriedRules[Index(Carried::FrameTime)].keptByClean) frameTime = kDefaultStepSeconds;
    if (!kCarriedRules[Index(Carried::Debris)].keptByClean) debris = DebrisCarry{};
    if (!kCarriedRules[Index(Carried::Shader)].keptByClean) shader = ffglqs::ShaderClock{};
    beatRead = stepRead = debrisStepped = shaderAdvanced = false;
}
