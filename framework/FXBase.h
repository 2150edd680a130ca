// FXBase: the base of every effect of the family, and the face it shows
// the host: the common parameters, the life of the GL resources, the
// clocks, and Render, the frame's list of passes. The passes do the
// drawing; each owns its programs, declares its field-sized targets (the
// frame makes and releases them all at one size) and is a function of the
// values Render hands it, writing into the frame's record what later
// passes read (FramePass.h):
//
//   FrameIn (record, clocks, parameters: ReadFrameIn)
//     -> PersonMattePass (MattePass.h)        -> analysis .matte
//     -> InputStabiliserPass (InputPasses.h)  -> analysis .input, .inputBlocks, .reveal
//     -> MaskFieldPass (FieldPasses.h)        -> analysis .mask, .motion
//     -> PhysicsPass (PhysicsPasses.h)        -> analysis .phys
//     -> InertiaFieldPass (PhysicsPasses.h)   -> analysis .inertia
//     -> EchoPass, PrePass, StatePass (MemoryPasses.h) -> memory
//     -> OutputRoute (OutputRoute.h)          -> destination
//     -> EffectPass (EffectPasses.h) into the destination
//     -> the route's copy and debris steps: a reduced scale up, or debris
//
// Before each pass the frame puts the host's viewport back.
//
// Life: constructor (no GL) -> SetupEffect (from the effect constructor,
// no GL) -> InitGL / Init (host context) -> frames (Render) -> DeInitGL /
// Clean -> destructor (no GL). Clean may run any number of times.
#pragma once

#include <memory>
#include <string>

#include "DebrisRoute.h"
#include "Diagnostics.h"
#include "EffectPasses.h"
#include "FieldPasses.h"
#include "FieldRegions.h"
#include "Frame.h"
#include "FramePass.h"
#include "MattePass.h"
#include "FrameResources.h"
#include "FrameRead.h"
#include "InputPasses.h"
#include "MainVariants.h"
#include "MemoryPasses.h"
#include "OutputRoute.h"
#include "PhysicsPasses.h"
#include "sdk/FFGLPlugin.h"

// Who the effect is about by default: the defaults of Scope and Mask_Source.
enum class Subject : int {
    Person = 0,     // "Person", "Alpha (KyrAlpha)"
    LumaKeyed = 1,  // "Person", "Luma Key"
    FullFrame = 2,  // "Full Frame", "Alpha (KyrAlpha)"
};

// Whether the framework rides the body for the effect (the generic inertia).
enum class InertiaUse : int {
    FromText = 0,  // on when the effect's text names neither "bodyVel" nor "inertia"
    Generic,       // on
    Own,           // off: the effect reads the body physics itself
};

// What an effect constructor tells SetupEffect besides its fragment text.
struct EffectSetup {
    bool make3D = false;  // add Studio_3D and the studio lighting step
    Subject subject = Subject::Person;
    InertiaUse inertia = InertiaUse::FromText;
};

// Where an effect's own pass runs in the frame's list: before every other
// pass, or right after the effect pass (over its destination, before the
// route's copy and debris steps).
enum class PassPlace { First, AfterEffect };

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // Compiles the passes' programs (host context).
    FFResult Init() override;
    // One frame.
    FFResult Render(const ffglqs::FrameInput& frame) override;
    // Releases every program and target the passes declared; repeatable.
    void Clean() override;

protected:
    // The shader clock is carried with the rest of what frames keep, and
    // moves on only with a frame that completes.
    ffglqs::ShaderClock CarriedClock() const override { return carried.Shader(); }
    void ClockAdvanced(const ffglqs::ShaderClock& next) override { carried.ShaderAdvanced(next); }

