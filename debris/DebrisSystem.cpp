/*
 * Runs the debris frame by frame on the GPU and keeps the pieces in textures between frames.
 * Ensure gets programs and targets ready and hands out the target the effect is to be drawn into;
 * Step then moves the pieces, gives new ones their picture in the atlas and has the render draw
 * the result. State and atlas come in two sets that swap roles at each Step. Declare must come
 * before Ensure, and a null from Ensure means no Step for that frame.
 */
#include "DebrisSystem.h"

#include <algorithm>
#include <cmath>

#include "DebrisUniforms.h"
#include "framework/Frame.h"
#include "framework/shaders/Shaders.h"

namespace debris {

namespace {

// An id outside the table stands for its nearest row.
DebrisMaterialId WithinTable(DebrisMaterialId id) {
    return static_cast<DebrisMaterialId>(std::clamp(static_cast<int>(id), 0, kDebrisMaterialRows - 1));
}

}  // namespace

DebrisSystem::DebrisSystem(DebrisMaterialId autoRow, DebrisSources texts)
    : autoMaterial(WithinTable(autoRow)), sources(texts), render(texts.render, texts.bin, texts.cloudsAtHalfResolution) {}

bool DebrisSystem::Wanted(const DebrisControls& controls) const {
    return SelectMaterialRow(controls.materialOption, autoMaterial) >= 0 && controls.amount > kOffGate;
}

bool DebrisSystem::EnsurePrograms(const DebrisControls& controls) {
    const int row = SelectMaterialRow(controls.materialOption, autoMaterial);
    if (row < 0) return false;
    // Every program asked for in the same frame, so that they build side by
    // side; the first failure ends it.
    using State = gl::Program::State;
    const State sim = simProgram.BuildInBackground({{kFieldVS}, {}, {sources.sim}});
    if (sim == State::Failed) return false;
    const State atlasState = atlasProgram.BuildInBackground({{kFieldVS}, {}, {sources.atlas}});
    if (atlasState == State::Failed) return false;
    // render.Ensure stands first so that && cannot skip it: its programs are asked for even while
    // the simulation or atlas program is still building.
    return render.Ensure(MaterialOf(row).mShape) && sim == State::Ready && atlasState == State::Ready;
}

bool DebrisSystem::ProgramsReadyFor(const DebrisControls& controls) const {
    const int row = SelectMaterialRow(controls.materialOption, autoMaterial);
    return row >= 0 && simProgram.IsReady() && atlasProgram.IsReady() && render.ReadyFor(MaterialOf(row).mShape);
}

// The twin gets the same material and shader texts but no pieces, targets or programs, and needs a
// Declare of its own.
std::unique_ptr<DebrisRoute> DebrisSystem::Twin() const { return std::make_unique<DebrisSystem>(autoMaterial, sources); }

bool DebrisSystem::BuildAhead() {
    return simProgram.BuildAhead({{kFieldVS}, {}, {sources.sim}}) ||
           atlasProgram.BuildAhead({{kFieldVS}, {}, {sources.atlas}}) || render.BuildAhead();
}

void DebrisSystem::Declare(FrameResources& resources) {
    resources.ReleaseOnClean(simProgram);
    resources.ReleaseOnClean(atlasProgram);
    render.Declare(resources);
    resources.ReleaseOnClean(effectSlot);
    // All ten textures, cleared, or none: every slot starts dead, every
    // atlas cell transparent.
    stateGroup = &resources.Group();
    for (auto& set : state)
        for (gl::RenderTarget& t : set) stateGroup->Single(t, GL_RGBA32F, true);
    atlasGroup = &resources.Group();
    for (gl::RenderTarget& t : atlas) atlasGroup->Single(t, GL_RGBA8, true);
    resources.ReleaseOnClean([this] { recorded = gl::TargetSize{}; });
}

bool DebrisSystem::EnsureState() {
    if (stateGroup->Ensure({kDebrisPieces, 1}) != TargetGroup::Result::Failed &&
        atlasGroup->Ensure(kAtlasSize) != TargetGroup::Result::Failed)
        return true;
    // Both groups go together, since state without its atlas would leave pieces with no picture.
    // The next success starts again from cleared textures.
    stateGroup->Release();
    atlasGroup->Release();
    recorded = gl::TargetSize{};
    return false;
}

// No target is asked for until the programs are ready. `scaled` is the size the effect is drawn at
// and `output` the size it ends up at; the two may differ.
gl::RenderTarget* DebrisSystem::Ensure(const DebrisControls& controls, gl::TargetSize scaled, gl::TargetSize output) {
    if (!Wanted(controls) || scaled.IsEmpty() || output.IsEmpty()) return nullptr;
    if (!EnsurePrograms(controls)) return nullptr;
    if (!effectSlot.Acquire(scaled.width, scaled.height)) return nullptr;
    if (!render.EnsureTargets(output)) return nullptr;
    // A new output size resizes only the effect target and the render's
    // tiles: pieces fly on.
    if (!EnsureState()) return nullptr;
    recorded = scaled;
    return &EffectTarget();
}

// Call it after Ensure has returned a target for the same controls: the aspect divides by
// `recorded`, and a material row of -1 would index before the table.
DebrisCarry DebrisSystem::Step(const DebrisFrame& frame, gl::ScreenQuad& quad) {
    const float aspect = static_cast<float>(recorded.width) / static_cast<float>(recorded.height);
    const uint32_t counter = frame.carry.counter + 1;
    // Added up in double and wrapped, so the float handed to the render does not lose its fine
    // steps as time goes on.
    const double clock = std::fmod(frame.carry.clock + static_cast<double>(frame.dt), kClockWrap);
    // A remainder of 3 gives about 2.854, and 0 gives 1, so the seed is bounded and at least 1.
    const float seed = static_cast<float>(counter % kSeedPeriod) * 0.61803f + 1.0f;
    const DebrisMaterial& material = MaterialOf(SelectMaterialRow(frame.controls.materialOption, autoMaterial));
    const GLuint effect = EffectTarget().Texture();
    // With index 0 this reads set 0 and writes set 1; OpenGL leaves reading a texture while
    // drawing to it undefined.
    gl::RenderTarget* const current = state[index];
    gl::RenderTarget* const next = state[index ^ 1];

    // Four runs, one state texture each; all read the current set.
    for (int stage = 0; stage < kStateTextures; ++stage) {
        gl::DrawPass(gl::Whole(next[stage]), simProgram.Get(), quad,
                 {{&uniforms::fxTex, effect},
                  {&uniforms::s0Tex, current[0].Texture()},
                  {&uniforms::s1Tex, current[1].Texture()},
                  {&uniforms::s2Tex, current[2].Texture()},
                  {&uniforms::physTex, frame.physField},
                  {&uniforms::fieldTex, frame.maskField},
                  // Without motion the sampler still reads a picture of the
                  // field's kind (the mask), which useMotion 0 leaves out.
                  {&uniforms::motionTex, frame.motionField.value_or(frame.maskField)},
                  {&uniforms::s3Tex, current[3].Texture()}},
                 [&](gl::ShaderProgram& p) {
                     p.SetFloat(uniforms::useMotion, frame.motionField ? 1.0f : 0.0f);
                     p.SetFloat(uniforms::dt, frame.dt);
                     p.SetFloat(uniforms::amount, frame.controls.amount);
                     p.SetFloat(uniforms::inertia, frame.controls.inertia);
                     p.SetFloat(uniforms::seed, seed);
                     p.SetFloat(uniforms::stage, static_cast<float>(stage));
                     p.SetFloat(uniforms::aspect, aspect);
                     UploadFields(p, kSimFields, material);
                     // The control scales the material's own strength: Light has 0 in the table,
                     // so its pieces get 0 at any setting.
                     p.SetFloat(kCollide, frame.controls.collide * material.mCollide);
                     p.SetFloat(uniforms::mFloor, frame.controls.ground);
                 });
    }

    // Pieces born this frame get their picture before they are drawn.
    gl::DrawPass(gl::Whole(atlas[index ^ 1]), atlasProgram.Get(), quad,
             {{&uniforms::fxTex, effect},
              {&uniforms::prevAtlas, atlas[index].Texture()},
              {&uniforms::s0Tex, next[0].Texture()},
              {&uniforms::s2Tex, next[2].Texture()}},
             [&](gl::ShaderProgram& p) { p.SetFloat(uniforms::aspect, aspect); });
    // Swapped once state and atlas are both written, as both passes use the old index. From here
    // it names the fresh set, which the render draws now and the next Step reads.
    index ^= 1;

    RenderInputs in;
    in.effect = effect;
    in.effectTarget = gl::Whole(EffectTarget());
    in.atlas = atlas[index].Texture();
    for (int k = 0; k < kStateTextures; ++k) in.state[k] = state[index][k].Texture();
    in.aspect = aspect;
    in.clock = static_cast<float>(clock);
    in.dt = frame.dt;
    in.material = &material;
    render.Draw(frame.host, in, quad);
    // Step stores neither value; the caller has to hand them back in the next frame's carry, or
    // the seed and clock would not advance.
    return {counter, clock};
}

std::unique_ptr<DebrisRoute> MakeDebrisSystem(DebrisMaterialId autoMaterial) {
    return std::make_unique<DebrisSystem>(autoMaterial);
}

}  // namespace debris
