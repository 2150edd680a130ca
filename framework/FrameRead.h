// Reading a frame: the host's record, the clocks and the parameters become
// one FrameIn, by one pure function. Nothing else in the frame reads a
// parameter; the main program's features are derived from the FrameIn.
#pragma once

#include "CommonParams.h"
#include "Frame.h"
#include "MainVariants.h"
#include "ProgramAssembly.h"
#include "sdk/FFGLPlugin.h"

// What set-up fixed that the reading depends on.
struct FrameSetup {
    CommonParams params;
    bool motionReveal = false;
    bool genericInertia = false;
    assembly::Switches mainSwitches;  // the full main program's
    bool volumeFollowsParam = false;  // every volume light of the effect takes Volume_3D
};

// The input texture as the frame uses it.
using InputRecord = ffglqs::InputTexture;

// The clocks after this frame's advance.
struct FrameClocks {
    double hostTime = 0.0;
    float beatClock = 0.0f;
    float stepDt = 1.0f / 60.0f;
    float trailDt = 1.0f / 60.0f;
};

// The frame's values. `host` is the framebuffer and viewport on entry,
// `field` the analysis fields' size; the shared uniforms carry every
// parameter's value as shaders see it (the default for a non-finite one); a
// parameter the effect lacks takes the value its pass uses without it.
FrameIn ReadFrameIn(const FrameSetup& setup, const ffglqs::SharedUniforms& shared, const gl::PassTarget& host,
                    gl::TargetSize field, const InputRecord& input, const FrameClocks& clocks);

// The main program's features a frame uses, by the values the shaders see.
MainFeatures FeaturesOf(const FrameSetup& setup, const FrameIn& in);

// d^(60 dt) with d limited to 0..0.999: the share a trail keeps per 1/60 s,
// whatever the frame rate.
float DecayFactor(float d, float dt);
