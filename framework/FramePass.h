// The one shape of a pass of the frame. A pass declares, once at set-up,
// the programs and targets it needs (FrameResources); each frame the frame
// opens its timer slot and runs it with the FrameIn, the record of what
// the passes before it handed on, and the context every pass draws with.
// It reads its inputs from the record and writes its outputs into it.
//
// After the first frame the frame also offers each pass, in the list's
// order, a build ahead (one program a later frame may need, at most one
// pass a frame) and a warm-up.
#pragma once

#include <optional>

#include "Diagnostics.h"
#include "Frame.h"
#include "FrameHistory.h"
#include "FrameResources.h"
#include "MainVariants.h"
#include "ReachPass.h"

// How this frame's picture reaches the host: straight, through a pooled
// reduced-scale target stretched over the host viewport, or through the
// debris system.
enum class OutputWay { Direct, Scaled, Debris };

// Where the effect pass draws this frame (an offscreen target is cleared
// first), and the way the route's later passes take.
struct OutputDestination {
    PassTarget target;
    bool offscreen = false;
    OutputWay way = OutputWay::Direct;
};

// What the frame's passes hand on, written by the pass the comment names.
struct FrameRecord {
    // Fixed by the frame before its first pass.
    MainFeatures features;          // the main program's features this frame
    std::optional<LookReach> look;  // how far the effect's text reads, when it can say
    Analysis analysis;              // the input, field and physics passes
    EffectMemory memory;            // the history, pre and state passes
    OutputDestination destination;  // the output route, before the effect pass
};

// What every pass draws with, and the times it steps by.
struct PassContext {
    const FastPaths& fast;
    gl::ScreenQuad& quad;
    FrameHistory& history;
};

class FramePass {
public:
    FramePass() = default;
    FramePass(const FramePass&) = delete;
    FramePass& operator=(const FramePass&) = delete;
    virtual ~FramePass() = default;

    // The timer slot its GPU time is counted in.
    virtual diagnostics::Slot TimerSlot() const = 0;
    // Its programs and targets; once, before Init.
    virtual void Declare(FrameResources& resources) = 0;
    virtual void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) = 0;
    // Builds the next program a later frame may need that is not built
    // yet; false when none is left.
    virtual bool BuildAhead(const FrameRecord&) { return false; }
    // Draws, once, what a later frame would first draw with, offscreen.
    virtual void WarmUp(const FrameIn&, const FrameRecord&, PassContext&) {}
};
