// The analysis programs, one shader file each beside this header, embedded
// at build time. The pass files of the pipeline set their uniforms:
// InputPasses.cpp (stabiliser, reveal), FieldPasses.cpp (mask and motion
// field, blur), FieldRegions.cpp (region flags), PhysicsPasses.cpp
// (physics, inertia), MemoryPasses.cpp (past frames), OutputRoute.cpp
// (the reduced-scale copy).
#pragma once

#include <string>

// Pass-through vertex stage of every analysis and debris program.
extern const char* const kFieldVS;
extern const char* const kMaskFieldFS;  // mask_field.frag, with FX_WITH_MOTION also the motion field
extern const char* const kFieldBlurFS;  // field_blur.frag
extern const char* const kInputStabFS;  // input_stab.frag; with FX_RESAMPLE filtered reads, for a smaller target
extern const char* const kFieldStabFS;  // field_stab.frag
extern const char* const kRevealMotionFS;  // reveal_motion.frag
extern const char* const kInputCopyFS;  // input_copy.frag
extern const char* const kCopyFS;  // copy.frag
extern const char* const kPhysicsTermsFS;  // physics_terms.frag
extern const char* const kPhysicsFS;  // physics.frag
extern const char* const kPhysicsTapsFS;  // physics_taps.frag
extern const char* const kInertiaTapsFS;  // inertia_taps.frag
extern const char* const kInertiaFS;  // inertia.frag
extern const char* const kInertiaRegionsFS;  // inertia_regions.frag
extern const char* const kFieldBlocksFS;  // field_blocks.frag
extern const char* const kFieldRegionsFS;  // field_regions.frag
extern const char* const kReachBlocksFS;  // reach_blocks.frag
extern const char* const kReachTilesFS;  // reach_tiles.frag
extern const char* const kStabTilesFS;  // stab_tiles.frag
// The region stage of every pass drawn by regions, and the main program's
// vertex stage when it draws by regions.
extern const char* const kRegionsGS;  // regions.geom
extern const char* const kMainRegionsVS;  // main_regions.vert
