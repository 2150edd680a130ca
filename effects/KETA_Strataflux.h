// The effect: the keyed subject redrawn as flickering gold column lines
// with a blue offset silhouette, warm edge glow and horizontal band tears.
#pragma once

#include <memory>

#include "framework/FXBase.h"

class KETA_Strataflux : public FXBase {
public:
    KETA_Strataflux();
    ~KETA_Strataflux() override = default;

protected:
    // The effect with a debris system of its own (tests give one built from
    // other texts).
    explicit KETA_Strataflux(std::unique_ptr<DebrisRoute> system);

    // The band tears shift the reads of the bands that tear this frame (the
    // effect's own hash of the band and the tick) by up to 0.025 either
    // way, and the blue silhouette reads the mask 0.012 to the right;
    // everything else the main reads is the pixel's own (its edge taps and
    // colour count only where its mask does).
    std::optional<LookReach> LookReachOf(const FrameIn& in) const override;

private:
    ParamHandle glitch;
    ParamHandle rate;
};

// The effect's fragment text (strataflux.glsl: KETA helpers, then its main).
extern const char* const kStratafluxFS;
