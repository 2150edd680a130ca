// The route of the effect pass's picture into the host's framebuffer:
// straight, through a pooled reduced-scale target that is stretched over
// the host viewport, or through the debris system, whose render is then
// the frame's output.
#pragma once

#include <memory>

#include <vector>

#include "DebrisRoute.h"
#include "Frame.h"
#include "gl/RenderTarget.h"
#include "gl/Program.h"

class OutputRoute {
public:
    // None: the debris route stays off.
    void UseDebris(std::unique_ptr<DebrisRoute> system) { debris = std::move(system); }
    const DebrisRoute* Debris() const { return debris.get(); }

    // How this frame's picture reaches the host.
    enum class Way { Direct, Scaled, Debris };
    // Where the effect pass draws this frame (an offscreen target is
    // cleared first), and the way Finish then takes.
    struct Destination {
        PassTarget target;
        bool offscreen = false;
        Way way = Way::Direct;
    };
    Destination Begin(const FrameIn& in);
    // Brings the effect's picture to the host by the way Begin chose: the
    // copy up, or the debris step.
    void Finish(const FrameIn& in, const Analysis& analysis, const Destination& destination, gl::ScreenQuad& quad);
    // Builds the next program a route may need that is not built yet (the
    // copy, then the debris system's); false when none is left.
    bool BuildAhead();
    // Warms up the copy of a reduced scale once built, and the debris
    // programs of up to kWarmUpsAFrame materials whose programs are all
    // built: the copy draws, and a twin of the debris system draws a frame
    // of each material, over a small target of its own, so that a renderer
    // that compiles a program at its first draw (llvmpipe) has done so
    // before a frame of the show draws with it. False when all is warm
    // (the twin and its target are then released).
    bool WarmUp(const FrameIn& in, const Analysis& analysis, gl::ScreenQuad& quad);
    void Release();

private:
    std::unique_ptr<DebrisRoute> debris;
    PoolSlot scaledSlot;        // the reduced-scale target
    gl::Program copyProgram;  // copy.frag, on the first reduced-scale frame
    std::unique_ptr<DebrisRoute> warmTwin;  // while materials are warming up
    RenderTarget warmTarget;                // the copy's and the twin's output
    bool copyWarm = false;                  // the copy drew once
    std::vector<bool> warm;                 // per Material option ("None" is 0, and warm)
};
