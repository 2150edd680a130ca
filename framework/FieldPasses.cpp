// Field passes at 480 texels across: the mask field (mask, two blurs,
// temporal stabiliser) and the motion field, drawn with the mask. The
// blurs draw by regions: where a region's reach holds only zeros of the
// mask, the blur is zero.
#include "FXBase.h"
#include "Uniforms.h"

void FXBase::FlagFieldRegions(const std::vector<GLuint>& sources, const FieldReach& r, const FieldReach& g) {
    static const gl::UniformName* const kSources[3] = {&uniforms::blockSource, &uniforms::blockSource1,
                                                       &uniforms::blockSource2};
    std::vector<PassInput> inputs;
    for (size_t i = 0; i < sources.size() && i < 3; ++i)
        inputs.push_back({kSources[i], sources[i], static_cast<int>(i)});
    ShaderProgram& blocks = sources.size() == 3 ? programs.fieldBlocks3 : programs.fieldBlocks;
    DrawPass(Whole(fields.blocks), blocks, quad, inputs,
             [&](ShaderProgram& p) { p.SetInt(uniforms::blockSize, kFieldBlock); });
    DrawPass(Whole(fields.regions), programs.fieldRegions, quad, {{&uniforms::blockFlags, fields.blocks.Texture(), 0}},
             [&](ShaderProgram& p) {
                 p.SetInt(uniforms::blockSize, kFieldBlock);
                 p.SetInt(uniforms::regionGrid, kFieldRegionGrid);
                 p.SetVec2(uniforms::fieldSize, static_cast<float>(fields.Size().width),
                           static_cast<float>(fields.Size().height));
                 p.SetVec2(uniforms::targetR, static_cast<float>(r.size.width), static_cast<float>(r.size.height));
                 p.SetVec2(uniforms::targetG, static_cast<float>(g.size.width), static_cast<float>(g.size.height));
                 p.SetFloat(uniforms::originR, static_cast<float>(r.origin));
                 p.SetFloat(uniforms::originG, static_cast<float>(g.origin));
                 p.SetVec2(uniforms::reachR, r.across, r.down);
                 p.SetVec2(uniforms::reachG, g.across, g.down);
             });
}

void FXBase::DrawFieldByRegions(const PassTarget& target, ShaderProgram& program, std::vector<PassInput> inputs,
                                const UniformSetter& uniforms, FlagChannel channel) {
    const int unit = static_cast<int>(inputs.size());
    inputs.push_back({&uniforms::regionFlags, fields.regions.Texture(), unit});
    // With no channel every flag reads 0: wanting 0 then draws every region.
    const float on = framework::testing::FieldRegionsEnabled() ? 1.0f : 0.0f;
    DrawRegionPass(target, program, quad, inputs,
                   [&](ShaderProgram& p) {
                       uniforms(p);
                       p.SetVec4(uniforms::regionChannel, channel == FlagChannel::R ? on : 0.0f,
                                 channel == FlagChannel::G ? on : 0.0f, 0.0f, 0.0f);
                       p.SetFloat(uniforms::regionWant, on);
                   },
                   kFieldRegionGrid, Undrawn::Cleared, uniforms::regionBase);
}

void FXBase::RunFieldChain(const Frame& frame) {
    const float texelX = fields.TexelX();
    const float texelY = fields.TexelY();
    // The mask, and with it the motion field from the same reads of the input.
    gl::PingPong& motion = fields.motion;
    std::vector<PassInput> inputs = {{&uniforms::inputTexture, frame.currentInput, 0}};
    PassTarget target = Whole(fields.work[0]);
    if (motionEnabled) {
        inputs.push_back({&uniforms::prevTex, motion.Current().Texture(), 1});
        fields.maskMotion.Attach(fields.work[0], motion.Next());
        target = Whole(fields.maskMotion);
    }
    DrawPass(target, programs.maskField, quad, inputs, [&](ShaderProgram& p) {
        p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV);
        p.SetVec2(uniforms::fieldTexel, texelX, texelY);
        p.SetFloat(uniforms::maskMode, frame.maskMode);
        p.SetFloat(uniforms::lumaKey, frame.lumaKey);
        if (motionEnabled) {
            p.SetFloat(uniforms::sens, Param(params.motionSens, 0.5f));
            p.SetFloat(uniforms::decay, DecayFactor(params.motionDecay, 0.9f));
            p.SetFloat(uniforms::warm, motion.Warm());
        }
    });
    if (motionEnabled) {
        motion.Swap();
        motion.CountDown();
    }
    // The blur across reads the mask kFieldBlurReach texels (and the
    // filter's neighbour) to each side and its neighbour rows; the blur down
    // the same of the blur across, so the mask a texel further each way.
    constexpr float kAcross = static_cast<float>(kFieldBlurReach + 1);
    constexpr float kDown = static_cast<float>(kFieldBlurReach + 2);
    FlagFieldRegions({fields.work[0].Texture()}, {kAcross, 1.0f, fields.Size(), 0},
                     {kDown, kDown, fields.Size(), 0});
    DrawFieldByRegions(Whole(fields.work[1]), programs.fieldBlur, {{&uniforms::src, fields.work[0].Texture(), 0}},
                       [&](ShaderProgram& p) {
                           p.SetVec2(uniforms::dir, texelX, 0.0f);
                           p.SetFloat(uniforms::passIndex, 0.0f);
                       },
                       FlagChannel::R);
    DrawFieldByRegions(Whole(fields.work[0]), programs.fieldBlur, {{&uniforms::src, fields.work[1].Texture(), 0}},
                       [&](ShaderProgram& p) {
                           p.SetVec2(uniforms::dir, 0.0f, texelY);
                           p.SetFloat(uniforms::passIndex, 1.0f);
                       },
                       FlagChannel::G);
    const float amin = frame.edgeSmooth > kOffGate ? frame.amin : 1.0f;
    gl::PingPong& mask = fields.mask;
    DrawPass(Whole(mask.Next()), programs.fieldStab, quad,
             {{&uniforms::curTex, fields.work[0].Texture(), 0}, {&uniforms::prevTex, mask.Current().Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetFloat(uniforms::amin, amin);
                 p.SetFloat(uniforms::warm, mask.Warm());
             });
    mask.Swap();
    mask.CountDown();
}
