/*
 * Names the record's entries for fault reports and gathers entries into the bundles that
 * effect-side programs take. Entries a frame must have go through Read, which can report a missing
 * write; optional ones go through ReadIfWritten and arrive empty without a fault.
 */
#include "FrameRecord.h"

#include "gl/DrawCheck.h"

const char* EntryName(EntryId id) {
    switch (id) {
    case EntryId::Features: return "features";
    case EntryId::Look: return "look";
    case EntryId::Field: return "field";
    case EntryId::Matte: return "matte";
    case EntryId::Input: return "input";
    case EntryId::InputBlocks: return "input blocks";
    case EntryId::Reveal: return "reveal";
    case EntryId::Mask: return "mask";
    case EntryId::Motion: return "motion";
    case EntryId::Phys: return "phys";
    case EntryId::Inertia: return "inertia";
    case EntryId::Echo: return "echo";
    case EntryId::Pre: return "pre";
    case EntryId::State: return "state";
    case EntryId::Destination: return "destination";
    }
    return "?";
}

// Reporting does not stop the read: the caller still gets the entry's empty value.
void FrameRecord::Missing(EntryId id) const {
    if (gl::DrawChecksEnabled()) gl::ReportDrawFault({gl::DrawError::ReadBeforeWrite, currentName, EntryName(id)});
}

// The write also goes ahead after the report, so the entry counts as written and later reads of it
// raise no fault.
void FrameRecord::NotOwner(EntryId id) const {
    if (gl::DrawChecksEnabled()) gl::ReportDrawFault({gl::DrawError::DoubleOwner, currentName, EntryName(id)});
}

// The split between the two kinds of read must match ReadsAnalysis, which declares the same
// entries.
Analysis ReadAnalysis(const FrameRecord& record) {
    Analysis a;
    a.field = record.Read(record::kField);
    a.matte = record.ReadIfWritten(record::kMatte);
    a.input = record.Read(record::kInput);
    a.inputBlocks = record.ReadIfWritten(record::kInputBlocks);
    a.mask = record.Read(record::kMask);
    a.motion = record.ReadIfWritten(record::kMotion);
    a.phys = record.Read(record::kPhys);
    a.reveal = record.ReadIfWritten(record::kReveal);
    a.inertia = record.ReadIfWritten(record::kInertia);
    return a;
}

EffectMemory ReadMemory(const FrameRecord& record) {
    EffectMemory m;
    m.echo = record.ReadIfWritten(record::kEcho);
    m.pre = record.ReadIfWritten(record::kPre);
    // When no state pass wrote the entry, this gives no target and a step of 1/60 s.
    const StateRead& state = record.ReadIfWritten(record::kState);
    m.state = state.target;
    m.stateDt = state.dt;
    return m;
}
