// The effect: the keyed subject redrawn as flickering gold column lines
// with a blue offset silhouette, warm edge glow and horizontal band tears.
#pragma once

#include "framework/FXBase.h"

class KETA_Strataflux : public FXBase {
public:
    KETA_Strataflux();
    ~KETA_Strataflux() override = default;
};

// The effect's fragment text (strataflux.glsl: KETA helpers, then its main).
extern const char* const kStratafluxFS;
