#include "Frame.h"

#include "TextureUnits.h"
#include "Uniforms.h"

std::vector<PassInput> EffectInputs(const Analysis& analysis) {
    std::vector<PassInput> inputs = {{&uniforms::inputTexture, analysis.input.name, units::kInput},
                                     {&uniforms::maskField, analysis.mask.name, units::kMaskField},
                                     {&uniforms::physField, analysis.phys.name, units::kPhysField}};
    if (analysis.motion) inputs.push_back({&uniforms::motionField, analysis.motion->name, units::kMotionField});
    return inputs;
}

FastPaths FastPaths::ForFrame(long pixels) const {
    FastPaths paths = *this;
    if (!tilesAtAnySize && pixels < kTilesPayFromPixels) paths.mainReach = paths.stabTiles = false;
    return paths;
}
