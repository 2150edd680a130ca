// The person matte: the segmentation network (net/) run on the host's
// picture when Mask_Source is on "Person Matte", its result left for the
// stabiliser, which keys the picture by it, so that every pass after
// reads a keyed body as it would a body keyed by the host.
#pragma once

#include <string>

#include "FramePass.h"
#include "net/GpuNetwork.h"
#include "net/Models.h"

// Writes the analysis' matte.
class PersonMattePass : public FramePass {
public:
    const char* Name() const override { return "person matte"; }
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Stab; }
    void Declare(FrameResources& resources) override;
    // Runs the network for the picture's shape of model (the landscape one
    // for pictures wider than 4:3): Drawn when it drew, Pending while its
    // programs build (never waited for), Failed for good once a program
    // fails or the context cannot hold the network (one line in the log).
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;
    // The network's programs for the picture's shape, all in one frame
    // (kBuildAheadAfter frames after Init, clear of the first frames a
    // host or a tool measures), so that switching to the matte live finds
    // them built; then, from the next frame, one warm-up run of the
    // network, offscreen.
    bool BuildAhead(const FrameRecord& record) override;
    void WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) override;

    static constexpr int kBuildAheadAfter = 10;

private:
    struct Model {
        net::GpuNetwork network;
        bool prepared = false;
        bool initialised = false;
    };
    bool Fail(const std::string& why);
    // The model for `picture`, prepared (no GL) and initialised; null once failed.
    Model* ModelFor(gl::TargetSize picture);

    Model models[2];  // by net::SelfieModel
    bool failed = false;
    int frames = 0;           // since Init
    gl::TargetSize lastPicture;   // the host's picture last frame
    bool warmed = false;      // the network for lastPicture ran once
};