public:

    // How the passes with a speed strategy draw: the fast paths, unless a
    // test asks for the plain ones to compare.
    void SetFastPaths(const FastPaths& paths) { fastPaths = paths; }
    const EffectPassCounts& EffectPassCountsSoFar() const { return effect.Counts(); }

    // Set-up results, fixed once the constructor has run.
    bool IsMotionEnabled() const { return motionEnabled; }
    bool IsMotionReveal() const { return motionReveal; }
    bool IsGenericInertia() const { return genericInertia; }
    const std::string& GetPreSource() const { return preSource; }
    const std::string& GetStateSource() const { return stateSource; }

protected:
    // Called once by the effect constructor after its own parameters:
    // adds the common parameters, then assembles the program sources.
    void SetupEffect(const char* effectSource, const EffectSetup& setup);

    // Switch the optional passes on; call before SetupEffect.
    void EnableEcho(int pastFrames, float scale = 0.5f, float delaySeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);
    // How far from a pixel the effect's own text reads the input this frame
    // (picture units), when it can say: the effect pass then draws only the
    // tiles the look can reach and leaves the others cleared. The effect
    // must put nothing where every input texel its reads touch is zero
    // (the wrapper's inertia, lighting and reveal are the framework's).
    // None (the default): every pixel is drawn.
    virtual std::optional<LookReach> LookReachOf(const FrameIn& in) const;

    // Adds an effect's own pass to the frame's list: the pass declares
    // what it reads and writes, its programs and targets, like every other
    // (FramePass.h). Call before SetupEffect; `pass` outlives the instance's
    // GL life (a member of the effect).
    void AddPass(FramePass& pass, PassPlace place = PassPlace::AfterEffect);

    // Gives the effect a debris system: with one, the Material and Debris
    // parameters throw pieces off the moving subject. Call in the
    // constructor, before SetupEffect (the Material option takes its labels).
    void UseDebris(std::unique_ptr<DebrisRoute> system) { requested.debris = std::move(system); }

private:
    // This frame's values: the clocks advance, then ReadFrameIn reads them
    // with the host's record and the parameters.
    FrameIn ReadFrame(const gl::PassTarget& host, gl::TargetSize field, const InputRecord& input);
    // The frame's list of passes, in the order a frame runs them.
    std::vector<FramePass*> Passes();
    // Each pass of the list in turn, at the host's viewport, in its timer slot.
    void RunPasses(const FrameIn& in, FrameRecord& record, PassContext& context);
    // After the first frame: one program a frame that a later frame may
    // need, and a warm-up of what is built.
    void OfferBuildAhead(const FrameIn& in, const FrameRecord& record, PassContext& context);

    void AddCommonParameters(const EffectSetup& setup, const std::string& effectSource);

    // Set-up results.
    bool motionEnabled = false;
    bool motionReveal = false;
    bool genericInertia = false;
    std::string preSource;
    std::string stateSource;
    std::string effectText;  // the effect's fragment text, for the variants
    FrameSetup frameSetup;   // the parameters and switches a frame is read with
    FastPaths fastPaths;
    FastPaths framePaths;  // this frame's: fastPaths for its size
    long framesDrawn = 0;     // since Init

    // The passes; what they declared, the frame makes and releases.
    FrameResources resources;
    std::vector<FramePass*> passes;  // Passes(), once set up
    std::vector<FramePass*> firstPasses, afterEffectPasses;  // the effect's own
    // What the effect switched on, until SetupEffect configures the passes.
    struct Requested {
        EchoSettings echo;
        std::optional<PreSettings> pre;
        std::optional<StateSettings> state;
        std::unique_ptr<DebrisRoute> debris;
    } requested;
    PersonMattePass personMatte;
    InputStabiliserPass stabiliser;
    MaskFieldPass maskField;
    PhysicsPass physics;
    InertiaFieldPass inertiaField;  // only with the generic inertia
    EchoPass echo;
    PrePass pre;
    StatePass state;
    OutputRoute output;
    EffectPass effect;
    diagnostics::PerfLog perfLog;
    bool timerJoined = false;  // this instance holds its context's pass-timer queries

    // What the frame carries from one frame to the next.
    CarriedState carried;
};
