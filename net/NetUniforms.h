// The network stages' uniform names (net/shaders), each written once.
#pragma once

#include "gl/Uniform.h"

namespace net::uniforms {
inline const gl::UniformName image{"image"};
inline const gl::UniformName imageMap{"imageMap"};
inline const gl::UniformName imageMaxUV{"imageMaxUV"};
inline const gl::UniformName source{"source"};
inline const gl::UniformName scale{"scale"};
inline const gl::UniformName addend{"addend"};
inline const gl::UniformName residual{"residual"};
inline const gl::UniformName rows{"rows"};
inline const gl::UniformName rowCount{"rowCount"};
inline const gl::UniformName inSlices{"inSlices"};
// Uniform blocks, bound to the points of their position here.
inline constexpr const char* kBlocks[] = {"Weights", "Biases", "Weights2", "Biases2"};
}  // namespace net::uniforms
