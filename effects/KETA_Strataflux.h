// The effect: the keyed subject redrawn as flickering gold column lines
// with a blue offset silhouette, warm edge glow and horizontal band tears.
#pragma once

#include "framework/FXBase.h"

class KETA_Strataflux : public FXBase {
public:
    KETA_Strataflux();
    ~KETA_Strataflux() override = default;

protected:
    // The band tears shift a band's reads by up to kTearShift either way
    // while Glitch is above 0, and the blue silhouette reads the mask
    // kBlueOffset to the right; everything else the main reads is the
    // pixel's own (its edge taps and colour count only where its mask does).
    std::optional<LookReach> LookReachOf(const FrameIn& in) const override;

private:
    ParamHandle glitch;
};

// The effect's fragment text (strataflux.glsl: KETA helpers, then its main).
extern const char* const kStratafluxFS;
