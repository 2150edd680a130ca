// The uniforms the framework's passes set, each named once here; the GLSL
// beside the pass files (shaders/, assembly/, the common library) declares
// them. The header's own uniforms (resolution, time, inputTexture, ...) are
// the kit's, in sdk/FFGLPlugin.h.
#pragma once

#include "gl/Uniform.h"
#include "sdk/FFGLPlugin.h"

namespace uniforms {

// Inputs of the analysis programs.
inline const gl::UniformName prevTex{"prevTex"};
inline const gl::UniformName curTex{"curTex"};
inline const gl::UniformName histTex{"histTex"};
inline const gl::UniformName src{"src"};
inline const gl::UniformName fieldTex{"fieldTex"};
inline const gl::UniformName physTex{"physTex"};
inline const gl::UniformName physVTex{"physVTex"};
inline const gl::UniformName termsTex{"termsTex"};
inline const gl::UniformName nbrTex{"nbrTex"};
inline const gl::UniformName inertiaTapField{"inertiaTapField"};
inline const gl::UniformName regionTexels{"regionTexels"};
inline const gl::UniformName tapReach{"tapReach"};
inline const gl::UniformName quietBound{"quietBound"};
inline const gl::UniformName termsMargin{"termsMargin"};
inline const gl::UniformName stage{"stage"};

// Settings of the analysis programs.
inline const gl::UniformName amin{"amin"};
inline const gl::UniformName warm{"warm"};
inline const gl::UniformName texel{"texel"};
inline const gl::UniformName thr{"thr"};
inline const gl::UniformName decay{"decay"};
inline const gl::UniformName sens{"sens"};
inline const gl::UniformName maskMode{"maskMode"};
inline const gl::UniformName matte{"matte"};
inline const gl::UniformName matteMap{"matteMap"};
inline const gl::UniformName lumaKey{"lumaKey"};
inline const gl::UniformName dir{"dir"};
inline const gl::UniformName passIndex{"passIndex"};
inline const gl::UniformName dt{"dt"};
inline const gl::UniformName inertia{"inertia"};
inline const gl::UniformName aspYX{"aspYX"};

// Shared by the analysis programs and the effect programs.
inline const gl::UniformName maxUV{"maxUV"};
inline const gl::UniformName fieldTexel{"fieldTexel"};

// The effect, pre and state programs (the common library and the wrapper).
inline const gl::UniformName maskField{"maskField"};
inline const gl::UniformName motionField{"motionField"};
inline const gl::UniformName physField{"physField"};
inline const gl::UniformName inertiaField{"inertiaField"};
inline const gl::UniformName revealField{"revealField"};
inline const gl::UniformName fxInertiaPre{"fxInertiaPre"};
// The region stage of a pass drawn by regions.
inline const gl::UniformName regionFlags{"regionFlags"};
inline const gl::UniformName regionChannel{"regionChannel"};
inline const gl::UniformName regionBase{"regionBase"};
inline const gl::UniformName regionWant{"regionWant"};
// Which regions of the field passes are live.
inline const gl::UniformName blockSource{"blockSource"};
inline const gl::UniformName blockSource1{"blockSource1"};
inline const gl::UniformName blockSource2{"blockSource2"};
inline const gl::UniformName blockSize{"blockSize"};
inline const gl::UniformName blockFlags{"blockFlags"};
inline const gl::UniformName regionGrid{"regionGrid"};
inline const gl::UniformName perRegion{"perRegion"};
// The reach of the look.
inline const gl::UniformName picture{"picture"};
inline const gl::UniformName pictureTexels{"pictureTexels"};
inline const gl::UniformName loudRegions{"loudRegions"};
inline const gl::UniformName useRegions{"useRegions"};
inline const gl::UniformName destination{"destination"};
inline const gl::UniformName tilePixels{"tilePixels"};
inline const gl::UniformName reach{"reach"};
inline const gl::UniformName rowBands{"rowBands"};
inline const gl::UniformName moved{"moved"};
inline const gl::UniformName rowReach{"rowReach"};
inline const gl::UniformName fieldSize{"fieldSize"};
inline const gl::UniformName targetR{"targetR"};
inline const gl::UniformName targetG{"targetG"};
inline const gl::UniformName originR{"originR"};
inline const gl::UniformName originG{"originG"};
inline const gl::UniformName reachR{"reachR"};
inline const gl::UniformName reachG{"reachG"};
inline const gl::UniformName beatClock{"beatClock"};
inline const gl::UniformName stateTex{"stateTex"};
inline const gl::UniformName stateTexel{"stateTexel"};
inline const gl::UniformName stateDt{"stateDt"};
inline const gl::UniformName stateIter{"stateIter"};
inline const gl::UniformName preTex{"preTex"};
inline const gl::UniformName preTexel{"preTexel"};
inline const gl::UniformName echoAge{"echoAge"};
inline const gl::UniformName echoCount{"echoCount"};
inline const gl::UniformName echoTex0{"echoTex0"};
inline const gl::UniformName echoTex1{"echoTex1"};
inline const gl::UniformName echoTex2{"echoTex2"};
inline const gl::UniformName echoTex3{"echoTex3"};

}  // namespace uniforms
