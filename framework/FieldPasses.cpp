/*
 * Draws the raw mask from the input, with the motion field in the same draw when the effect has
 * one, blurs the mask across and then down, and stabilises the result against the mask of the
 * frame before. Two scratch targets take turns holding the raw mask and its blurs, while the mask
 * and motion pairs carry history from frame to frame. The region flags are made from the raw mask
 * before the second blur draws over it, and both blurs draw by them.
 */
#include "FieldPasses.h"

#include <string>

#include "Scratch.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"

// withMotion settles the mask program's define, the motion pair and the two-target framebuffer
// here, and Execute branches on it again, so it must not change between the two calls.
void MaskFieldPass::Declare(FrameResources& resources) {
    resources.Reads(record::kInput);
    resources.Writes(record::kMask);
    if (withMotion) resources.Writes(record::kMotion);
    flags.Declare(resources);
    resources.Build(BuildStep::MaskAndBlur, maskProgram, {{kFieldVS}, {}, {kMaskFieldFS, withMotion ? "#define FX_WITH_MOTION\n" : ""}});
    resources.Build(BuildStep::MaskAndBlur, blurProgram, FieldRegionProgram(kFieldBlurFS));
    resources.Build(BuildStep::FieldStabiliser, stabProgram, {{kFieldVS}, {}, {kFieldStabFS}});
    TargetGroup& targets = resources.Field();
    targets.Scratch(work[0], scratch::kMaskWork0, GL_RGBA16F);
    targets.Scratch(work[1], scratch::kMaskWork1, GL_RGBA16F);
    targets.Pair(mask, GL_RGBA16F, false);
    if (!withMotion) return;
    // The motion field reads its history from the first warm frame on.
    targets.Pair(motion, GL_RGBA16F, true);
    targets.Outputs(maskMotion);
}

void MaskFieldPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    const PictureRef& input = record.Read(record::kInput);
    const FastPaths& fast = context.fast;
    gl::ScreenQuad& quad = context.quad;
    gl::RenderTarget& work0 = Work(0);
    gl::RenderTarget& work1 = Work(1);
    const gl::TargetSize field = in.field;
    const float texelX = 1.0f / static_cast<float>(field.width);
    const float texelY = 1.0f / static_cast<float>(field.height);
    // The mask, and with it the motion field from the same reads of the input.
    std::vector<gl::PassInput> inputs = {{&uniforms::inputTexture, input.texture.name}};
    gl::PassTarget target = gl::Whole(work0);
    if (withMotion) {
        inputs.push_back({&uniforms::prevTex, motion.Current().Texture()});
        // Attached again each frame because the pair's next target changes with Advance. The draw
        // reads Current and writes Next, since reading a texture while drawing into it is
        // undefined in OpenGL.
        maskMotion.Attach(work0, motion.Next());
        target = gl::Whole(maskMotion);
    }
    gl::DrawPass(target, maskProgram.Get(), quad, inputs, [&](gl::ShaderProgram& p) {
        p.SetVec2(uniforms::maxUV, input.maxU, input.maxV);
        p.SetVec2(uniforms::fieldTexel, texelX, texelY);
        p.SetFloat(uniforms::maskMode, in.maskMode);
        p.SetFloat(uniforms::lumaKey, in.lumaKey);
        if (withMotion) {
            p.SetFloat(uniforms::sens, in.motionSens);
            p.SetFloat(uniforms::decay, in.motionDecay);
            p.SetFloat(uniforms::warm, motion.Warm());
        }
    });
    if (withMotion) {
        motion.Advance();
    }
    // The blur across reads the mask kFieldBlurReach texels (and the
    // filter's neighbour) to each side and its neighbour rows; the blur down
    // the same of the blur across, so the mask a texel further each way.
    constexpr float kAcross = static_cast<float>(kFieldBlurReach + 1);
    constexpr float kDown = static_cast<float>(kFieldBlurReach + 2);
    // One call flags both blurs, r for the one across and g for the one down. It has to come
    // before the second blur, which replaces the raw mask in work0.
    flags.Flag(field, {work0.Texture()}, {kAcross, 1.0f, field, 0}, {kDown, kDown, field, 0}, quad);
    flags.Draw(gl::Whole(work1), blurProgram.Get(), {{&uniforms::src, work0.Texture()}},
               [&](gl::ShaderProgram& p) {
                   p.SetVec2(uniforms::dir, texelX, 0.0f);
                   p.SetFloat(uniforms::passIndex, 0.0f);
               },
               FlagChannel::R, fast.fieldRegions, quad);
    flags.Draw(gl::Whole(work0), blurProgram.Get(), {{&uniforms::src, work1.Texture()}},
               [&](gl::ShaderProgram& p) {
                   p.SetVec2(uniforms::dir, 0.0f, texelY);
                   p.SetFloat(uniforms::passIndex, 1.0f);
               },
               FlagChannel::G, fast.fieldRegions, quad);
    // The test is strict, so an Edge_Smooth of exactly 0.001 still counts as off and the lowest
    // blend becomes 1.
    const float amin = in.edgeSmooth > kOffGate ? in.amin : 1.0f;
    gl::DrawPass(gl::Whole(mask.Next()), stabProgram.Get(), quad,
             {{&uniforms::curTex, work0.Texture()}, {&uniforms::prevTex, mask.Current().Texture()}},
             [&](gl::ShaderProgram& p) {
                 p.SetFloat(uniforms::amin, amin);
                 p.SetFloat(uniforms::warm, mask.Warm());
             });
    // Advance comes before the record is written, so that Current is the mask just drawn and not
    // the history it was blended with.
    mask.Advance();
    record.Write(record::kMask) = RefOf(mask.Current());
    if (withMotion) record.Write(record::kMotion) = RefOf(motion.Current());
}
