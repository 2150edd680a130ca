// The GLSL compiled in front of every effect text: the common library
// (uniforms, accessors, noise, colour, output guards, studio 3D lighting)
// and the safe-math block whose functions replace seven built-ins.
#pragma once

extern const char* const kCommonLibrary;
extern const char* const kSafeMathBlock;
