#include "DebrisSystem.h"

#include <cmath>

#include "DebrisMaterials.h"
#include "framework/Uniforms.h"
#include "framework/shaders/AnalysisShaders.h"

namespace uniforms {
inline const gl::UniformName fxTex{"fxTex"};
inline const gl::UniformName s0Tex{"s0Tex"};
inline const gl::UniformName s1Tex{"s1Tex"};
inline const gl::UniformName s2Tex{"s2Tex"};
inline const gl::UniformName s3Tex{"s3Tex"};
inline const gl::UniformName motionTex{"motionTex"};
inline const gl::UniformName prevAtlas{"prevAtlas"};
inline const gl::UniformName atlasTex{"atlasTex"};
inline const gl::UniformName useMotion{"useMotion"};
inline const gl::UniformName amount{"amount"};
inline const gl::UniformName seed{"seed"};
inline const gl::UniformName aspect{"aspect"};
inline const gl::UniformName mFloor{"mFloor"};
inline const gl::UniformName ptime{"ptime"};
inline const gl::UniformName lastDt{"lastDt"};
inline const gl::UniformName mShape{"mShape"};
inline const gl::UniformName binTex{"binTex"};
inline const gl::UniformName tileUv{"tileUv"};
}  // namespace uniforms

namespace debris {

namespace {

// The float fields of a material row each program reads, under their
// uniforms' names: the simulation's physics and the render's look.
struct MaterialField {
    gl::UniformName name;
    float DebrisMaterial::*value;
};
const MaterialField kSimFields[] = {
    {gl::UniformName("mG"), &DebrisMaterial::mG},
    {gl::UniformName("mTau"), &DebrisMaterial::mTau},
    {gl::UniformName("mInherit"), &DebrisMaterial::mInherit},
    {gl::UniformName("mPop"), &DebrisMaterial::mPop},
    {gl::UniformName("mSpin"), &DebrisMaterial::mSpin},
    {gl::UniformName("mSizeMin"), &DebrisMaterial::mSizeMin},
    {gl::UniformName("mSizeMax"), &DebrisMaterial::mSizeMax},
    {gl::UniformName("mSpawn"), &DebrisMaterial::mSpawn},
    {gl::UniformName("mDrip"), &DebrisMaterial::mDrip},
    {gl::UniformName("mTurb"), &DebrisMaterial::mTurb},
    {gl::UniformName("mSizeBy"), &DebrisMaterial::mSizeBy},
    {gl::UniformName("mRest"), &DebrisMaterial::mRest},
    {gl::UniformName("mFric"), &DebrisMaterial::mFric},
};
const MaterialField kRenderFields[] = {
    {gl::UniformName("mFlutA"), &DebrisMaterial::mFlutA},
    {gl::UniformName("mFlutW"), &DebrisMaterial::mFlutW},
    {gl::UniformName("mStretch"), &DebrisMaterial::mStretch},
    {gl::UniformName("mExpand"), &DebrisMaterial::mExpand},
    {gl::UniformName("mTwinkle"), &DebrisMaterial::mTwinkle},
    {gl::UniformName("mAdditive"), &DebrisMaterial::mAdditive},
    {gl::UniformName("mQuant"), &DebrisMaterial::mQuant},
};
// Both programs read the lifetime.
const gl::UniformName kLife("mLife");
// The simulation gets Collide x the row's mCollide.
const gl::UniformName kCollide("mCollide");

template <size_t N>
void UploadFields(ShaderProgram& p, const MaterialField (&fields)[N], const DebrisMaterial& m) {
    for (const MaterialField& f : fields) p.SetFloat(f.name, m.*(f.value));
    p.SetFloat(kLife, m.mLife);
}

}  // namespace

TargetSize TileGrid(TargetSize output) {
    return TargetSize{(output.width + kTilePixels - 1) / kTilePixels, (output.height + kTilePixels - 1) / kTilePixels};
}

bool DebrisSystem::EnsurePrograms() {
    if (simProgram.IsReady() && atlasProgram.IsReady() && binProgram.IsReady() && renderProgram.IsReady())
        return true;
    if (programsFailed) return false;
    const bool ok = simProgram.Compile(kFieldVS, sources.sim) && atlasProgram.Compile(kFieldVS, sources.atlas) &&
                    binProgram.Compile(kFieldVS, sources.bin) && renderProgram.Compile(kFieldVS, sources.render);
    if (!ok) {
        simProgram.Release();
        atlasProgram.Release();
        binProgram.Release();
        renderProgram.Release();
        programsFailed = true;
    }
    return ok;
}

bool DebrisSystem::StatePresent() const {
    for (const auto& set : state)
        for (const RenderTarget& t : set)
            if (!t.IsPresent()) return false;
    return atlas[0].IsPresent() && atlas[1].IsPresent();
}

// All ten textures, cleared, or none: every slot starts dead, every atlas
// cell transparent.
bool DebrisSystem::MakeState() {
    for (auto& set : state)
        for (RenderTarget& t : set)
            if (!t.Initialise(kDebrisPieces, 1, GL_RGBA32F)) return false;
    for (RenderTarget& t : atlas)
        if (!t.Initialise(kAtlasSize.width, kAtlasSize.height, GL_RGBA8)) return false;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (auto& set : state)
        for (RenderTarget& t : set) t.Clear();
    for (RenderTarget& t : atlas) t.Clear();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

void DebrisSystem::ReleaseState() {
    for (auto& set : state)
        for (RenderTarget& t : set) t.Release();
    for (RenderTarget& t : atlas) t.Release();
    tiles.Release();
    recorded = TargetSize{};
}

bool DebrisSystem::Ensure(TargetSize scaled, TargetSize output) {
    if (scaled.IsEmpty() || output.IsEmpty()) return false;
    if (!EnsurePrograms()) return false;
    if (!effectSlot.Acquire(scaled.width, scaled.height)) return false;
    const TargetSize grid = TileGrid(output);
    if (tiles.IsPresent() && TargetSize{tiles.Width(), tiles.Height()} != grid) tiles.Release();
    if (!tiles.IsPresent() && !tiles.Initialise(grid.width, grid.height, GL_RGBA32UI)) return false;
    // A new output size resizes only the effect target: pieces fly on.
    if (scaled == recorded && StatePresent()) return true;
    if (!StatePresent() && !MakeState()) {
        ReleaseState();
        return false;
    }
    recorded = scaled;
    return true;
}

void DebrisSystem::Step(const DebrisFrame& frame, ffglex::FFGLScreenQuad& quad) {
    const float aspect = static_cast<float>(recorded.width) / static_cast<float>(recorded.height);
    ++counter;
    clock = std::fmod(clock + static_cast<double>(frame.dt), kClockWrap);
    const float seed = static_cast<float>(counter % kSeedPeriod) * 0.61803f + 1.0f;
    const DebrisMaterial& material = kDebrisMaterials[SelectMaterialRow(frame.materialOption, frame.defaultMaterial)];
    const GLuint effect = EffectTarget().Texture();
    RenderTarget* const current = state[index];
    RenderTarget* const next = state[index ^ 1];

    // Four runs, one state texture each; all read the current set.
    for (int stage = 0; stage < kStateTextures; ++stage) {
        DrawPass(Whole(next[stage]), simProgram, quad,
                 {{&uniforms::fxTex, effect, 0},
                  {&uniforms::s0Tex, current[0].Texture(), 1},
                  {&uniforms::s1Tex, current[1].Texture(), 2},
                  {&uniforms::s2Tex, current[2].Texture(), 3},
                  {&uniforms::physTex, frame.physField, 4},
                  {&uniforms::fieldTex, frame.maskField, 5},
                  {&uniforms::motionTex, frame.motionField, 6},
                  {&uniforms::s3Tex, current[3].Texture(), 7}},
                 [&](ShaderProgram& p) {
                     p.SetFloat(uniforms::useMotion, frame.useMotion ? 1.0f : 0.0f);
                     p.SetFloat(uniforms::dt, frame.dt);
                     p.SetFloat(uniforms::amount, frame.amount);
                     p.SetFloat(uniforms::inertia, frame.inertia);
                     p.SetFloat(uniforms::seed, seed);
                     p.SetFloat(uniforms::stage, static_cast<float>(stage));
                     p.SetFloat(uniforms::aspect, aspect);
                     UploadFields(p, kSimFields, material);
                     p.SetFloat(kCollide, frame.collide * material.mCollide);
                     p.SetFloat(uniforms::mFloor, frame.ground);
                 });
    }

    // Pieces born this frame get their picture before they are drawn.
    DrawPass(Whole(atlas[index ^ 1]), atlasProgram, quad,
             {{&uniforms::fxTex, effect, 0},
              {&uniforms::prevAtlas, atlas[index].Texture(), 1},
              {&uniforms::s0Tex, next[0].Texture(), 2},
              {&uniforms::s2Tex, next[2].Texture(), 3}},
             [&](ShaderProgram& p) { p.SetFloat(uniforms::aspect, aspect); });
    index ^= 1;

    // One tile of the output in uv, for both the binning and the render.
    const float tileU = static_cast<float>(kTilePixels) / static_cast<float>(frame.host.width);
    const float tileV = static_cast<float>(kTilePixels) / static_cast<float>(frame.host.height);
    auto uploadLook = [&](ShaderProgram& p) {
        p.SetFloat(uniforms::aspect, aspect);
        p.SetFloat(uniforms::lastDt, frame.dt);
        p.SetVec2(uniforms::tileUv, tileU, tileV);
        UploadFields(p, kRenderFields, material);
    };
    DrawPass(Whole(tiles), binProgram, quad,
             {{&uniforms::s0Tex, state[index][0].Texture(), 0},
              {&uniforms::s1Tex, state[index][1].Texture(), 1},
              {&uniforms::s2Tex, state[index][2].Texture(), 2},
              {&uniforms::s3Tex, state[index][3].Texture(), 3}},
             uploadLook);

    DrawPass(frame.host, renderProgram, quad,
             {{&uniforms::fxTex, effect, 0},
              {&uniforms::atlasTex, atlas[index].Texture(), 1},
              {&uniforms::s0Tex, state[index][0].Texture(), 2},
              {&uniforms::s1Tex, state[index][1].Texture(), 3},
              {&uniforms::s2Tex, state[index][2].Texture(), 4},
              {&uniforms::s3Tex, state[index][3].Texture(), 5},
              {&uniforms::binTex, tiles.Texture(), 6}},
             [&](ShaderProgram& p) {
                 uploadLook(p);
                 p.SetFloat(uniforms::ptime, static_cast<float>(clock));
                 p.SetInt(uniforms::mShape, material.mShape);
             });
}

void DebrisSystem::Release() {
    simProgram.Release();
    atlasProgram.Release();
    binProgram.Release();
    renderProgram.Release();
    programsFailed = false;
    effectSlot.Release();
    ReleaseState();
}

std::unique_ptr<DebrisRoute> MakeDebrisSystem() { return std::make_unique<DebrisSystem>(); }

}  // namespace debris
