// The seam between the framework and a debris system. The output route
// asks the system whether this frame's controls want debris, has it ensure
// its resources, lets the effect pass draw into the system's effect target
// and then hands over the frame. The debris layer implements the system
// (its materials, their labels and what "None" and "Auto" mean); an effect
// installs one in its constructor.
#pragma once

#include <optional>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "gl/PassDraw.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

// The debris controls of a frame, as the host set them.
struct DebrisControls {
    float amount = 0.0f;     // Debris
    float inertia = 1.0f;    // Inertia
    float collide = 1.0f;    // Collide
    float ground = 1.0f;     // Ground
    int materialOption = 0;  // Material, rounded to its option index
};

// What the debris step reads of a frame.
struct DebrisFrame {
    PassTarget host;          // the host's framebuffer at the host viewport
    GLuint physField = 0;     // this frame's physics field
    GLuint maskField = 0;     // this frame's stabilised mask field
    std::optional<GLuint> motionField;  // this frame's motion field, when the effect has one
    float dt = 1.0f / 60.0f;  // the physics step's frame time
    DebrisControls controls;
};

class DebrisRoute {
public:
    virtual ~DebrisRoute() = default;
    // The labels of the Material option, "None" first.
    virtual const std::vector<std::string>& MaterialLabels() const = 0;
    // Whether these controls throw debris at all.
    virtual bool Wanted(const DebrisControls& controls) const = 0;
    // True when debris of these controls can run this frame at the
    // render-scaled output size; makes what is missing (effect target, piece
    // state) and asks for the programs, without waiting for one that builds
    // in the background: until they are ready, debris waits (false).
    virtual bool Ensure(const DebrisControls& controls, TargetSize scaled) = 0;
    // The target the effect pass draws into when debris is on.
    virtual RenderTarget& EffectTarget() = 0;
    // Simulates the pieces and draws the frame's output into frame.host.
    virtual void Step(const DebrisFrame& frame, gl::ScreenQuad& quad) = 0;
    // Builds the next program it may ever need that is not built yet, so
    // that no frame waits for it later; false when none is left.
    virtual bool BuildAhead() = 0;
    // Whether every program a frame of these controls draws with is built,
    // so that a frame of them compiles nothing.
    virtual bool ProgramsReadyFor(const DebrisControls& controls) const = 0;
    // A system like this one (the same programs, its own pieces and
    // targets), to draw frames no one sees.
    virtual std::unique_ptr<DebrisRoute> Twin() const = 0;
    // Releases every GL resource (host context current); what is counted
    // from frame to frame survives.
    virtual void Release() = 0;
};
