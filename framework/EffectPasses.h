// The effect pass: the main program (the effect's text in the framework's
// wrapper) with every field and memory texture bound, drawn into the
// output route's destination. It draws with a variant of the program that
// leaves out the features the frame has off and, when the inertia taps are
// live, by regions: regions the taps cannot move draw with the variant
// without them (FastPaths chooses).
#pragma once

#include <functional>
#include <string>

#include "Frame.h"
#include "MainVariants.h"
#include "MemoryPasses.h"
#include "gl/ShaderProgram.h"

// The main program as the effect pass draws it; the plugin kit owns it.
struct MainProgram {
    ShaderProgram* full = nullptr;  // the program the kit compiled and uploaded this frame's uniforms to
    MainVariants::SourceOf variantSource;  // the fragment text of a variant
    UniformSetter uploadShared;            // the kit's uniforms, for a variant
    std::function<void(ShaderProgram&)> draw;  // draws the quad, with the effect's hooks around it
};

// How often the effect pass took its fast paths, for tests and diagnostics.
struct EffectPassCounts {
    long variantFrames = 0;  // frames a variant drew
    long regionFrames = 0;   // frames drawn by regions
};

class EffectPass {
public:
    // Asks for the variant of `features` ahead of the first frame; a variant
    // that fails only costs speed.
    void Prepare(const MainFeatures& features, const MainProgram& main);
    void Draw(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, const PassTarget& destination,
              bool offscreen, const MainFeatures& features, const MainProgram& main, const FastPaths& fast,
              gl::ScreenQuad& quad);
    const EffectPassCounts& Counts() const { return counts; }
    void Release() { variants.Release(); }

private:
    // The variant of `features` when ready (asking for it on the way), else null.
    ShaderProgram* VariantOf(const MainFeatures& features, const MainProgram& main);

    MainVariants variants;
    EffectPassCounts counts;
};
