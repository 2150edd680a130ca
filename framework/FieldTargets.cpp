/*
 * Makes and drops a group of render targets as one unit, driven by a recorded list. The declaring
 * calls only append to that list; Ensure walks it in order and makes each entry, and one failure
 * releases them all. The list holds plain pointers, so the declared objects must outlive it.
 */
#include "FieldTargets.h"

TargetSize ScratchSize::Of(TargetSize field) const {
    if (fixed > 0) return {fixed, fixed};
    // Adding divide - 1 rounds the division up: a field 1921 wide with divide 4 and margin 2 gives
    // 481 + 4 = 485.
    return {(field.width + divide - 1) / divide + 2 * margin, (field.height + divide - 1) / divide + 2 * margin};
}

void FieldTargets::Pair(gl::PingPong& pair, GLenum format, bool clearWhenMade) {
    decls.push_back({Decl::Kind::Pair, {&pair, format, clearWhenMade}, {}, nullptr});
}

void FieldTargets::Scratch(PoolSlot& slot, scratch::Lane lane, GLenum format, ScratchSize scratchSize) {
    decls.push_back({Decl::Kind::Scratch, {}, {&slot, lane, format, scratchSize}, nullptr});
}

void FieldTargets::Outputs(gl::OutputPair& outputs) {
    decls.push_back({Decl::Kind::Outputs, {}, {}, &outputs});
}

bool FieldTargets::AllPresent() const {
    for (const Decl& d : decls) {
        const bool present = d.kind == Decl::Kind::Pair      ? d.pair.pair->IsPresent()
                             : d.kind == Decl::Kind::Scratch ? d.scratch.slot->IsHeld()
                                                             : d.outputs->IsPresent();
        if (!present) return false;
    }
    return true;
}

FieldTargets::Result FieldTargets::Ensure(TargetSize field) {
    // An equal size is not enough: an entry declared since the last Ensure, or released by its
    // owner, would still be absent.
    if (field == size && AllPresent()) return Result::Kept;
    Release();
    for (const Decl& d : decls) {
        bool made = false;
        switch (d.kind) {
        case Decl::Kind::Pair:
            made = d.pair.pair->Ensure(field, d.pair.format);
            if (made && d.pair.clear) d.pair.pair->Clear();
            break;
        case Decl::Kind::Scratch: {
            const TargetSize s = d.scratch.size.Of(field);
            made = d.scratch.slot->Acquire(scratch::Key(d.scratch.lane, s.width, s.height, d.scratch.format));
            break;
        }
        case Decl::Kind::Outputs: made = d.outputs->Initialise(); break;
        }
        if (!made) {
            // Reaches entries not made yet too, so each kind's Release has to accept an absent
            // target.
            Release();
            return Result::Failed;
        }
    }
    size = field;
    return Result::Made;
}

void FieldTargets::Release() {
    for (const Decl& d : decls) {
        switch (d.kind) {
        case Decl::Kind::Pair: d.pair.pair->Release(); break;
        case Decl::Kind::Scratch: d.scratch.slot->Release(); break;
        case Decl::Kind::Outputs: d.outputs->Release(); break;
        }
    }
    size = TargetSize{};
}
