/*
 * Lists the analysis textures for effect-side programs, with motion only when present, and drops
 * the tile paths on small frames.
 */
#include "Frame.h"

#include "Uniforms.h"

std::vector<gl::PassInput> EffectInputs(const Analysis& analysis) {
    std::vector<gl::PassInput> inputs = {{&uniforms::inputTexture, analysis.input.texture.name},
                                     {&uniforms::maskField, analysis.mask.name},
                                     {&uniforms::physField, analysis.phys.name}};
    if (analysis.motion) inputs.push_back({&uniforms::motionField, analysis.motion->name});
    return inputs;
}

FastPaths FastPaths::ForFrame(long pixels) const {
    FastPaths paths = *this;
    // 1280x720 is 921600 pixels, under 2073600, so both go off; exactly 1920x1080 keeps them.
    if (!tilesAtAnySize && pixels < kTilesPayFromPixels) paths.mainReach = paths.stabTiles = false;
    return paths;
}
