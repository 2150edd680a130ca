/*
 * Collects what the passes declare at set-up, then builds, checks and releases it. Declaring sets
 * the pass to which the following reads and writes belong, so it has to come before them. Programs
 * go into two lists, one sorted by build step and one in declaration order for release. CheckOrder
 * compares the reads with the final owners, and so belongs after the last declaration.
 */
#include "FrameResources.h"

#include <algorithm>
#include <string>

#include "gl/DrawCheck.h"

#include <algorithm>

void FrameResources::Build(BuildStep step, gl::Program& program, gl::ProgramDesc desc) {
    // Searching for the end of the equal steps keeps declaration order within a step: with Main,
    // Pre and Echo listed, another Pre lands between Pre and Echo.
    const auto after = std::upper_bound(built.begin(), built.end(), step,
                                        [](BuildStep s, const Built& b) { return s < b.step; });
    built.insert(after, Built{step, &program, std::move(desc)});
    held.emplace_back(&program);
}

bool FrameResources::BuildPrograms() {
    // A failure leaves the programs before it built; Release still reaches them through the held
    // list.
    for (Built& b : built)
        if (!b.program->Build(b.desc)) return false;
    return true;
}

namespace {
// One overload for each alternative of Held, so std::visit picks the right release; a new kind of
// resource needs its own here.
struct ReleaseOne {
    void operator()(gl::Program* p) const { p->Release(); }
    void operator()(gl::RenderTarget* t) const { t->Release(); }
    void operator()(gl::PingPong* p) const { p->Release(); }
    void operator()(gl::PoolSlot* s) const { s->Release(); }
    void operator()(const std::function<void()>& release) const { release(); }
};
}  // namespace

void FrameResources::Release() {
    for (const Held& h : held) std::visit(ReleaseOne{}, h);
    field.Release();
    for (TargetGroup& g : groups) g.Release();
}

void FrameResources::Declaring(int index, const char* name) {
    declaring = index;
    if (index >= 0) {
        // Places skipped so far get an empty name. Only the pointer is stored, so the text must
        // outlive these declarations.
        if (names.size() <= static_cast<size_t>(index)) names.resize(static_cast<size_t>(index) + 1, "");
        names[static_cast<size_t>(index)] = name;
    }
}

void FrameResources::DeclareWrite(EntryId id) {
    int& owner = plan.owner[static_cast<int>(id)];
    if (owner != -1 && owner != declaring && gl::DrawChecksEnabled())
        gl::ReportDrawFault({gl::DrawError::DoubleOwner,
                             declaring >= 0 ? names[static_cast<size_t>(declaring)] : "the frame", EntryName(id)});
    // The first owner stays after a conflict, so the second pass's writes fault at run time too.
    // The same pass declaring an entry twice is accepted.
    if (owner == -1) owner = declaring;
}

void FrameResources::CheckOrder() const {
    if (!gl::DrawChecksEnabled()) return;
    std::vector<scratch::Lane> lanes = field.Lanes();
    for (const TargetGroup& g : groups)
        for (const scratch::Lane lane : g.Lanes()) lanes.push_back(lane);
    for (size_t i = 0; i < lanes.size(); ++i) {
        // Counting only the lanes before this one blames the repeat, not the first user: lanes 1,
        // 2, 1 give one fault, at the third.
        const bool taken = lanes[i] == scratch::kEffect || std::count(lanes.begin(), lanes.begin() + static_cast<long>(i), lanes[i]) > 0;
        if (taken)
            gl::ReportDrawFault({gl::DrawError::DoubleOwner, "the frame", "scratch lane " + std::to_string(lanes[i])});
    }
    for (const Read& r : reads) {
        // A pass reading its own entry fails, since 2 < 2 is false, and so does an entry without
        // an owner, at -1.
        const int owner = plan.owner[static_cast<int>(r.id)];
        // The frame writes before the first pass; a pass, before the later ones.
        const bool earlier = owner == RecordPlan::kFrame || (owner >= 0 && owner < r.pass);
        if (!earlier)
            gl::ReportDrawFault({gl::DrawError::ReadBeforeWrite,
                                 r.pass >= 0 ? names[static_cast<size_t>(r.pass)] : "the frame", EntryName(r.id)});
    }
}

// An entry that ReadAnalysis takes with Read must be under Reads here, because MayRead records
// nothing and CheckOrder would miss it.
void ReadsAnalysis(FrameResources& resources) {
    resources.Reads(record::kField);
    resources.Reads(record::kInput);
    resources.Reads(record::kMask);
    resources.Reads(record::kPhys);
    for (const auto* maybe : {&record::kInputBlocks, &record::kReveal, &record::kMotion}) resources.MayRead(*maybe);
    resources.MayRead(record::kMatte);
    resources.MayRead(record::kInertia);
}

void ReadsMemory(FrameResources& resources) {
    resources.MayRead(record::kEcho);
    resources.MayRead(record::kPre);
    resources.MayRead(record::kState);
}
