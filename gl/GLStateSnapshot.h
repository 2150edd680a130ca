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

// The pixel-store parameters, by name, with their GL defaults (the state a
// frame reads and writes pixels with); pack then unpack.
struct PixelStoreState {
    const char* name;
    GLenum pname;
    GLint defaultValue;
};
constexpr PixelStoreState kPixelStoreStates[] = {
    {"pixel-store.pack-alignment", GL_PACK_ALIGNMENT, 4},
    {"pixel-store.pack-row-length", GL_PACK_ROW_LENGTH, 0},
    {"pixel-store.pack-image-height", GL_PACK_IMAGE_HEIGHT, 0},
    {"pixel-store.pack-skip-pixels", GL_PACK_SKIP_PIXELS, 0},
    {"pixel-store.pack-skip-rows", GL_PACK_SKIP_ROWS, 0},
    {"pixel-store.pack-skip-images", GL_PACK_SKIP_IMAGES, 0},
    {"pixel-store.pack-swap-bytes", GL_PACK_SWAP_BYTES, 0},
    {"pixel-store.pack-lsb-first", GL_PACK_LSB_FIRST, 0},
    {"pixel-store.unpack-alignment", GL_UNPACK_ALIGNMENT, 4},
    {"pixel-store.unpack-row-length", GL_UNPACK_ROW_LENGTH, 0},
    {"pixel-store.unpack-image-height", GL_UNPACK_IMAGE_HEIGHT, 0},
    {"pixel-store.unpack-skip-pixels", GL_UNPACK_SKIP_PIXELS, 0},
    {"pixel-store.unpack-skip-rows", GL_UNPACK_SKIP_ROWS, 0},
    {"pixel-store.unpack-skip-images", GL_UNPACK_SKIP_IMAGES, 0},
    {"pixel-store.unpack-swap-bytes", GL_UNPACK_SWAP_BYTES, 0},
    {"pixel-store.unpack-lsb-first", GL_UNPACK_LSB_FIRST, 0},
};
constexpr int kPixelStoreCount = sizeof kPixelStoreStates / sizeof kPixelStoreStates[0];

// A GL enum by name ("GL_SRC_ALPHA"); others in hex.
std::string EnumText(GLenum value);

// The units whose bindings are captured (all of them up to this many).
constexpr GLint kCapturedTextureUnits = 32;
// The uniform-buffer binding points the snapshot records (the ones the
// plugin's programs bind).
constexpr GLint kCapturedUniformBlockPoints = 4;
GLint CapturedTextureUnits();

// Puts every captured entry back to the GL defaults, with `fbo` bound for
// drawing and reading and the viewport covering width x height.
void ResetToDefaults(GLuint fbo, GLsizei width, GLsizei height);

}  // namespace gl
