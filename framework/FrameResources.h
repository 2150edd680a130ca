// Everything the frame's passes hold in GL, declared once at set-up by the
// passes themselves, in the order of the frame's list of passes:
//
//   Build           a program the instance builds at Init, at its BuildStep
//   ReleaseOnClean  what a pass makes when a frame first needs it: a
//                   program built on need, a target or pair at a size of
//                   its own, a pool slot, or anything else it keeps (a
//                   release step of its own); released by Clean
//   Field           the field-sized targets, which the frame makes together
//                   at the field's size, all or none (TargetGroup)
//   Group           a pass's own group of targets, made together at a size
//                   the pass works out each frame, all or none
//   Reads, Writes   the record entries the pass reads and writes
//                   (FrameRecord.h)
//
// The frame builds the declared programs and releases everything in one
// place, Release, in declaration order; a pass releases nothing itself.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "FrameRecord.h"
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
    Echo,             // the copy into the ring of past frames (the echo)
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
    void ReleaseOnClean(gl::Program& program) { held.emplace_back(&program); }
    void ReleaseOnClean(gl::RenderTarget& target) { held.emplace_back(&target); }
    void ReleaseOnClean(gl::PingPong& pair) { held.emplace_back(&pair); }
    void ReleaseOnClean(gl::PoolSlot& slot) { held.emplace_back(&slot); }
    // Releases what the pass keeps beyond the kinds above, or puts back
    // what it carries from frame to frame.
    void ReleaseOnClean(std::function<void()> release) { held.emplace_back(std::move(release)); }
    TargetGroup& Field() { return field; }

    // The record entries of the pass declaring now: what it reads (Reads:
    // an earlier pass writes it every frame; MayRead: as the record holds
    // it, written or not) and what it writes, which it then owns.
    template <class T>
    void Reads(const RecordEntry<T>& entry) {
        reads.push_back({declaring, entry.id});
    }
    template <class T>
    void MayRead(const RecordEntry<T>&) {}
    template <class T>
    void Writes(const RecordEntry<T>& entry) {
        DeclareWrite(entry.id);
    }
    // The frame: what follows is declared by pass `index` of its list (or
    // RecordPlan::kFrame, the frame itself).
    void Declaring(int index, const char* name);
    // After the last pass: in the checked build, a read that no earlier
    // pass (nor the frame) writes is a fault, and so is a scratch lane two
    // declarations take (each lane's target lives from its pass's write to
    // the last read of the frame, so two users of one lane would overlap;
    // the effect lane is the output route's alone).
    void CheckOrder() const;
    const RecordPlan& Plan() const { return plan; }
    // A new group of the pass's own.
    TargetGroup& Group() { return groups.emplace_back(); }

    // The Build programs, step by step (a ready one is kept); false at the
    // first that fails.
    bool BuildPrograms();
    // Every declared resource, in declaration order; repeatable.
    void Release();

private:
    using Held = std::variant<gl::Program*, gl::RenderTarget*, gl::PingPong*, gl::PoolSlot*, std::function<void()>>;
    struct Built {
        BuildStep step;
        gl::Program* program;
        gl::ProgramDesc desc;
    };
    void DeclareWrite(EntryId id);
    struct Read {
        int pass;
        EntryId id;
    };
    RecordPlan plan;
    std::vector<Read> reads;
    int declaring = RecordPlan::kFrame;
    std::vector<const char*> names;  // by place in the list
    std::vector<Built> built;  // in build order
    std::vector<Held> held;
    TargetGroup field;
    std::deque<TargetGroup> groups;  // stable as groups are added
};

// What a pass that draws with the analysis (ReadAnalysis) or the effect's
// memory (ReadMemory) reads.
void ReadsAnalysis(FrameResources& resources);
void ReadsMemory(FrameResources& resources);
