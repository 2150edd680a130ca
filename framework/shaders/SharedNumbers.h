// Numbers the C++ passes and the shaders both depend on, in one place:
// this file is valid C++ and GLSL, included by the pass headers and, at
// embed time, by the shaders that use them.
#ifndef FX_SHARED_NUMBERS
#define FX_SHARED_NUMBERS

// The largest offset of the inertia low-pass's golden-angle taps, texture
// units (x scaled by height over width).
#define FX_INERTIA_TAP_RADIUS 0.04
// The displacement length below which the wrapper's inertia is exactly
// off (the lower edge of its smoothstep).
#define FX_INERTIA_QUIET_EDGE 0.0015
// The longest displacement the wrapper's inertia applies before the
// Inertia amount scales it, picture units.
#define FX_INERTIA_LIMIT 0.02
// The reach of the look is worked out per block of FX_REACH_BLOCK x
// FX_REACH_BLOCK texels of the main pass's input.
#define FX_REACH_BLOCK 8
// The stabiliser draws by tiles of FX_STAB_TILE_BLOCKS x FX_STAB_TILE_BLOCKS
// such blocks.
#define FX_STAB_TILE_BLOCKS 4
// The most rows of an effect's per-row reach (LookReach).
#define FX_REACH_ROWS 64
// The wide mask blur: taps on each side of the centre, texels apart.
#define FX_BLUR_WIDE_TAPS 7
#define FX_BLUR_WIDE_STEP 3

#endif
