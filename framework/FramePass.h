// The one shape of a pass of the frame. A pass declares, once at set-up,
// the record entries it reads and writes and the programs and targets it
// needs (FrameResources); each frame the frame opens its timer slot and
// runs it with the FrameIn, the record of what the passes before it handed
// on, and the context every pass draws with. It reads its inputs from the
// record and writes its outputs into it, through the entries it declared.
//
// After the first frame the frame also offers each pass, in the list's
// order, a build ahead (one program a later frame may need, at most one
// pass a frame) and a warm-up.
//
// The frame's words:
//   pass         one step of the frame's list (FramePass); a helper a pass
//                draws with (the region flags, the reach's tiles) is not one
//   record       what the passes hand on within a frame, entry by entry;
//                each entry has one owner, the pass that writes it
//   carried      what the frame keeps from one frame to the next on the
//                host's clock (CarriedState.h); a gap too long starts it again
//   echo         the ring of past frames an effect may read (EchoPass)
//   field        the analysis fields: 480 texels across, the host's aspect
//   scratch      a pooled target written and read within one frame; its
//                lane (Scratch.h) is the pool slot it shares with others
//   warm         a temporal pair is warm once it holds a past frame
//                (gl::PingPong); a program once it has drawn (a warm-up)
//   twin         a debris system like the frame's own, for warm-ups
//   taps         the reads of neighbouring texels a program makes
//   reach        how far from a pixel a program's reads land; the look's
//                reach picks the tiles the effect pass draws
//   loud, quiet  a region whose inertia taps may move a pixel, or cannot
//   build ahead  a program a later frame may need, asked for early
#pragma once

#include <optional>

#include "Diagnostics.h"
#include "Frame.h"
#include "CarriedState.h"
#include "FrameResources.h"
#include "MainVariants.h"
#include "FrameRecord.h"

// What every pass draws with, and the times it steps by.
struct PassContext {
    const FastPaths& fast;
    gl::ScreenQuad& quad;
    CarriedState& carried;
};

class FramePass {
public:
    FramePass() = default;
    FramePass(const FramePass&) = delete;
    FramePass& operator=(const FramePass&) = delete;
    virtual ~FramePass() = default;

    // Its name in faults and logs.
    virtual const char* Name() const = 0;
    // The timer slot its GPU time is counted in.
    virtual diagnostics::Slot TimerSlot() const = 0;
    // The record entries it reads and writes, its programs and targets;
    // once, before Init.
    virtual void Declare(FrameResources& resources) = 0;
    virtual void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) = 0;
    // After Init has built the declared programs: asks, without waiting,
    // for what the first frame (whose record `first` shows) draws with.
    virtual void Start(const FrameRecord& first) { (void)first; }
    // Builds the next program a later frame may need that is not built
    // yet; false when none is left.
    virtual bool BuildAhead(const FrameRecord&) { return false; }
    // Draws, once, what a later frame would first draw with, offscreen.
    virtual void WarmUp(const FrameIn&, const FrameRecord&, PassContext&) {}
};
