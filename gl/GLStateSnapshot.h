// The GL state a host owns, by name: every binding and switch a plugin
// could leave changed, captured so that a difference reads as
// "blend.enabled 0 -> 1". The one capture of the host's state that the
// checked plugin, the validator and the tests compare frames by.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace gl {

class GLStateSnapshot {
public:
    struct Entry {
        std::string name;  // "group.field", e.g. "blend.enabled"
        std::vector<double> values;
        int reading = 0;  // how the values read: numbers (0), or enums of some kind
    };

    // The current context's state. Leaves the state as it found it (pending
    // GL errors are taken).
    static GLStateSnapshot Capture();

    // Entries that differ, as "name a -> b" joined by "; ", limited to the
    // names starting with one of `prefixes` (all names when empty).
    std::string Differences(const GLStateSnapshot& after, const std::vector<std::string>& prefixes = {}) const;

    const std::vector<Entry>& Entries() const { return entries; }

private:
    std::vector<Entry> entries;
};

// A GL enum by name ("GL_SRC_ALPHA"); others in hex.
std::string EnumText(GLenum value);

// The units whose bindings are captured (all of them up to this many).
constexpr GLint kCapturedTextureUnits = 32;
GLint CapturedTextureUnits();

// Puts every captured entry back to the GL defaults, with `fbo` bound for
// drawing and reading and the viewport covering width x height.
void ResetToDefaults(GLuint fbo, GLsizei width, GLsizei height);

}  // namespace gl
