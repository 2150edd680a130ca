// The checked build's look at every draw: a sampler the program uses that
// the draw binds nothing to, an absent texture (name 0) bound to a sampler
// the program uses, and a uniform set by a name no stage of the program's
// text declares, each recorded as a named fault a test can read. A
// uniform the compiler removed as unused is declared and so no fault, nor
// is a value offered to every program (the shared uniforms, by parameter).
// The frame's record is checked too: an entry read before any pass wrote
// it, or written by a pass that does not own it. Around a whole frame: the host's GL state as it was on entry
// (gl::GLStateSnapshot), and no GL error left pending.
// Off unless switched on (EnableDrawChecks), before the programs are built.
#pragma once

#include <string>
#include <vector>

namespace gl {

enum class DrawError {
    MissingBinding,  // a sampler the program uses, not bound by the draw
    AbsentTexture,   // texture 0 bound to a sampler the program uses
    UnknownUniform,  // set by a name the program's text never declares
    DroppedDraw,     // a draw with a program not ready, or into an empty target
    HostStateChanged,  // the host's GL state differs after the frame (the names that differ)
    GLErrorLeft,       // a GL error pending when the frame hands the context back
    // The frame's record (a pass as `program`, an entry as `name`):
    ReadBeforeWrite,  // read, but no earlier pass wrote it this frame
    DoubleOwner,      // written, or declared written, by a pass other than its owner
};
const char* DrawErrorName(DrawError e);

struct DrawFault {
    DrawError error;
    std::string program;  // the program's label, or the comment that heads its fragment text
    std::string name;     // the sampler or uniform
};

void EnableDrawChecks(bool on);
bool DrawChecksEnabled();
// Records a fault once (the same fault of the same program again is not kept twice).
void ReportDrawFault(const DrawFault& fault);
// The faults recorded since the last call.
std::vector<DrawFault> TakeDrawFaults();
// "absent texture: fieldTex in mask_field.frag", one line.
std::string DrawFaultText(const DrawFault& fault);

// Whether `text` holds `name` as a whole identifier.
bool DeclaresIdentifier(const std::string& text, const char* name);

}  // namespace gl
