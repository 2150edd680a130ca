/*
 * Keeps a list of declared targets and makes or releases them as one. Passes declare first, then
 * call Ensure with the size they want; it returns at once while everything stands at that size,
 * and otherwise releases the lot and makes it again from the list. The list holds plain pointers
 * to targets owned elsewhere, which must outlive the group and stay where they are.
 */
#include "TargetGroup.h"

gl::TargetSize ScratchSize::Of(gl::TargetSize field) const {
    if (fixed > 0) return {fixed, fixed};
    // A field of 480 x 270 with divide 4 and margin 1 gives 120 + 2 by 68 + 2, so 122 x 70. A
    // fixed size ignores both numbers; otherwise divide must not be 0.
    return {(field.width + divide - 1) / divide + 2 * margin, (field.height + divide - 1) / divide + 2 * margin};
}

void TargetGroup::Single(gl::RenderTarget& target, GLenum format, bool clearWhenMade) {
    decls.push_back({Decl::Kind::Single, {&target, format, clearWhenMade}, {}, {}, nullptr});
}

void TargetGroup::Pair(gl::PingPong& pair, GLenum format, bool clearWhenMade) {
    decls.push_back({Decl::Kind::Pair, {}, {&pair, format, clearWhenMade}, {}, nullptr});
}

void TargetGroup::Scratch(gl::PoolSlot& slot, scratch::Lane lane, GLenum format, ScratchSize scratchSize) {
    decls.push_back({Decl::Kind::Scratch, {}, {}, {&slot, lane, format, scratchSize}, nullptr});
}

void TargetGroup::Outputs(gl::OutputPair& outputs) {
    decls.push_back({Decl::Kind::Outputs, {}, {}, {}, &outputs});
}

// A lane declared twice is listed twice.
std::vector<scratch::Lane> TargetGroup::Lanes() const {
    std::vector<scratch::Lane> lanes;
    for (const Decl& d : decls)
        if (d.kind == Decl::Kind::Scratch) lanes.push_back(d.scratch.lane);
    return lanes;
}

bool TargetGroup::AllPresent() const {
    for (const Decl& d : decls) {
        const bool present = d.kind == Decl::Kind::Single    ? d.single.target->IsPresent()
                             : d.kind == Decl::Kind::Pair    ? d.pair.pair->IsPresent()
                             : d.kind == Decl::Kind::Scratch ? d.scratch.slot->IsHeld()
                                                             : d.outputs->IsPresent();
        if (!present) return false;
    }
    return true;
}

TargetGroup::Result TargetGroup::Ensure(gl::TargetSize wanted) {
    // The size alone is not enough, since a target's owner can release it without the group
    // knowing.
    if (wanted == size && AllPresent()) return Result::Kept;
    // Even one absent target remakes all of them, so no old contents survive beside new ones. This
    // also empties `size`, which stays empty if a step below fails.
    Release();
    for (const Decl& d : decls) {
        bool made = false;
        switch (d.kind) {
        case Decl::Kind::Single:
            made = d.single.target->Initialise(wanted.width, wanted.height, d.single.format);
            // New texture storage has undefined contents in GL. A kept target is not cleared
            // again.
            if (made && d.single.clear) d.single.target->Clear();
            break;
        case Decl::Kind::Pair:
            made = d.pair.pair->Ensure(wanted, d.pair.format);
            if (made && d.pair.clear) d.pair.pair->Clear();
            break;
        case Decl::Kind::Scratch: {
            // Worked out from `wanted`, because the member `size` is empty until the loop is done.
            const gl::TargetSize s = d.scratch.size.Of(wanted);
            made = d.scratch.slot->Acquire(scratch::Key(d.scratch.lane, s.width, s.height, d.scratch.format));
            break;
        }
        case Decl::Kind::Outputs: made = d.outputs->Initialise(); break;
        }
        if (!made) {
            // Also reaches entries that were not made yet, so releasing an absent target must be
            // harmless for every kind.
            Release();
            return Result::Failed;
        }
    }
    size = wanted;
    return Result::Made;
}

// The declarations stay, so a later Ensure can make everything again without declaring anew.
void TargetGroup::Release() {
    for (const Decl& d : decls) {
        switch (d.kind) {
        case Decl::Kind::Single: d.single.target->Release(); break;
        case Decl::Kind::Pair: d.pair.pair->Release(); break;
        case Decl::Kind::Scratch: d.scratch.slot->Release(); break;
        case Decl::Kind::Outputs: d.outputs->Release(); break;
        }
    }
    size = gl::TargetSize{};
}
