// The mask field at 480 texels across: the mask (and, for an effect with
// motion, the motion field from the same reads of the input), two blurs
// drawn by regions, and the temporal stabiliser.
#pragma once

#include "FieldRegions.h"
#include "FramePass.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"
#include "shaders/SharedNumbers.h"

// The blur reads this many texels beyond a texel along its direction (the
// wide blur's outer tap).
constexpr int kFieldBlurReach = FX_BLUR_WIDE_TAPS * FX_BLUR_WIDE_STEP;

// Reads the analysis' input; writes its mask and, for an effect with
// motion, its motion field.
class MaskFieldPass : public FramePass {
public:
    // The region flags it declares, which the physics shares.
    FieldRegionFlags& RegionFlags() { return flags; }
    // Whether the effect has a motion field; before Declare.
    void Configure(bool hasMotion) { withMotion = hasMotion; }
    const char* Name() const override { return "mask field"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Fields; }
    // The programs, the mask work, the mask pair and, with motion, the
    // motion pair (which starts from transparent black) and the
    // framebuffer that draws it with the mask.
    void Declare(FrameResources& resources) override;
    // Draws this frame's mask (and motion) field from the input.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    FieldRegionFlags flags;
    bool withMotion = false;
    gl::Program maskProgram;  // mask_field.frag, with the motion field when the effect has it
    gl::Program blurProgram;  // field_blur.frag, by regions
    gl::Program stabProgram;  // field_stab.frag
    gl::RenderTarget& Work(int i) const { return *work[i].Target(); }

    gl::PoolSlot work[2];           // the mask and its blur before the stabiliser
    gl::PingPong mask;
    gl::PingPong motion;
    gl::OutputPair maskMotion;  // draws the mask (work[0]) and the motion pair's next target at once
};
