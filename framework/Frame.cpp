#include "Frame.h"

#include "TextureUnits.h"
#include "Uniforms.h"

std::vector<PassInput> EffectInputs(const Analysis& analysis) {
    std::vector<PassInput> inputs = {{&uniforms::inputTexture, analysis.input, units::kInput},
                                     {&uniforms::maskField, analysis.mask, units::kMaskField},
                                     {&uniforms::physField, analysis.phys, units::kPhysField}};
    if (analysis.motion) inputs.push_back({&uniforms::motionField, analysis.motion, units::kMotionField});
    return inputs;
}
