// Memory passes, for effects that enable them: past frames (a ring of
// copies of the input), the pre-pass (the effect's own fxPre at a reduced
// size) and the state passes (the effect's fxState on a pair that carries
// it from frame to frame). Each runs when enabled and writes what it holds
// into the frame's EffectMemory, which the later passes read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Frame.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"

// Past frames an effect may keep.
constexpr int kEchoSlots = 4;

struct HistorySettings {
    int count = 0;  // past frames, 0..kEchoSlots; 0 switches the history off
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

// What the memory passes hold for this frame's later passes; a texture is
// 0 while its pass is off or its target absent.
// The past frames the ring holds, newest first; with fewer than the slots,
// the oldest repeats.
struct EchoFrames {
    GLuint frames[kEchoSlots] = {};
    float age[kEchoSlots] = {};
    int count = 0;
};

// What the memory passes hold for a frame; each absent when its pass is off.
struct EffectMemory {
    std::optional<EchoFrames> echo;
    std::optional<TextureRef> pre;
    std::optional<TextureRef> state;
    float stateDt = 1.0f / 60.0f;
};

// The memory textures on their units (past frames, state, pre-pass), after
// EffectInputs; and the uniforms that describe them (ages, texel sizes, the
// state's step).
void AddMemoryInputs(std::vector<PassInput>& inputs, const EffectMemory& memory);
void SetMemoryUniforms(ShaderProgram& program, const EffectMemory& memory);

class HistoryPass {
public:
    void Configure(HistorySettings s) { settings = s; }
    bool Enabled() const { return settings.count > 0; }
    bool Init();
    void Release();

    // Copies the input into the ring when the delay has passed since the
    // last copy (the effect's Delay, or the set delay without one); a fresh
    // ring or a gap in host time fills every copy. The ring as the effect
    // pass reads it goes into `memory`.
    void Run(const FrameIn& in, const Analysis& analysis, EffectMemory& memory, gl::ScreenQuad& quad);

private:
    void Capture(const FrameIn& in, GLuint input, gl::ScreenQuad& quad);
    void Describe(double now, EffectMemory& memory) const;

    // Makes the first `count` copies when the ring is absent or of another
    // size; all or none (`size` stays empty on failure). True when the ring
    // had to be made, whether or not that succeeded: its copies are stale.
    bool Ensure(TargetSize wanted);

    HistorySettings settings;
    gl::Program copyProgram;  // input_copy.frag
    RenderTarget echo[kEchoSlots];
    TargetSize size;  // empty while the ring is absent
    int writeIndex = 0;
    double clock = -1.0;
    double times[kEchoSlots] = {};
};

// The pass programs are the effect's own text, assembled with the header.
class PrePass {
public:
    void Enable(PreSettings s) {
        enabled = true;
        settings = s;
    }
    bool Enabled() const { return enabled; }
    bool Init(const char* vertex, const std::string& fragment);
    void Release();

    // Draws fxPre over this frame's fields, with the header's uniforms.
    void Run(const FrameIn& in, const Analysis& analysis, EffectMemory& memory, gl::ScreenQuad& quad);

private:
    void Describe(EffectMemory& memory) const;

    bool enabled = false;
    PreSettings settings;
    gl::Program program;
    RenderTarget target;
    TargetSize size;  // empty while the target is absent
};

class StatePass {
public:
    void Enable(StateSettings s) {
        enabled = true;
        settings = s;
    }
    bool Enabled() const { return enabled; }
    bool Init(const char* vertex, const std::string& fragment);
    void Release();

    // Steps the state `iterations` times; reads the pre-pass in `memory`.
    void Run(const FrameIn& in, const Analysis& analysis, EffectMemory& memory, gl::ScreenQuad& quad);

private:
    void Step(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, gl::ScreenQuad& quad);
    void Describe(EffectMemory& memory) const;

    bool enabled = false;
    StateSettings settings;
    gl::Program program;
    gl::PingPong state;
    double clock = -1.0;
    float stepDt = 1.0f / 60.0f;
};
