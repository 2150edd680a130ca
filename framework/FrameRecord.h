// The frame's record: what its passes hand on to the passes after them,
// entry by entry. Each entry has a typed handle (RecordEntry<T>); a pass
// declares the entries it reads and writes through those handles
// (FrameResources::Reads, MayRead, Writes) and reaches them only through
// them: Read and Write. The declarations give each entry one owner, and
// the frame checks them: in the checked build, a read of an entry no
// earlier pass wrote this frame, or a write by a pass that does not own
// the entry, is a named fault (gl::DrawError::ReadBeforeWrite,
// DoubleOwner), as is a second owner declared for an entry.
#pragma once

#include <bitset>
#include <optional>

#include "Frame.h"
#include "MainVariants.h"
#include "shaders/SharedNumbers.h"

// How far from a pixel the effect's own text reads the input, picture
// units, for this frame's parameters: `left`, `right`, `down` and `up`
// everywhere, and where `rows` is above 0, a pixel whose coordinate
// (moved by the inertia) lies in row band k, the picture's height cut into
// `rows` equal bands from the bottom, also reads up to `rowReach[k -
// firstRow]` further left and right. Bands from `firstRow` to `firstRow +
// rows - 1` are listed (a coordinate moved past the picture's edge lies in
// a band beyond it); a band outside the list reads no further.
struct LookReach {
    float left = 0.0f, right = 0.0f, down = 0.0f, up = 0.0f;
    float bands = 0.0f;  // the band count the rows cut the height into
    int firstRow = 0;
    int rows = 0;  // at most FX_REACH_ROWS
    float rowReach[FX_REACH_ROWS] = {};
};

// How this frame's picture reaches the host: straight, through a pooled
// reduced-scale target stretched over the host viewport, or through the
// debris system.
enum class OutputWay { Direct, Scaled, Debris };

// Where the effect pass draws this frame (an offscreen target is cleared
// first), and the way the route's later passes take.
struct OutputDestination {
    gl::PassTarget target;
    bool offscreen = false;
    OutputWay way = OutputWay::Direct;
};

// The record's entries.
enum class EntryId : int {
    Features,     // the main program's features this frame (the frame)
    Look,         // how far the effect's text reads, when it can say (the frame)
    Field,        // the analysis fields' size (the frame)
    Matte,        // the person matte
    Input,        // the stabilised input, or the host's
    InputBlocks,  // its alpha blocks, when the stabiliser made them
    Reveal,       // the motion reveal trail, once made
    Mask,         // the stabilised mask field
    Motion,       // the motion field, for an effect with motion
    Phys,         // the physics field
    Inertia,      // the inertia's field, for an effect with the generic inertia
    Echo,         // the ring of past frames
    Pre,          // the pre pass's target
    State,        // the state pass's target and its step
    Destination,  // where the effect pass draws
};
constexpr int kEntryCount = 15;
const char* EntryName(EntryId id);

// The state pass's entry.
struct StateRead {
    std::optional<TextureRef> target;
    float dt = 1.0f / 60.0f;
};

class FrameRecord;

// A typed handle of one entry.
template <class T>
struct RecordEntry {
    EntryId id;
    T& (*at)(FrameRecord&);
};

// Who may do what with the entries, from the passes' declarations: the
// owner of each (a pass's place in the frame's list; -1 none) and, per
// pass, what it reads.
struct RecordPlan {
    static constexpr int kFrame = -2;  // the frame itself, before its first pass
    int owner[kEntryCount];
    RecordPlan() {
        for (int& o : owner) o = -1;
    }
};

class FrameRecord {
public:
    explicit FrameRecord(const RecordPlan* owners = nullptr) : plan(owners) {}

    // The entry, written earlier this frame (else its empty value, and in
    // the checked build a fault).
    template <class T>
    const T& Read(const RecordEntry<T>& entry) const {
        if (!written[Index(entry.id)]) Missing(entry.id);
        return entry.at(const_cast<FrameRecord&>(*this));
    }
    // The entry when written this frame, else its empty value: for an entry
    // whose writer may not run or may leave it (an optional pass or field).
    template <class T>
    const T& ReadIfWritten(const RecordEntry<T>& entry) const {
        return entry.at(const_cast<FrameRecord&>(*this));
    }
    // The entry to write; only its owner writes it.
    template <class T>
    T& Write(const RecordEntry<T>& entry) {
        if (plan && plan->owner[static_cast<int>(entry.id)] != current) NotOwner(entry.id);
        written[Index(entry.id)] = true;
        return entry.at(*this);
    }

