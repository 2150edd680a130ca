// The GL state a host owns, as the validator sees it: every binding and
// switch a plugin could leave changed, captured by name so that a
// difference reads as "blend.enabled 0 -> 1". Also the odd states a host
// may legitimately have set when it calls a plugin.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace validate {

class HostState {
public:
    struct Entry {
        std::string name;  // "group.field", e.g. "blend.enabled"
        std::vector<double> values;
        int reading = 0;  // how the values read: numbers (0), or enums of some kind
    };

    // The current context's state. Leaves the state as it found it.
    static HostState Capture();

    // Entries that differ, as "name a -> b" joined by "; ", limited to the
    // names starting with one of `prefixes` (all names when empty).
    std::string Differences(const HostState& after, const std::vector<std::string>& prefixes = {}) const;

    const std::vector<Entry>& Entries() const { return entries; }

private:
    std::vector<Entry> entries;
};

// A GL enum the validator reads, by name ("GL_SRC_ALPHA"); others in hex.
std::string EnumText(GLenum value);

// The units whose bindings are captured (all of them up to this many).
constexpr GLint kCapturedTextureUnits = 32;

// Puts every captured entry back to the GL defaults, with `fbo` bound for
// drawing and reading and the viewport covering width x height. Used before
// each frame so that one plugin's leak does not spill into the next check.
void ResetHostState(GLuint fbo, GLsizei width, GLsizei height);

// Odd but legal host states, each named after the state it sets and the
// entry prefixes it touches. Apply sets it on top of the current state;
// the objects it binds are made on first use and released by Release.
struct HostileState {
    const char* name;
    std::vector<std::string> prefixes;
    void (*apply)();
};
const std::vector<HostileState>& HostileStates();
void ReleaseHostileObjects();

}  // namespace validate
