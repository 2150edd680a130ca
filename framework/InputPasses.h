// Input passes: the stabiliser that smooths the input's alpha over time,
// and the motion reveal trail computed from two stabilised frames. Both
// work at the stabiliser's size (the input's allocation, or the scaled
// size at a reduced render scale).
#pragma once

#include "Frame.h"
#include "gl/PingPong.h"
#include "gl/Program.h"

class InputStabiliserPass {
public:
    bool Init();
    // Stabilises the input when the frame wants it (edge smoothing on a
    // person, or the reveal); the texture the later passes read, the host's
    // input when the stabiliser did not run.
    GLuint Run(const FrameIn& in, gl::ScreenQuad& quad);
    // Moves the reveal trail on from this frame's stabilised input.
    void RunRevealTrail(const FrameIn& in, gl::ScreenQuad& quad);
    // The trail, once made (it is kept while the reveal is off); else 0.
    GLuint Reveal() const { return reveal.IsPresent() ? reveal.Current().Texture() : 0; }
    void Release();

private:
    gl::Program stabProgram;      // input_stab.frag
    gl::Program resampleProgram;  // input_stab.frag resampling, on the first reduced-scale frame
    gl::Program revealProgram;    // reveal_motion.frag, on the first reveal frame
    gl::PingPong input;
    gl::PingPong reveal;  // released whenever the stabiliser's size changes
    bool active = false;        // the stabiliser ran last frame
    bool revealWanted = false;  // the reveal was wanted last frame
    bool ranThisFrame = false;
};
