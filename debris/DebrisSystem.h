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
#include "framework/FrameResources.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"
#include "debris/shaders/Shaders.h"

namespace debris {

constexpr int kStateTextures = 4;
constexpr gl::TargetSize kAtlasSize{384, 256};  // 12 x 8 cells of 32 x 32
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

    void Declare(FrameResources& resources) override;
    gl::RenderTarget* Ensure(const DebrisControls& controls, gl::TargetSize scaled, gl::TargetSize output) override;
    DebrisCarry Step(const DebrisFrame& frame, gl::ScreenQuad& quad) override;
    bool BuildAhead() override;
    bool ProgramsReadyFor(const DebrisControls& controls) const override;
    std::unique_ptr<DebrisRoute> Twin() const override;

    // What survives Release, for tests and diagnostics.
    DebrisMaterialId AutoMaterial() const { return autoMaterial; }

private:
    // Debris above the off gate, with a material other than "None".
    bool Wanted(const DebrisControls& controls) const;
    gl::RenderTarget& EffectTarget() { return *effectSlot.Target(); }
    bool EnsurePrograms(const DebrisControls& controls);
    // The state and the atlases, cleared when made, all or none.
    bool EnsureState();

    DebrisMaterialId autoMaterial;
    // The simulation's programs compile together; a failure is latched
    // until Release, as the render latches its own.
    DebrisSources sources;
    gl::Program simProgram;
    gl::Program atlasProgram;
    DebrisRender render;

    gl::PoolSlot effectSlot;  // the effect target, W' x H', from the shared pool
    gl::RenderTarget state[2][kStateTextures];
    gl::RenderTarget atlas[2];
    TargetGroup* stateGroup = nullptr;  // the state textures, kDebrisPieces x 1
    TargetGroup* atlasGroup = nullptr;  // the atlases
    gl::TargetSize recorded;  // the size the state was last ensured for

    int index = 0;  // the current set (state and atlas)
};

std::unique_ptr<DebrisRoute> MakeDebrisSystem(DebrisMaterialId autoMaterial);

}  // namespace debris
