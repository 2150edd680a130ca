// The seam between FXBase and a debris system. The framework decides per
// frame whether debris is on, has the system ensure its resources, draws
// the effect pass into the system's effect target and then hands over the
// frame; the debris layer implements the system, and an effect installs
// one with FXBase::UseDebris.
#pragma once

#include <GL/glew.h>

#include "gl/PassDraw.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

// What the debris step reads of a frame.
struct DebrisFrame {
    PassTarget host;          // the host's framebuffer at the host viewport
    GLuint physField = 0;     // this frame's physics field
    GLuint maskField = 0;     // this frame's stabilised mask field
    GLuint motionField = 0;   // this frame's motion field, or the mask field without motion
    bool useMotion = false;
    float dt = 1.0f / 60.0f;  // the physics step's frame time
    float amount = 0.0f;      // Debris
    float inertia = 1.0f;     // Inertia
    float collide = 1.0f;     // Collide
    float ground = 1.0f;      // Ground
    int materialOption = 0;   // Material, rounded: 0 None, 1 Auto, 2.. the presets
    int defaultMaterial = 0;  // the table row "Auto" stands for
};

class DebrisRoute {
public:
    virtual ~DebrisRoute() = default;
    // True when debris can run this frame at the render-scaled output size;
    // makes what is missing (programs, effect target, piece state).
    virtual bool Ensure(TargetSize scaled) = 0;
    // The target the effect pass draws into when debris is on.
    virtual RenderTarget& EffectTarget() = 0;
    // Simulates the pieces and draws the frame's output into frame.host.
    virtual void Step(const DebrisFrame& frame, gl::ScreenQuad& quad) = 0;
    // Releases every GL resource (host context current); what is counted
    // from frame to frame survives.
    virtual void Release() = 0;
};
