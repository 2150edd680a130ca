/*
 * Keeps a process-wide list of draw faults behind a mutex: ReportDrawFault adds to it and
 * TakeDrawFaults empties it. A fault's one-line text serves as its identity, so repeats between
 * two takes are dropped. The on/off switch is a separate atomic that recording itself does not
 * consult.
 */
#include "DrawCheck.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace gl {

namespace {

std::atomic<bool> g_enabled{false};

struct Faults {
    std::mutex mutex;
    std::vector<DrawFault> pending;
    std::vector<std::string> seen;  // every fault text recorded, so each is kept once
};

Faults& Recorded() {
    static Faults faults;
    return faults;
}

// The cast matters: isalnum is undefined for a negative char, as non-ASCII bytes are where char is
// signed.
bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

const char* DrawErrorName(DrawError e) {
    switch (e) {
    case DrawError::MissingBinding: return "missing binding";
    case DrawError::AbsentTexture: return "absent texture";
    case DrawError::UnknownUniform: return "unknown uniform";
    case DrawError::DroppedDraw: return "dropped draw";
    case DrawError::HostStateChanged: return "host state changed";
    case DrawError::GLErrorLeft: return "GL error left";
    case DrawError::ReadBeforeWrite: return "read before write";
    case DrawError::DoubleOwner: return "double owner";
    }
    return "";
}

void EnableDrawChecks(bool on) { g_enabled = on; }
bool DrawChecksEnabled() { return g_enabled; }

std::string DrawFaultText(const DrawFault& fault) {
    return std::string(DrawErrorName(fault.error)) + ": " + fault.name + " in " + fault.program;
}

void ReportDrawFault(const DrawFault& fault) {
    Faults& f = Recorded();
    const std::string text = DrawFaultText(fault);
    std::lock_guard<std::mutex> lock(f.mutex);
    if (std::find(f.seen.begin(), f.seen.end(), text) != f.seen.end()) return;
    f.seen.push_back(text);
    f.pending.push_back(fault);
}

std::vector<DrawFault> TakeDrawFaults() {
    Faults& f = Recorded();
    std::lock_guard<std::mutex> lock(f.mutex);
    std::vector<DrawFault> out;
    out.swap(f.pending);
    // Forgetting the texts too lets a fault that persists be recorded again after this take.
    f.seen.clear();
    return out;
}

bool DeclaresIdentifier(const std::string& text, const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0) return false;
    // Steps on by one after a rejected hit: for uv in "uv2 uv" the hit at 0 fails on the 2 and the
    // one at 4 matches.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool before = at > 0 && IdentifierChar(text[at - 1]);
        const bool after = at + n < text.size() && IdentifierChar(text[at + n]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace gl
