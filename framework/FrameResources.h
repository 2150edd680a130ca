// The owners of FXBase's GL resources, one per group that is made and
// released together. Each Release puts its group back to "absent" and is
// safe to repeat; FXBase::Clean releases the owners and nothing else.
#pragma once

#include <GL/glew.h>

#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/ShaderProgram.h"
#include "shaders/SharedNumbers.h"

// Texels the physics terms reach beyond the field on each side: the flow's
// window (two taps of 1.5 texels) and its central difference stay inside.
constexpr int kPhysicsTermsMargin = 4;
// A main pass with the inertia taps draws by regions, kInertiaRegionGrid
// across and down: regions where the displacement is exactly zero draw
// without the taps.
constexpr int kInertiaRegionGrid = 8;
// The taps' largest offset (texture units, x scaled by height over width),
// and the length under which a region's displacement is quiet: the taps'
// mean is then under the wrapper's quiet edge (with a margin far above
// float rounding), where its smoothstep is exactly zero.
constexpr float kInertiaTapRadius = static_cast<float>(FX_INERTIA_TAP_RADIUS);
constexpr float kInertiaQuietBound = static_cast<float>(FX_INERTIA_QUIET_EDGE) - 0.0001f;

// The mask blurs draw by regions, kFieldRegionGrid across and down:
// regions whose reach holds nothing but zeros stay cleared. Which regions
// are live is found per block of kFieldBlock x kFieldBlock field texels.
// The blur reads kFieldBlurReach texels beyond a texel along its direction
// (the wide blur's outer tap).
constexpr int kFieldRegionGrid = 8;
constexpr int kFieldBlock = 4;
constexpr int kFieldBlurReach = FX_BLUR_WIDE_TAPS * FX_BLUR_WIDE_STEP;
// The physics terms and step draw by regions too. The step reads its own
// fields (mask, physics, spring, and the terms of the mask and the spring)
// up to kPhysicsReach texels beyond a texel: the flow's window reads the
// terms three texels away and its filter one more, and each term reads the
// mask a texel away and its filter one more (6), and a texel more for the
// rounding of coordinates.
constexpr int kPhysicsReach = 7;
// The terms read the mask a texel away and the spring at the texel, each
// through the filter (2), and a texel more for the rounding.
constexpr int kPhysicsTermsReach = 3;

// Past frames an effect may keep.
constexpr int kEchoSlots = 4;

struct HistorySettings {
    int count = 0;  // past frames, 0..kEchoSlots; 0 switches the history off
    float scale = 0.5f;
    float delaySeconds = 0.1f;
};

struct PreSettings {
    float scale = 0.5f;
    double pixelBudget = 1036800.0;
    int fixedWidth = 0;
    int fixedHeight = 0;
};

struct StateSettings {
    float scale = 1.0f;
    int iterations = 1;
};

// The framework's programs besides the main one. Init compiles the plain
// ones; the lazy ones are compiled by the first frame that needs them.
struct FrameworkPrograms {
    ShaderProgram maskField;   // kMaskFieldFS, with the motion field when the effect has it
    ShaderProgram fieldBlur;   // kFieldBlurFS
    ShaderProgram state;       // the effect's state source
    ShaderProgram pre;         // the effect's pre source
    ShaderProgram inputCopy;   // kInputCopyFS
    ShaderProgram physicsTerms;  // kPhysicsTermsFS
    ShaderProgram physics;     // kPhysicsFS
    ShaderProgram physicsTaps;  // kPhysicsTapsFS
    ShaderProgram inputStab;   // kInputStabFS
    gl::LazyProgram inputStabResample;  // kInputStabFS resampling, on the first reduced-scale frame
    ShaderProgram fieldStab;   // kFieldStabFS
    ShaderProgram inertia;     // kInertiaFS
    ShaderProgram inertiaTaps;  // kInertiaTapsFS
    ShaderProgram inertiaRegions;  // kInertiaRegionsFS
    ShaderProgram fieldBlocks;  // kFieldBlocksFS
    ShaderProgram fieldBlocks3;  // kFieldBlocksFS over three fields
    ShaderProgram fieldRegions;  // kFieldRegionsFS
    gl::LazyProgram copy;      // kCopyFS, on the first reduced-scale frame
    gl::LazyProgram reveal;    // kRevealMotionFS, on the first reveal frame

    void Release();
};

// The field-sized targets: mask field work and pair, motion pair, body
// physics and spring pairs (which take turns together) and the inertia
// low-pass. All of them exist at one size, or none does: a pass never
// finds one of them absent and draws into framebuffer 0 instead.
class FieldSet {
public:
    enum class Ensured { Kept, Made, Failed };
    // Keeps the set when complete at `size`; otherwise makes it anew (the
    // motion pair and the physics pairs cleared, every pair cold).
    Ensured Ensure(TargetSize size, bool withMotion, bool withInertia);
    void Release();

    TargetSize Size() const { return size; }
    float TexelX() const { return 1.0f / static_cast<float>(size.width); }
    float TexelY() const { return 1.0f / static_cast<float>(size.height); }

    RenderTarget work[2];  // the mask and its blur before the stabiliser
    RenderTarget blocks;   // one texel per kFieldBlock block of the mask: 1 where it is not all zero
    RenderTarget regions;  // one texel per blur region: r live for the blur across, g for the blur down
    gl::PingPong mask;
    gl::PingPong motion;
    gl::OutputPair maskMotion;  // draws the mask (work[0]) and the motion pair's next target at once
    gl::PingPong phys;
    gl::PingPong spring;
    RenderTarget physTerms;  // the flow's linear terms, float, kPhysicsTermsMargin wider on each side
    RenderTarget physTaps;   // body velocity and soft mask, float, for the physics step's neighbour taps
    gl::OutputPair physStep;  // draws the spring and physics pairs' next targets at once
    RenderTarget inertia;
    RenderTarget inertiaTaps;  // the displacement alone, float, for the main program's taps
    RenderTarget inertiaRegions;  // one texel per main-pass region: 1 where its taps may read a displacement

private:
    bool IsComplete(bool withMotion, bool withInertia) const;
    TargetSize size;
};

// The input-sized pairs: the stabilised input and the motion reveal trail
// (made on the first frame that wants the reveal, released whenever the
// stabiliser's size changes).
struct InputStabiliser {
    gl::PingPong input;
    gl::PingPong reveal;
    bool active = false;        // the stabiliser ran last frame
    bool revealWanted = false;  // the reveal was wanted last frame

    void Release();
};

// Past frames: a ring of copies of the input.
struct History {
    RenderTarget echo[kEchoSlots];
    TargetSize size;  // empty while the ring is absent
    int writeIndex = 0;
    double clock = -1.0;
    double times[kEchoSlots] = {};

    // Makes the first `count` copies when the ring is absent or of another
    // size; all or none (`size` stays empty on failure). True when the ring
    // had to be made, whether or not that succeeded: its copies are stale.
    bool Ensure(TargetSize wanted, int count);
    void Release();
};

// Effect memory: the state pair and the pre-pass target.
struct EffectMemory {
    gl::PingPong state;
    double stateClock = -1.0;
    float stateDt = 1.0f / 60.0f;
    RenderTarget pre;
    TargetSize preSize;  // empty while the pre-pass target is absent

    void Release();
};
