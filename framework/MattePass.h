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
    diagnostics::Slot TimerSlot() const override { return diagnostics::Slot::Stab; }
    void Declare(FrameResources& resources) override;
    // Runs the network for the picture's shape of model (the landscape one
    // for pictures wider than 4:3): Drawn when it drew, Pending while its
    // programs build (never waited for), Failed for good once a program
    // fails or the context cannot hold the network (one line in the log).
    void Execute(const FrameIn& in, FrameRecord& record, PassContext& context) override;

private:
    struct Model {
        net::GpuNetwork network;
        bool prepared = false;
        bool initialised = false;
    };
    bool Fail(const std::string& why);

    Model models[2];  // by net::SelfieModel
    bool failed = false;
};
