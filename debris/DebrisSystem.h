// The GPU particle system: 96 pieces that break off the moving subject,
// carry its picture and fly, bounce and fade by their material. The state
// lives in two sets of four 96 x 1 RGBA32F textures and two 384 x 256
// atlases; each frame reads one set and writes the other. Nothing of the
// pieces exists on the CPU. The render (DebrisRender) draws the output.
#pragma once

#include <cstdint>
#include <memory>

#include "DebrisMaterials.h"
#include "DebrisRender.h"
#include "framework/DebrisRoute.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"
#include "shaders/DebrisShaders.h"

namespace debris {

constexpr int kStateTextures = 4;
constexpr TargetSize kAtlasSize{384, 256};  // 12 x 8 cells of 32 x 32
constexpr int kSeedPeriod = 9973;           // frames
constexpr double kClockWrap = 4096.0;       // seconds

// The fragment texts of the programs (tests give broken ones).
struct DebrisSources {
    const char* sim = kDebrisSimFS;
    const char* atlas = kDebrisAtlasFS;
    const char* render = kDebrisRenderFS;
    const char* bin = kDebrisBinFS;
    bool cloudsAtHalfResolution = true;  // off: the full-resolution clouds (tests' reference)
};

class DebrisSystem final : public DebrisRoute {
public:
    // `autoRow` is the row the Material option "Auto" stands for.
    explicit DebrisSystem(DebrisMaterialId autoRow, DebrisSources texts = {});

    const std::vector<std::string>& MaterialLabels() const override { return MaterialOptionLabels(); }
    // Debris above the off gate, with a material other than "None".
    bool Wanted(const DebrisControls& controls) const override;
    bool Ensure(const DebrisControls& controls, TargetSize scaled) override;
    RenderTarget& EffectTarget() override { return *effectSlot.Target(); }
    void Step(const DebrisFrame& frame, gl::ScreenQuad& quad) override;
    bool BuildAhead() override;
    bool ProgramsReadyFor(const DebrisControls& controls) const override;
    std::unique_ptr<DebrisRoute> Twin() const override;
    void Release() override;

    // What survives Release, for tests and diagnostics.
    uint32_t FrameCounter() const { return counter; }
    DebrisMaterialId AutoMaterial() const { return autoMaterial; }
    double Clock() const { return clock; }
    int CurrentSet() const { return index; }

private:
    bool EnsurePrograms(const DebrisControls& controls);
    bool StatePresent() const;
    bool MakeState();
    void ReleaseState();

    DebrisMaterialId autoMaterial;
    // The simulation's programs compile together; a failure is latched
    // until Release, as the render latches its own.
    DebrisSources sources;
    gl::Program simProgram;
    gl::Program atlasProgram;
    DebrisRender render;

    PoolSlot effectSlot;  // the effect target, W' x H', from the shared pool
    RenderTarget state[2][kStateTextures];
    RenderTarget atlas[2];
    TargetSize recorded;  // the size the state was last ensured for

    int index = 0;  // the current set (state and atlas)
    uint32_t counter = 0;
    double clock = 0.0;
};

std::unique_ptr<DebrisRoute> MakeDebrisSystem(DebrisMaterialId autoMaterial);

}  // namespace debris