    // The pass about to run (its place in the list), or RecordPlan::kFrame.
    void Enter(int pass, const char* name) {
        current = pass;
        currentName = name;
    }

private:
    friend struct RecordSlots;
    static size_t Index(EntryId id) { return static_cast<size_t>(id); }
    void Missing(EntryId id) const;
    void NotOwner(EntryId id) const;

    // The entries, in EntryId's order.
    MainFeatures features;
    std::optional<LookReach> look;
    gl::TargetSize field;
    PersonMatte matte;
    PictureRef input;
    std::optional<TextureRef> inputBlocks, reveal;
    TextureRef mask;
    std::optional<TextureRef> motion;
    TextureRef phys;
    std::optional<InertiaRead> inertia;
    // The effect's memory.
    std::optional<EchoFrames> echo;
    std::optional<TextureRef> pre;
    StateRead state;
    // The output route's.
    OutputDestination destination;

    const RecordPlan* plan;
    std::bitset<kEntryCount> written;
    int current = RecordPlan::kFrame;
    const char* currentName = "the frame";
};

// The accessors the handles hold.
struct RecordSlots {
#define KYR_RECORD_SLOT(name, member, type) \
    static type& name(FrameRecord& r) { return r.member; }
    KYR_RECORD_SLOT(Features, features, MainFeatures)
    KYR_RECORD_SLOT(Look, look, std::optional<LookReach>)
    KYR_RECORD_SLOT(Field, field, gl::TargetSize)
    KYR_RECORD_SLOT(Matte, matte, PersonMatte)
    KYR_RECORD_SLOT(Input, input, PictureRef)
    KYR_RECORD_SLOT(InputBlocks, inputBlocks, std::optional<TextureRef>)
    KYR_RECORD_SLOT(Reveal, reveal, std::optional<TextureRef>)
    KYR_RECORD_SLOT(Mask, mask, TextureRef)
    KYR_RECORD_SLOT(Motion, motion, std::optional<TextureRef>)
    KYR_RECORD_SLOT(Phys, phys, TextureRef)
    KYR_RECORD_SLOT(Inertia, inertia, std::optional<InertiaRead>)
    KYR_RECORD_SLOT(Echo, echo, std::optional<EchoFrames>)
    KYR_RECORD_SLOT(Pre, pre, std::optional<TextureRef>)
    KYR_RECORD_SLOT(State, state, StateRead)
    KYR_RECORD_SLOT(Destination, destination, OutputDestination)
#undef KYR_RECORD_SLOT
};

namespace record {
inline constexpr RecordEntry<MainFeatures> kFeatures{EntryId::Features, &RecordSlots::Features};
inline constexpr RecordEntry<std::optional<LookReach>> kLook{EntryId::Look, &RecordSlots::Look};
inline constexpr RecordEntry<gl::TargetSize> kField{EntryId::Field, &RecordSlots::Field};
inline constexpr RecordEntry<PersonMatte> kMatte{EntryId::Matte, &RecordSlots::Matte};
inline constexpr RecordEntry<PictureRef> kInput{EntryId::Input, &RecordSlots::Input};
inline constexpr RecordEntry<std::optional<TextureRef>> kInputBlocks{EntryId::InputBlocks, &RecordSlots::InputBlocks};
inline constexpr RecordEntry<std::optional<TextureRef>> kReveal{EntryId::Reveal, &RecordSlots::Reveal};
inline constexpr RecordEntry<TextureRef> kMask{EntryId::Mask, &RecordSlots::Mask};
inline constexpr RecordEntry<std::optional<TextureRef>> kMotion{EntryId::Motion, &RecordSlots::Motion};
inline constexpr RecordEntry<TextureRef> kPhys{EntryId::Phys, &RecordSlots::Phys};
inline constexpr RecordEntry<std::optional<InertiaRead>> kInertia{EntryId::Inertia, &RecordSlots::Inertia};
inline constexpr RecordEntry<std::optional<EchoFrames>> kEcho{EntryId::Echo, &RecordSlots::Echo};
inline constexpr RecordEntry<std::optional<TextureRef>> kPre{EntryId::Pre, &RecordSlots::Pre};
inline constexpr RecordEntry<StateRead> kState{EntryId::State, &RecordSlots::State};
inline constexpr RecordEntry<OutputDestination> kDestination{EntryId::Destination, &RecordSlots::Destination};
}  // namespace record

// The analysis and memory the effect-side programs read, gathered from the
// record by the entries a pass declared: `MayRead` ones as they stand.
Analysis ReadAnalysis(const FrameRecord& record);
EffectMemory ReadMemory(const FrameRecord& record);
