// The debris programs, one shader file each beside this header, embedded at
// build time; DebrisSystem.cpp sets their uniforms. All five use the
// framework's pass-through vertex stage kFieldVS.
#pragma once

extern const char* const kDebrisSimFS;     // debris_sim.frag
extern const char* const kDebrisAtlasFS;   // debris_atlas.frag
extern const char* const kDebrisTableFS;   // debris_table.frag
extern const char* const kDebrisBinFS;     // debris_bin.frag
extern const char* const kDebrisRenderFS;  // debris_render.frag
