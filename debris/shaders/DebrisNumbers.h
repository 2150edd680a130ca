// Numbers the debris passes and shaders share: this file is valid C++ and
// GLSL, included by both (the shaders at embed time).
#ifndef FX_DEBRIS_NUMBERS
#define FX_DEBRIS_NUMBERS

// The pieces the simulation keeps: one texel of the state targets each.
#define FX_DEBRIS_PIECES 96

#endif
