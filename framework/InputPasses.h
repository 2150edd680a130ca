// Input passes: the stabiliser that smooths the input's alpha over time,
// and the motion reveal trail computed from two stabilised frames. Both
// work at the stabiliser's size (the input's allocation, or the scaled
// size at a reduced render scale).
#pragma once

#include "FramePass.h"
#include "gl/PingPong.h"
#include "gl/Program.h"

// Writes the analysis' input (the stabilised input, or the host's when the
// stabiliser did not run), its inputBlocks (a texel per FX_REACH_BLOCK
// square: 1 where it holds an alpha, when the stabiliser drew by tiles)
// and the reveal trail, once made (it is kept while the reveal is off).
class InputStabiliserPass : public FramePass {
public:
    // Whether the effect has the motion reveal (its trail is built ahead).
    void Configure(bool withReveal) { hasReveal = withReveal; }
    const char* Name() const override { return "input stabiliser"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Stab; }
    void Declare(FrameResources& resources) override;
    // Stabilises the input when the frame wants it (edge smoothing on a
    // person, or the reveal), and moves the reveal trail on from it when
    // the reveal is wanted. With fast.stabTiles it draws only the tiles
    // whose input, last output or older output holds an alpha: elsewhere
    // it would draw zero over the zero its target holds.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
    // The programs it makes on first need: the resampling, and the reveal
    // trail's.
    bool BuildAhead(const FrameRecord& record) override;

private:
    // The stabilised input, or none when the stabiliser cannot run.
    std::optional<TextureRef> Stabilise(const FrameIn& in, const PersonMatte& matte, const FastPaths& fast,
                                        gl::ScreenQuad& quad);
    // Draws the stabiliser into the pair's Next over the tiles that can
    // hold anything; false (nothing drawn) when the blocks are not known.
    bool StabiliseByTiles(const FrameIn& in, const std::vector<gl::PassInput>& inputs, const gl::UniformSetter& uniforms,
                          gl::ScreenQuad& quad);
    // The alpha blocks of the output just drawn (the pair's Current), read
    // only where its input or the previous output held an alpha when `tiled`.
    void OutputBlocks(bool tiled, gl::ScreenQuad& quad);
    void RunRevealTrail(const FrameIn& in, gl::ScreenQuad& quad);

    gl::Program stabProgram;      // input_stab.frag
    gl::Program resampleProgram;  // input_stab.frag resampling, on the first reduced-scale frame
    gl::Program matteProgram[2];  // input_stab.frag keyed by the person matte (FX_MATTE): [1] resampling
    gl::Program revealProgram;    // reveal_motion.frag, on the first reveal frame
    gl::Program blocksProgram;     // reach_blocks.frag: the alpha blocks of the host's input and of each output
    gl::Program drawnBlocksProgram;  // reach_blocks.frag of an output drawn by tiles (FX_STABILISED)
    gl::Program tilesProgram;      // stab_tiles.frag
    gl::Program tiledStabProgram;  // input_stab.frag through the region stage
    gl::PingPong input;
    gl::PingPong reveal;  // released whenever the stabiliser's size changes
    TargetGroup* pairs = nullptr;  // input, at the stabiliser's size
    TargetGroup* trail = nullptr;  // reveal, at the same size
    gl::RenderTarget hostBlocks;   // the host input's alpha blocks, this frame
    gl::RenderTarget outBlocks[2];  // each target's alpha blocks, as last drawn; [current] is the pair's Current
    bool outBlocksKnown[2] = {false, false};
    int current = 0;
    gl::RenderTarget stabTiles;    // a texel per tile of the target: 1 where it is drawn
    bool hasReveal = false;
    bool active = false;        // the stabiliser was wanted last frame
    bool revealWanted = false;  // the reveal was wanted last frame
};
