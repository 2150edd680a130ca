#include "PhysicsPasses.h"

#include <algorithm>
#include <string>

#include "Scratch.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"

void PhysicsPass::Declare(FrameResources& resources) {
    resources.Reads(record::kMask);
    resources.Writes(record::kPhys);
    resources.Build(BuildStep::Physics, termsProgram, FieldRegionProgram(kPhysicsTermsFS));
    resources.Build(BuildStep::Physics, stepProgram, FieldRegionProgram(kPhysicsFS));
    resources.Build(BuildStep::Physics, tapsProgram, {{kFieldVS}, {}, {kPhysicsTapsFS}});
    resources.ReleaseOnClean(plainProgram);
    TargetGroup& targets = resources.Field();
    targets.Pair(phys, GL_RGBA16F, true);
    targets.Pair(spring, GL_RGBA16F, true);
    targets.Scratch(terms, scratch::kPhysicsTerms, GL_RGBA32F, {0, 1, kPhysicsTermsMargin});
    targets.Scratch(taps, scratch::kPhysicsTaps, GL_RGBA32F);
    targets.Outputs(step);
}

void PhysicsPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    const GLuint mask = record.Read(record::kMask).name;
    const FastPaths& fast = context.fast;
    gl::ScreenQuad& quad = context.quad;
    const gl::TargetSize field = in.field;
    gl::RenderTarget& termsTarget = *terms.Target();
    gl::RenderTarget& tapsTarget = *taps.Target();
    const float dt = in.stepDt;
    const float warm = phys.Warm();
    // The plain step reads no terms target, so it has no margin to know.
    auto plainUniforms = [&](gl::ShaderProgram& p) {
        p.SetVec2(uniforms::fieldTexel, 1.0f / static_cast<float>(field.width),
                  1.0f / static_cast<float>(field.height));
        p.SetFloat(uniforms::dt, dt);
        p.SetFloat(uniforms::warm, warm);
        p.SetFloat(uniforms::inertia, in.inertia);
    };
    auto fieldUniforms = [&](gl::ShaderProgram& p) {
        p.SetVec2(uniforms::fieldTexel, 1.0f / static_cast<float>(field.width),
                  1.0f / static_cast<float>(field.height));
        p.SetFloat(uniforms::dt, dt);
        p.SetFloat(uniforms::termsMargin, static_cast<float>(kPhysicsTermsMargin));
    };
    auto stepUniforms = [&](gl::ShaderProgram& p) {
        plainUniforms(p);
        p.SetFloat(uniforms::termsMargin, static_cast<float>(kPhysicsTermsMargin));
    };
    if (!fast.physicsTerms && plainProgram.Need({{kFieldVS}, {}, {kPhysicsFS, "#define FX_PLAIN_STEP\n"}})) {
        // The plain step: one full-screen draw that computes everything
        // from the three fields.
        step.Attach(spring.Next(), phys.Next());
        gl::DrawPass(gl::Whole(step), plainProgram.Get(), quad,
                 {{&uniforms::fieldTex, mask},
                  {&uniforms::physTex, phys.Current().Texture()},
                  {&uniforms::physVTex, spring.Current().Texture()}},
                 plainUniforms);
        Advance();
        record.Write(record::kPhys) = RefOf(phys.Current());
        return;
    }
    // Where the mask, the physics and the spring are zero all over a
    // region's reach, the terms and the step are zero: those regions stay
    // cleared. The terms' target reaches beyond the field on every side.
    constexpr float kStep = static_cast<float>(kPhysicsReach);
    constexpr float kTerms = static_cast<float>(kPhysicsTermsReach);
    flags->Flag(field, {mask, phys.Current().Texture(), spring.Current().Texture()}, {kStep, kStep, field, 0},
               {kTerms, kTerms, {termsTarget.Width(), termsTarget.Height()}, -kPhysicsTermsMargin}, quad);
    // The flow's linear terms once per texel; the step reads them between
    // texels and the previous frame's pair, and writes both next targets.
    flags->Draw(gl::Whole(termsTarget), termsProgram.Get(),
               {{&uniforms::fieldTex, mask}, {&uniforms::physVTex, spring.Current().Texture()}}, fieldUniforms,
               FlagChannel::G, fast.fieldRegions, quad);
    gl::DrawPass(gl::Whole(tapsTarget), tapsProgram.Get(), quad,
             {{&uniforms::fieldTex, mask}, {&uniforms::physTex, phys.Current().Texture()}}, {});
    step.Attach(spring.Next(), phys.Next());
    flags->Draw(gl::Whole(step), stepProgram.Get(),
               {{&uniforms::fieldTex, mask},
                {&uniforms::physTex, phys.Current().Texture()},
                {&uniforms::physVTex, spring.Current().Texture()},
                {&uniforms::termsTex, termsTarget.Texture()},
                {&uniforms::nbrTex, tapsTarget.Texture()}},
               stepUniforms, FlagChannel::R, fast.fieldRegions, quad);
    Advance();
    record.Write(record::kPhys) = RefOf(phys.Current());
}

