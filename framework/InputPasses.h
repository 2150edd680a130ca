// Input passes: the stabiliser that smooths the input's alpha over time,
// and the motion reveal trail computed from two stabilised frames. Both
// work at the stabiliser's size (the input's allocation, or the scaled
// size at a reduced render scale).
#pragma once

#include "Frame.h"
#include "gl/PingPong.h"
#include "gl/Program.h"

// What the input passes hand on.
struct InputSlice {
    TextureRef input;                  // the stabilised input, or the host's when the stabiliser did not run
    std::optional<TextureRef> reveal;  // the trail, once made (it is kept while the reveal is off)
};

class InputStabiliserPass {
public:
    bool Init();
    // Stabilises the input when the frame wants it (edge smoothing on a
    // person, or the reveal), and moves the reveal trail on from it when
    // the reveal is wanted.
    InputSlice Run(const FrameIn& in, gl::ScreenQuad& quad);
    void Release();

private:
    // The stabilised input, or none when the stabiliser cannot run.
    std::optional<TextureRef> Stabilise(const FrameIn& in, gl::ScreenQuad& quad);
    void RunRevealTrail(const FrameIn& in, gl::ScreenQuad& quad);

    gl::Program stabProgram;      // input_stab.frag
    gl::Program resampleProgram;  // input_stab.frag resampling, on the first reduced-scale frame
    gl::Program revealProgram;    // reveal_motion.frag, on the first reveal frame
    gl::PingPong input;
    gl::PingPong reveal;  // released whenever the stabiliser's size changes
    bool active = false;        // the stabiliser was wanted last frame
    bool revealWanted = false;  // the reveal was wanted last frame
};
