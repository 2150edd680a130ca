// The GPU particle system: 96 pieces that break off the moving subject,
// carry its picture and fly, bounce and fade by their material. The state
// lives in two sets of four 96 x 1 RGBA32F textures and two 384 x 256
// atlases; each frame reads one set and writes the other. Nothing of the
// pieces exists on the CPU.
//
// Before the render, a binning pass writes for each kTilePixels square of
// the output the set of pieces that can touch it (one RGBA32UI texel, a bit
// per piece), so that a pixel shades only its tile's pieces.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/DebrisRoute.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"
#include "shaders/DebrisShaders.h"

namespace debris {

constexpr int kDebrisPieces = 96;
constexpr int kStateTextures = 4;
constexpr TargetSize kAtlasSize{384, 256};  // 12 x 8 cells of 32 x 32
constexpr int kSeedPeriod = 9973;           // frames
constexpr int kTilePixels = 64;             // side of a binning tile, output pixels
constexpr double kClockWrap = 4096.0;       // seconds

// The fragment texts of the three programs (tests give broken ones).
struct DebrisSources {
    const char* sim = kDebrisSimFS;
    const char* atlas = kDebrisAtlasFS;
    const char* render = kDebrisRenderFS;
    const char* bin = kDebrisBinFS;
};

// The binning target's size for an output: one texel per tile, a partial
// tile at the right and top edges included.
TargetSize TileGrid(TargetSize output);

class DebrisSystem final : public DebrisRoute {
public:
    explicit DebrisSystem(DebrisSources texts = {}) : sources(texts) {}

    bool Ensure(TargetSize scaled, TargetSize output) override;
    RenderTarget& EffectTarget() override { return *effectSlot.Target(); }
    void Step(const DebrisFrame& frame, ffglex::FFGLScreenQuad& quad) override;
    void Release() override;

    // What survives Release, for tests and diagnostics.
    uint32_t FrameCounter() const { return counter; }
    double Clock() const { return clock; }
    int CurrentSet() const { return index; }

private:
    bool EnsurePrograms();
    bool StatePresent() const;
    bool MakeState();
    void ReleaseState();

    // The four programs compile together; a failure is latched until Release.
    DebrisSources sources;
    ShaderProgram simProgram;
    ShaderProgram atlasProgram;
    ShaderProgram renderProgram;
    ShaderProgram binProgram;
    bool programsFailed = false;

    PoolSlot effectSlot;  // the effect target, W' x H', from the shared pool
    RenderTarget state[2][kStateTextures];
    RenderTarget atlas[2];
    RenderTarget tiles;  // the binning target, TileGrid(output)
    TargetSize recorded;  // the size the state was last ensured for

    int index = 0;  // the current set (state and atlas)
    uint32_t counter = 0;
    double clock = 0.0;
};

std::unique_ptr<DebrisRoute> MakeDebrisSystem();

}  // namespace debris
