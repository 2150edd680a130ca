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
    OutputRoute() : copyStep(*this), debrisStep(*this) {}
    // None: the debris route stays off.
    void UseDebris(std::unique_ptr<DebrisRoute> system) { debris = std::move(system); }
    const DebrisRoute* Debris() const { return debris.get(); }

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
    FramePass& CopyStep() { return copyStep; }
    // The debris step, after the copy: its render is the frame's output.
    FramePass& DebrisStep() { return debrisStep; }

private:
    class CopyPass : public FramePass {
    public:
        explicit CopyPass(OutputRoute& owner) : route(owner) {}
        diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Blit; }
        void Declare(FrameResources&) override {}
        void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
        bool BuildAhead(const FrameRecord&) override;
        void WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) override;

    private:
        OutputRoute& route;
    };
    class DebrisPass : public FramePass {
    public:
        explicit DebrisPass(OutputRoute& owner) : route(owner) {}
        diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Debris; }
        void Declare(FrameResources&) override {}
        void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

    private:
        OutputRoute& route;
    };

    // False when all is warm.
    bool WarmUpRoute(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad);

    std::unique_ptr<DebrisRoute> debris;
    PoolSlot scaledSlot;        // the reduced-scale target
    gl::Program copyProgram;  // copy.frag, on the first reduced-scale frame
    std::unique_ptr<DebrisRoute> warmTwin;  // while materials are warming up
    RenderTarget warmTarget;                // the copy's and the twin's output
    bool copyWarm = false;                  // the copy drew once
    bool allWarm = false;                   // every debris material drew once
    std::vector<bool> warm;                 // per Material option ("None" is 0, and warm)
    CopyPass copyStep;
    DebrisPass debrisStep;
};
