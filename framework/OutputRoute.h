// The route of the effect pass's picture into the host's framebuffer:
// straight, through a pooled reduced-scale target that is stretched over
// the host viewport, or through the debris system, whose render is then
// the frame's output.
#pragma once

#include <memory>

#include <vector>

#include "DebrisRoute.h"
#include "FramePass.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"

// The route's first pass (the main slot, before the effect pass) writes
// the record's destination; its copy and debris steps follow the effect
// pass, each in its own slot.
class OutputRoute : public FramePass {
public:
    OutputRoute() : scaleUpStep(*this), debrisStep(*this) {}
    // The debris system, before Declare; none: the debris route stays off.
    void Configure(std::unique_ptr<DebrisRoute> system) { debris = std::move(system); }

    const char* Name() const override { return "output route"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Main; }
    void Declare(FrameResources& resources) override;
    // Where the effect pass draws this frame: the debris system's effect
    // target, the reduced-scale target, or the host's framebuffer.
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

    // The copy up of a reduced scale, after the effect pass. It also builds
    // ahead what a route may need (the copy, then the debris system's),
    // and warms up the copy of a reduced scale once built and the debris
    // programs of up to kWarmUpsAFrame materials whose programs are all
    // built: the copy draws, and a twin of the debris system draws a frame
    // of each material, over a small target of its own, so that a renderer
    // that compiles a program at its first draw (llvmpipe) has done so
    // before a frame of the show draws with it (the twin and its target are
    // released once all is warm).
    FramePass& ScaleUpStep() { return scaleUpStep; }
    // The debris step, after the copy: its render is the frame's output.
    FramePass& DebrisStep() { return debrisStep; }

private:
    // A later step of the route: a pass of its own, on the route's state.
    class Step : public FramePass {
    public:
        explicit Step(OutputRoute& owner) : route(owner) {}

    protected:
        OutputRoute& route;
    };
    class ScaleUpPass : public Step {
    public:
        using Step::Step;
        diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Blit; }
        const char* Name() const override { return "output scale up"; }
        void Declare(FrameResources& resources) override;
        void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
        bool BuildAhead(const FrameRecord&) override;
        void WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) override;
    };
    class DebrisPass : public Step {
    public:
        using Step::Step;
        diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Debris; }
        const char* Name() const override { return "output debris"; }
        void Declare(FrameResources& resources) override;
        void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
    };

    // False when all is warm.
    bool WarmUpRoute(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad);

    std::unique_ptr<DebrisRoute> debris;
    gl::PoolSlot scaledSlot;        // the reduced-scale target
    gl::Program copyProgram;  // copy.frag, on the first reduced-scale frame
    std::unique_ptr<DebrisRoute> warmTwin;  // while materials are warming up
    std::unique_ptr<FrameResources> twinResources;  // what the twin declared
    void ReleaseTwin();
    gl::RenderTarget warmTarget;                // the copy's and the twin's output
    bool copyWarm = false;                  // the copy drew once
    bool allWarm = false;                   // every debris material drew once
    std::vector<bool> warm;                 // per Material option ("None" is 0, and warm)
    ScaleUpPass scaleUpStep;
    DebrisPass debrisStep;
};
