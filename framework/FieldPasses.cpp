// Field passes at 480 texels across: the mask field (mask, two blurs,
// temporal stabiliser) and the motion field.
#include "FXBase.h"
#include "Uniforms.h"

void FXBase::RunFieldChain(const Frame& frame) {
    const float texelX = fields.TexelX();
    const float texelY = fields.TexelY();
    DrawPass(Whole(fields.work[0]), programs.maskField, quad, {{&uniforms::inputTexture, frame.currentInput, 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV);
                 p.SetVec2(uniforms::fieldTexel, texelX, texelY);
                 p.SetFloat(uniforms::maskMode, frame.maskMode);
                 p.SetFloat(uniforms::lumaKey, frame.lumaKey);
             });
    DrawPass(Whole(fields.work[1]), programs.fieldBlur, quad, {{&uniforms::src, fields.work[0].Texture(), 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::dir, texelX, 0.0f);
                 p.SetFloat(uniforms::passIndex, 0.0f);
             });
    DrawPass(Whole(fields.work[0]), programs.fieldBlur, quad, {{&uniforms::src, fields.work[1].Texture(), 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::dir, 0.0f, texelY);
                 p.SetFloat(uniforms::passIndex, 1.0f);
             });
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

void FXBase::RunMotionField(const Frame& frame) {
    const float sens = Param(params.motionSens, 0.5f);
    const float decay = DecayFactor(params.motionDecay, 0.9f);
    gl::PingPong& motion = fields.motion;
    DrawPass(Whole(motion.Next()), programs.motion, quad,
             {{&uniforms::inputTexture, frame.currentInput, 0}, {&uniforms::prevTex, motion.Current().Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV);
                 SetFieldTexel(p);
                 p.SetFloat(uniforms::sens, sens);
                 p.SetFloat(uniforms::decay, decay);
                 p.SetFloat(uniforms::warm, motion.Warm());
             });
    motion.Swap();
    motion.CountDown();
}
