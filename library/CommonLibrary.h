// The GLSL compiled in front of every effect text, embedded from the files
// beside this header:
//
//   common.glsl     kCommonLibrary: uniforms, accessors, noise, colour,
//                   output guards, studio 3D lighting
//   safe_math.glsl  kSafeMathBlock: the functions that replace seven
//                   built-ins (smoothstep normalize sqrt pow atan log2 log)
//
// The library is read-only vocabulary for effect texts. Coordinates are
// normalised (0..1 over the visible picture, y up) unless a name says P;
// colours are premultiplied unless a name says otherwise; every field,
// memory, history and pre-pass read clamps its coordinate first. It uses the
// header's resolution, time and inputTexture and the parameters Scope,
// Mask_Source, Luma_Key and Inertia, which every effect of the framework has.
#pragma once

extern const char* const kCommonLibrary;
extern const char* const kSafeMathBlock;
