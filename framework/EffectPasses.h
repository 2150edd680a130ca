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

#include "Frame.h"
#include "MainVariants.h"
#include "MemoryPasses.h"
#include "ReachPass.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"

// How often the effect pass took its fast paths, for tests and diagnostics.
struct EffectPassCounts {
    long variantFrames = 0;  // frames a variant drew
    long regionFrames = 0;   // frames drawn by regions
    long reachFrames = 0;    // frames drawn only over the tiles the look can reach
    long everywhereFrames = 0;  // frames drawn over every pixel, the look having reached every tile lately
};

class EffectPass {
public:
    // Compiles the full program (the kit's main program: `fullFragment`
    // behind the effect vertex stage) and the reach's; variants follow on need.
    bool Init(MainSources mainSources, const std::string& vertex, const std::string& fullFragment);
    // Asks for the variant of `features` ahead of the first frame; a variant
    // that fails only costs speed.
    void Prepare(const MainFeatures& features);
    // Asks for the next variant a live change from `features` leads to
    // (the studio 3D step with the volume light, the reveal; each with the
    // pair the drawing by regions takes) not asked for yet; false when
    // every one was.
    bool BuildAhead(const MainFeatures& features);
    // Draws the main program with this frame's uniforms into `destination`
    // (an offscreen target sets its own `resolution`). `look` is how far
    // the effect's text reads from a pixel this frame, when it can say.
    void Draw(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, const PassTarget& destination,
              bool offscreen, const MainFeatures& features, const FastPaths& fast,
              const std::optional<LookReach>& look, gl::ScreenQuad& quad);
    // Draws the variants of one live change from `features` (the studio 3D
    // step with the volume light, or the reveal) once, as this frame would
    // draw them, into a small target of its own, when they are built and
    // were never drawn: a renderer that compiles a program at its first
    // draw (llvmpipe) has then done so before a frame of the show draws
    // with it. False when there is none to warm up this frame.
    bool WarmUp(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory,
                const MainFeatures& features, const FastPaths& fast, gl::ScreenQuad& quad);
    const EffectPassCounts& Counts() const { return counts; }
    void Release();

private:
    // The variant of `features` when ready (asking for it on the way), else null.
    ShaderProgram* VariantOf(const MainFeatures& features);
    // The live changes a frame of `features` may lead to, as BuildAhead
    // asks for them: each with the pair the drawing by regions takes.
    static std::vector<MainFeatures> ChangesFrom(const MainFeatures& features);

    MainSources sources;
    gl::Program full;  // every feature; draws until a frame's variant is ready
    MainVariants variants;
    ReachPass reach;
    EffectPassCounts counts;
    std::bitset<MainFeatures::kCount> drawn;  // the feature sets a frame or a warm-up drew
    RenderTarget warmTarget;
};
