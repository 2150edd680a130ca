// The uniforms of the debris programs, and the material fields each reads
// under its own name. Private to the debris layer's sources.
#pragma once

#include "DebrisMaterials.h"
#include "framework/Uniforms.h"
#include "gl/ShaderProgram.h"

namespace uniforms {
inline const gl::UniformName fxTex{"fxTex"};
inline const gl::UniformName behindTex{"behindTex"};
inline const gl::UniformName frontTex{"frontTex"};
inline const gl::UniformName s0Tex{"s0Tex"};
inline const gl::UniformName s1Tex{"s1Tex"};
inline const gl::UniformName s2Tex{"s2Tex"};
inline const gl::UniformName s3Tex{"s3Tex"};
inline const gl::UniformName motionTex{"motionTex"};
inline const gl::UniformName prevAtlas{"prevAtlas"};
inline const gl::UniformName atlasTex{"atlasTex"};
inline const gl::UniformName cloudAtlasTex{"cloudAtlasTex"};
inline const gl::UniformName cloudAtlasLevel{"cloudAtlasLevel"};
inline const gl::UniformName useMotion{"useMotion"};
inline const gl::UniformName amount{"amount"};
inline const gl::UniformName seed{"seed"};
inline const gl::UniformName aspect{"aspect"};
inline const gl::UniformName mFloor{"mFloor"};
inline const gl::UniformName ptime{"ptime"};
inline const gl::UniformName lastDt{"lastDt"};
inline const gl::UniformName mShape{"mShape"};
inline const gl::UniformName binTex{"binTex"};
inline const gl::UniformName tableTex{"tableTex"};
inline const gl::UniformName outSize{"outSize"};
}  // namespace uniforms

namespace debris {

// A float field of the material row, under its uniform's name.
struct MaterialField {
    gl::UniformName name;
    float DebrisMaterial::*value;
};
// The simulation's physics.
inline const MaterialField kSimFields[] = {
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
// The pieces' shapes, which the table works out and the render reads.
inline const MaterialField kShapeFields[] = {
    {gl::UniformName("mFlutA"), &DebrisMaterial::mFlutA},
    {gl::UniformName("mFlutW"), &DebrisMaterial::mFlutW},
    {gl::UniformName("mStretch"), &DebrisMaterial::mStretch},
    {gl::UniformName("mExpand"), &DebrisMaterial::mExpand},
    {gl::UniformName("mQuant"), &DebrisMaterial::mQuant},
};
// How the render shades them; the table has no use for these.
inline const MaterialField kShadeFields[] = {
    {gl::UniformName("mTwinkle"), &DebrisMaterial::mTwinkle},
    {gl::UniformName("mAdditive"), &DebrisMaterial::mAdditive},
};
// Every program reads the lifetime.
inline const gl::UniformName kLife("mLife");
// The simulation gets Collide x the row's mCollide.
inline const gl::UniformName kCollide("mCollide");

template <size_t N>
void UploadFields(gl::ShaderProgram& p, const MaterialField (&fields)[N], const DebrisMaterial& m) {
    for (const MaterialField& f : fields) p.SetFloat(f.name, m.*(f.value));
    p.SetFloat(kLife, m.mLife);
}

}  // namespace debris
