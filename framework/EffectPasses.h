// The effect pass: the main program (the effect's text in the framework's
// wrapper) with every field and memory texture bound, drawn into the
// output route's destination. It draws with a variant of the program that
// leaves out the features the frame has off and, when the inertia taps are
// live, by regions: regions the taps cannot move draw with the variant
// without them; and where the effect says how far it reads, only over the
// tiles the look can reach, the others cleared (FastPaths chooses).
#pragma once

#include <bitset>
#include <optional>
#include <string>

#include "FramePass.h"
#include "MainVariants.h"
#include "MemoryPasses.h"
#include "ReachMap.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"

// How often the effect pass took its fast paths, for tests and diagnostics.
struct EffectPassCounts {
    long variantFrames = 0;  // frames a variant drew
    long regionFrames = 0;   // frames drawn by regions
    long reachFrames = 0;    // frames drawn only over the tiles the look can reach
    long everywhereFrames = 0;  // frames drawn over every pixel, the look having reached every tile lately
};

// The texts of the main program: the kit's main program (the full
// fragment text behind the effect vertex stage), and what its variants are
// built from.
struct EffectSources {
    MainSources main;
    std::string vertex;
    std::string fullFragment;
};

// Reads the whole record; draws into its destination.
class EffectPass : public FramePass {
public:
    // Before Declare.
    void Configure(EffectSources texts) { sources = std::move(texts); }
    const char* Name() const override { return "effect"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Main; }
    // The full program and the reach's; variants follow on need.
    void Declare(FrameResources& resources) override;
    // Asks for the variant of the first frame's features ahead of it; a
    // variant that fails only costs speed.
    void Start(const FrameRecord& first) override;
    // Draws the main program with this frame's uniforms into the record's
    // destination (an offscreen target sets its own `resolution`), for its
    // features and look.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
    // Asks for the next variant a live change from the frame's features
    // leads to (the studio 3D step with the volume light, the reveal; each
    // with the pair the drawing by regions takes) not asked for yet.
    bool BuildAhead(const FrameRecord& record) override;
    // Draws the variants of one live change from the frame's features (the
    // studio 3D step with the volume light, or the reveal) once, as this
    // frame would draw them, into a small target of its own, when they are
    // built and were never drawn: a renderer that compiles a program at its
    // first draw (llvmpipe) has then done so before a frame of the show
    // draws with it.
    void WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) override;
    const EffectPassCounts& Counts() const { return counts; }

private:
    void Draw(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, const gl::PassTarget& destination,
              bool offscreen, const MainFeatures& features, const FastPaths& fast,
              const std::optional<LookReach>& look, gl::ScreenQuad& quad);
    // The variant of `features` when ready (asking for it on the way), else null.
    gl::ShaderProgram* VariantOf(const MainFeatures& features);
    // The live changes a frame of `features` may lead to, as BuildAhead
    // asks for them: each with the pair the drawing by regions takes.
    static std::vector<MainFeatures> ChangesFrom(const MainFeatures& features);

    EffectSources sources;
    gl::Program full;  // every feature; draws until a frame's variant is ready
    MainVariants variants;
    ReachMap reach;
    EffectPassCounts counts;
    std::bitset<MainFeatures::kCount> drawn;  // the feature sets a frame or a warm-up drew
    gl::RenderTarget warmTarget;
};
