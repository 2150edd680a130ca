// Body physics and the inertia's field. One physics step is the flow's
// linear terms (once per texel, read between texels by the step), a float
// copy of what the step's neighbour taps read, and the step itself, which
// writes the spring state and the physics field (body velocity, spring
// displacement) at once; the terms and the step draw by regions. The
// inertia's field is the low-pass of the displacement for large outputs,
// else its float copy for the main program's taps and the flags of the
// main pass's regions the taps may move.
#pragma once

#include "FieldRegions.h"
#include "FramePass.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"
#include "shaders/SharedNumbers.h"

// Texels the physics terms reach beyond the field on each side: the flow's
// window (two taps of 1.5 texels) and its central difference stay inside.
constexpr int kPhysicsTermsMargin = 4;
// The step reads its own fields (mask, physics, spring, and the terms of
// the mask and the spring) up to kPhysicsReach texels beyond a texel: the
// flow's window reads the terms three texels away and its filter one more,
// and each term reads the mask a texel away and its filter one more (6),
// and a texel more for the rounding of coordinates.
constexpr int kPhysicsReach = 7;
// The terms read the mask a texel away and the spring at the texel, each
// through the filter (2), and a texel more for the rounding.
constexpr int kPhysicsTermsReach = 3;

// A main pass with the inertia taps draws by regions, kInertiaRegionGrid
// across and down: regions where the displacement is exactly zero draw
// without the taps.
constexpr int kInertiaRegionGrid = 8;
// The taps' largest offset (texture units, x scaled by height over width),
// and the length under which a region's displacement is quiet: the taps'
// mean is then under the wrapper's quiet edge (with a margin far above
// float rounding), where its smoothstep is exactly zero.
constexpr float kInertiaTapRadius = static_cast<float>(FX_INERTIA_TAP_RADIUS);
constexpr float kInertiaQuietBound = static_cast<float>(FX_INERTIA_QUIET_EDGE) - 0.0001f;

// Reads the analysis' mask; writes its physics field.
class PhysicsPass : public FramePass {
public:
    // The region flags it shares with the mask field; before Declare.
    void Configure(FieldRegionFlags& regionFlags) { flags = &regionFlags; }
    const char* Name() const override { return "physics"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Fields; }
    // The programs, the physics and spring pairs (from transparent black),
    // the terms and taps targets and the framebuffer that draws both pairs.
    void Declare(FrameResources& resources) override;
    // One step of `in.stepDt` from this frame's mask field.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

    // The pairs the next step reads: the newest physics and spring fields.
    gl::PingPong& PhysicsPair() { return phys; }
    gl::PingPong& SpringPair() { return spring; }

private:
    void Advance();  // the pairs' next targets become current

    FieldRegionFlags* flags = nullptr;
    gl::Program plainProgram;  // physics.frag computing its terms itself, on the first plain frame
    gl::Program termsProgram;  // physics_terms.frag, by regions
    gl::Program stepProgram;   // physics.frag, by regions
    gl::Program tapsProgram;   // physics_taps.frag
    gl::PingPong phys;    // body velocity (rg), spring displacement (ba)
    gl::PingPong spring;  // spring velocity, soft mask, luma
    gl::PoolSlot terms;  // the flow's linear terms, float, kPhysicsTermsMargin wider on each side
    gl::PoolSlot taps;   // body velocity and soft mask, float, for the step's neighbour taps
    gl::OutputPair step;  // draws the spring and physics pairs' next targets at once
};

// Reads the analysis' physics field; writes its inertia: the field the
// main program reads for this frame's output size (drawn while the inertia
// is on), with the flags of its loud regions when they were drawn (small
// outputs).
class InertiaFieldPass : public FramePass {
public:
    const char* Name() const override { return "inertia field"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Fields; }
    void Declare(FrameResources& resources) override;
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    gl::Program lowPassProgram;  // inertia.frag
    gl::Program tapsProgram;     // inertia_taps.frag
    gl::Program regionsProgram;  // inertia_regions.frag
    gl::PoolSlot lowPass;
    gl::PoolSlot taps;     // the displacement alone, float, for the main program's taps
    gl::PoolSlot regions;  // one texel per main-pass region: 1 where its taps may read a displacement
};
