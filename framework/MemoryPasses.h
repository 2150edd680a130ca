// Memory passes, for effects that enable them: past frames (a ring of
// copies of the input), the pre-pass (the effect's own fxPre at a reduced
// size) and the state passes (the effect's fxState on a pair that carries
// it from frame to frame). Each runs when enabled and writes what it holds
// into the frame's EffectMemory, which the later passes read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FramePass.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"

struct EchoSettings {
    int count = 0;  // past frames, 0..kEchoSlots; 0 switches the echo off
    float scale = 0.5f;
    float delaySeconds = 0.1f;
};

struct PreSettings {
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int fixedWidth = 0;
    int fixedHeight = 0;
};

struct StateSettings {
    float scale = 1.0f;
    int iterations = 1;
};

// The memory textures on their units (past frames, state, pre-pass), after
// EffectInputs; and the uniforms that describe them (ages, texel sizes, the
// state's step).
void AddMemoryInputs(std::vector<gl::PassInput>& inputs, const EffectMemory& memory);
void SetMemoryUniforms(gl::ShaderProgram& program, const EffectMemory& memory);

// Reads the analysis' input; writes the memory's echo.
class EchoPass : public FramePass {
public:
    // Before Declare.
    void Configure(EchoSettings s) { settings = s; }
    bool Enabled() const { return settings.count > 0; }
    const char* Name() const override { return "echo"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Echo; }
    void Declare(FrameResources& resources) override;
    // Copies the input into the ring when the delay has passed since the
    // last copy (the effect's Delay, or the set delay without one); a fresh
    // ring or a gap in host time fills every copy.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    void Capture(const FrameIn& in, const PictureRef& input, PassContext& context);
    void Describe(double now, EffectMemory& memory) const;

    EchoSettings settings;
    gl::Program copyProgram;  // input_copy.frag
    gl::RenderTarget echo[kEchoSlots];
    TargetGroup* ring = nullptr;  // the first `count` of echo, made together
    int writeIndex = 0;
    double times[kEchoSlots] = {};
};

// The texts of a memory pass's program: the effect's own, assembled with
// the header.
struct MemorySources {
    std::string vertex;
    std::string fragment;
};

// A memory pass as an effect switches it on: its settings and its texts.
template <class Settings>
struct MemorySetup {
    Settings settings;
    MemorySources sources;
};

// What the pre and state passes share: the effect's own program, switched
// on with its settings.
template <class Settings>
class EffectProgramPass : public FramePass {
public:
    // Before Declare; none leaves the pass off.
    void Configure(std::optional<MemorySetup<Settings>> setup) {
        enabled = setup.has_value();
        if (setup) settings = setup->settings, sources = std::move(setup->sources);
    }

protected:
    bool enabled = false;
    Settings settings;
    MemorySources sources;
    gl::Program program;
    TargetGroup* group = nullptr;  // the pass's targets, at its size
};

// Reads the analysis; writes the memory's pre.
class PrePass : public EffectProgramPass<PreSettings> {
public:
    const char* Name() const override { return "pre"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Pre; }
    void Declare(FrameResources& resources) override;
    // Draws fxPre over this frame's fields, with the header's uniforms.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    void Describe(EffectMemory& memory) const;

    gl::RenderTarget target;
};

// Reads the analysis and the memory's pre; writes the memory's state.
class StatePass : public EffectProgramPass<StateSettings> {
public:
    const char* Name() const override { return "state"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::State; }
    void Declare(FrameResources& resources) override;
    // Steps the state `iterations` times.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    void Step(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, PassContext& context);
    void Describe(EffectMemory& memory) const;

    gl::PingPong state;
    float stepDt = 1.0f / 60.0f;
};