void PhysicsPass::Advance() {
    phys.Advance();
    spring.Advance();
}

void InertiaFieldPass::Declare(FrameResources& resources) {
    resources.Reads(record::kPhys);
    resources.Writes(record::kInertia);
    resources.Build(BuildStep::Inertia, lowPassProgram, {{kFieldVS}, {}, {kInertiaFS}});
    resources.Build(BuildStep::Inertia, tapsProgram, {{kFieldVS}, {}, {kInertiaTapsFS}});
    resources.Build(BuildStep::Inertia, regionsProgram, {{kFieldVS}, {}, {kInertiaRegionsFS}});
    TargetGroup& targets = resources.Field();
    targets.Scratch(lowPass, scratch::kInertiaLowPass, GL_RGBA16F);
    targets.Scratch(taps, scratch::kInertiaTaps, GL_RG32F);
    targets.Scratch(regions, scratch::kInertiaRegions, GL_RGBA8, {kInertiaRegionGrid, 1, 0});
}

void InertiaFieldPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    const GLuint phys = record.Read(record::kPhys).name;
    gl::ScreenQuad& quad = context.quad;
    gl::RenderTarget& tapsTarget = *taps.Target();
    std::optional<InertiaRead>& read = record.Write(record::kInertia);
    read = InertiaRead{in.largeOutput, RefOf(in.largeOutput ? *lowPass.Target() : tapsTarget), std::nullopt};
    if (!(in.inertia > 0.0f)) return;
    if (!in.largeOutput) {
        // Small outputs take the nine taps per pixel, from the float copy.
        gl::DrawPass(gl::Whole(tapsTarget), tapsProgram.Get(), quad, {{&uniforms::physTex, phys}}, {});
        // Which regions of the main pass the taps may move. The taps reach
        // kInertiaTapRadius, x scaled by the output's height over width;
        // each tap's filtered read adds a texel, rounding one more.
        const float aspYX = static_cast<float>(in.scaled.height) / static_cast<float>(std::max(1, in.scaled.width));
        const float fieldW = static_cast<float>(tapsTarget.Width());
        const float fieldH = static_cast<float>(tapsTarget.Height());
        gl::DrawPass(gl::Whole(*regions.Target()), regionsProgram.Get(), quad,
                 {{&uniforms::inertiaTapField, tapsTarget.Texture()}}, [&](gl::ShaderProgram& p) {
                     p.SetVec2(uniforms::regionTexels, fieldW / kInertiaRegionGrid, fieldH / kInertiaRegionGrid);
                     p.SetVec2(uniforms::tapReach, kInertiaTapRadius * aspYX * fieldW + 3.0f,
                               kInertiaTapRadius * fieldH + 3.0f);
                     p.SetFloat(uniforms::quietBound, kInertiaQuietBound);
                 });
        read->loudRegions = RefOf(*regions.Target());
        return;
    }
    const float aspYX = static_cast<float>(in.host.height) / static_cast<float>(std::max(1, in.host.width));
    gl::DrawPass(gl::Whole(*lowPass.Target()), lowPassProgram.Get(), quad, {{&uniforms::physTex, phys}},
             [&](gl::ShaderProgram& p) { p.SetFloat(uniforms::aspYX, aspYX); });
}
