/*
 * Makes and releases groups of GL resources so that a group is either whole or absent. The field
 * set and the history store their size only once all their targets are made, and empty it on
 * release, so the stored size helps decide whether a group can be kept.
 */
#include "FrameResources.h"

void FrameworkPrograms::Release() {
    // The lazy programs are of another type and are released separately below; a new ShaderProgram
    // member has to be added to this list.
    for (ShaderProgram* p : {&maskField, &fieldBlur, &state, &pre, &inputCopy, &physicsTerms, &physics, &physicsTaps,
                             &inputStab, &fieldStab, &inertia, &inertiaTaps, &inertiaRegions,
                             &fieldBlocks, &fieldBlocks3, &fieldRegions})
        p->Release();
    copy.Release();
    inputStabResample.Release();
    reveal.Release();
}

// Motion and inertia targets count only when asked for, so leftovers of a part no longer wanted do
// not force a remake.
bool FieldSet::IsComplete(bool withMotion, bool withInertia) const {
    const bool common = work[0].IsPresent() && work[1].IsPresent() && blocks.IsPresent() && regions.IsPresent() &&
                        mask.IsPresent() && phys.IsPresent() && spring.IsPresent() && physTerms.IsPresent() &&
                        physStep.IsPresent() && physTaps.IsPresent();
    const bool motionPart = !withMotion || (motion.IsPresent() && maskMotion.IsPresent());
    const bool inertiaPart =
        !withInertia || (inertia.IsPresent() && inertiaTaps.IsPresent() && inertiaRegions.IsPresent());
    return common && motionPart && inertiaPart;
}

FieldSet::Ensured FieldSet::Ensure(TargetSize wanted, bool withMotion, bool withInertia) {
    if (wanted == size && IsComplete(withMotion, withInertia)) return Ensured::Kept;
    // The old set goes first, so old and new targets never take up memory together.
    Release();
    // The chain stops at the first failure. Block counts round up: a field 481 wide gets 121
    // blocks, the last covering a single column.
    bool made = work[0].Initialise(wanted.width, wanted.height, GL_RGBA16F) &&
                work[1].Initialise(wanted.width, wanted.height, GL_RGBA16F) &&
                blocks.Initialise((wanted.width + kFieldBlock - 1) / kFieldBlock,
                                  (wanted.height + kFieldBlock - 1) / kFieldBlock, GL_RGBA8) &&
                regions.Initialise(kFieldRegionGrid, kFieldRegionGrid, GL_RGBA8) && mask.Ensure(wanted, GL_RGBA16F);
    if (made && withMotion) made = motion.Ensure(wanted, GL_RGBA16F) && maskMotion.Initialise();
    // The margin is added on both sides: a field 480 wide gets terms 488 wide.
    made = made && phys.Ensure(wanted, GL_RGBA16F) && spring.Ensure(wanted, GL_RGBA16F) &&
           physTerms.Initialise(wanted.width + 2 * kPhysicsTermsMargin, wanted.height + 2 * kPhysicsTermsMargin, GL_RGBA32F) &&
           physTaps.Initialise(wanted.width, wanted.height, GL_RGBA32F) && physStep.Initialise();
    if (made && withInertia)
        made = inertia.Initialise(wanted.width, wanted.height, GL_RGBA16F) &&
               inertiaTaps.Initialise(wanted.width, wanted.height, GL_RG32F) &&
               inertiaRegions.Initialise(kInertiaRegionGrid, kInertiaRegionGrid, GL_RGBA8);
    if (!made) {
        Release();
        return Ensured::Failed;
    }
    size = wanted;
    // Temporal passes that read their history from the first warm frame on
    // start from transparent black.
    if (withMotion) motion.Clear();
    phys.Clear();
    spring.Clear();
    return Ensured::Made;
}

void FieldSet::Release() {
    work[0].Release();
    work[1].Release();
    blocks.Release();
    regions.Release();
    mask.Release();
    motion.Release();
    maskMotion.Release();
    phys.Release();
    spring.Release();
    physTerms.Release();
    physTaps.Release();
    physStep.Release();
    inertia.Release();
    inertiaTaps.Release();
    inertiaRegions.Release();
    size = TargetSize{};
}

void InputStabiliser::Release() {
    input.Release();
    reveal.Release();
    active = false;
    revealWanted = false;
}

bool History::Ensure(TargetSize wanted, int count) {
    // One copy stands for all, since a failure below releases the whole ring. The count is not
    // compared: a ring already present at this size is kept whatever count is passed.
    if (wanted == size && echo[0].IsPresent()) return false;
    for (RenderTarget& t : echo) t.Release();
    bool made = true;
    // The count must not exceed kEchoSlots, as it indexes the array directly.
    for (int i = 0; i < count && made; ++i) made = echo[i].Initialise(wanted.width, wanted.height, GL_RGBA8);
    if (!made)
        for (RenderTarget& t : echo) t.Release();
    size = made ? wanted : TargetSize{};
    return true;
}

void History::Release() {
    for (RenderTarget& t : echo) t.Release();
    size = TargetSize{};
    writeIndex = 0;
    clock = -1.0;
}

// stateDt keeps its last value; only the clock goes back to its start of -1.
void EffectMemory::Release() {
    state.Release();
    stateClock = -1.0;
    pre.Release();
    preSize = TargetSize{};
}
