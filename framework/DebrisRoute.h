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
#include "CarriedState.h"

class FrameResources;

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
    gl::PassTarget host;          // the host's framebuffer at the host viewport
    GLuint physField = 0;     // this frame's physics field
    GLuint maskField = 0;     // this frame's stabilised mask field
    std::optional<GLuint> motionField;  // this frame's motion field, when the effect has one
    float dt = 1.0f / 60.0f;  // the physics step's frame time
    DebrisControls controls;
    DebrisCarry carry;        // the count and clock after the frames before
};

class DebrisRoute {
public:
    virtual ~DebrisRoute() = default;
    // The labels of the Material option, "None" first.
    virtual const std::vector<std::string>& MaterialLabels() const = 0;
    // Its programs and targets (target groups, all or none), which the
    // frame releases; once, before Init. What is counted from frame to
    // frame survives their release.
    virtual void Declare(FrameResources& resources) = 0;
    // The target the effect pass draws into when debris of these controls
    // runs this frame at the render-scaled size `scaled`, drawn into an
    // output of `output`; none when debris is off: the controls throw none,
    // a program is still building (it is asked for without waiting) or has
    // failed, or a target cannot be made. Makes what is missing (effect
    // target, piece state, the render's targets).
    virtual gl::RenderTarget* Ensure(const DebrisControls& controls, gl::TargetSize scaled,
                                     gl::TargetSize output) = 0;
    // Simulates the pieces and draws the frame's output into frame.host.
    // Returns its count and clock after this frame, which the frame
    // carries to the next (CarriedState).
    virtual DebrisCarry Step(const DebrisFrame& frame, gl::ScreenQuad& quad) = 0;
    // Builds the next program it may ever need that is not built yet, so
    // that no frame waits for it later; false when none is left.
    virtual bool BuildAhead() = 0;
    // Whether every program a frame of these controls draws with is built,
    // so that a frame of them compiles nothing.
    virtual bool ProgramsReadyFor(const DebrisControls& controls) const = 0;
    // A system like this one (the same programs, its own pieces and
    // targets, declared where its owner says), to draw frames no one sees.
    virtual std::unique_ptr<DebrisRoute> Twin() const = 0;
};
