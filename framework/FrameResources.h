// Everything the frame's passes hold in GL, declared once at set-up by the
// passes themselves, in the order of the frame's list of passes:
//
//   Build   a program the instance builds at Init, at its BuildStep
//   Hold    what a pass makes when a frame first needs it: a program built
//           on need, a target or pair at a size of its own, a pool slot,
//           or anything else it keeps (a release step of its own)
//   Field   the field-sized targets, which the frame makes together at the
//           field's size, all or none (TargetGroup)
//   Group   a pass's own group of targets, made together at a size the
//           pass works out each frame, all or none
//
// The frame builds the declared programs and releases everything in one
// place, Release, in declaration order; a pass releases nothing itself.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "TargetGroup.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

// The order Init builds the declared programs in, the same for every
// instance: the main program first, then the field passes' and the
// others'; the programs of one step in declaration order.
enum class BuildStep : int {
    Main,             // the main program and the reach's
    MaskAndBlur,      // the mask (with motion) and its blur
    State,            // the effect's state program
    Pre,              // the effect's pre program
    History,          // the copy into the ring of past frames
    Physics,          // the physics terms, step and taps
    InputStabiliser,  // the input's stabiliser and its tiles
    FieldStabiliser,  // the mask field's stabiliser
    Inertia,          // the inertia's fields
    RegionFlags,      // the field regions' flags
};

class FrameResources {
public:
    FrameResources() = default;
    FrameResources(const FrameResources&) = delete;
    FrameResources& operator=(const FrameResources&) = delete;

    // The texts `desc` names must outlive the declarations.
    void Build(BuildStep step, gl::Program& program, gl::ProgramDesc desc);
    void Hold(gl::Program& program) { held.emplace_back(&program); }
    void Hold(RenderTarget& target) { held.emplace_back(&target); }
    void Hold(gl::PingPong& pair) { held.emplace_back(&pair); }
    void Hold(PoolSlot& slot) { held.emplace_back(&slot); }
    // Releases what the pass keeps beyond the kinds above, or puts back
    // what it carries from frame to frame.
    void Hold(std::function<void()> release) { held.emplace_back(std::move(release)); }
    TargetGroup& Field() { return field; }
    // A new group of the pass's own.
    TargetGroup& Group() { return groups.emplace_back(); }

    // The Build programs, step by step (a ready one is kept); false at the
    // first that fails.
    bool BuildPrograms();
    // Every declared resource, in declaration order; repeatable.
    void Release();

private:
    using Held = std::variant<gl::Program*, RenderTarget*, gl::PingPong*, PoolSlot*, std::function<void()>>;
    struct Built {
        BuildStep step;
        gl::Program* program;
        gl::ProgramDesc desc;
    };
    std::vector<Built> built;  // in build order
    std::vector<Held> held;
    TargetGroup field;
    std::deque<TargetGroup> groups;  // stable as groups are added
};
