// Offscreen targets: one framebuffer with one 2D colour texture (linear
// filtering, nearest for the integer format GL_RGBA32UI; clamp to edge),
// and the process-wide pool of scratch targets that every instance shares
// per GL context, size, format and lane.
//
// A target is present exactly when its framebuffer name is not 0. GL
// objects are made by Initialise and released by Release only.
#pragma once

#include <GL/glew.h>

#include <cstddef>

namespace gl {

struct TargetSize {
    int width = 0;
    int height = 0;
    bool operator==(const TargetSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const TargetSize& o) const { return !(*this == o); }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // False, changing nothing, when the target already exists; false (and
    // nothing left behind) when GL cannot make it. Restores the draw and
    // read framebuffer bindings; leaves texture 0 bound on the active unit.
    bool Initialise(int width, int height, GLenum internalFormat);
    // Makes the target at `size` unless it exists at that size (a target of
    // another size is made again, its content lost); true when it exists
    // at `size` afterwards.
    bool Ensure(TargetSize size, GLenum internalFormat);
    void Release();

    // Clears to transparent black over the whole target (the viewport is
    // left at the target's size; the clear colour at 0,0,0,0).
    void Clear();

    bool IsPresent() const { return framebuffer != 0; }
    GLuint Framebuffer() const { return framebuffer; }
    GLuint Texture() const { return texture; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    int width = 0;
    int height = 0;
    GLuint framebuffer = 0;
    GLuint texture = 0;
};

namespace testing {
// Lets only `count` more targets be made, as if the GPU had run out of
// memory; a negative count lifts the limit. For tests of failure paths.
void LimitTargetAllocations(int count);
}  // namespace testing

struct TargetPoolEntry;

// What a pooled target is: its size and format, and a lane, so that one
// user can hold several targets of one size and format at once. Lane 0
// in RGBA8 holds the effect's scratch targets.
struct PoolKey {
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int lane = 0;
    bool operator==(const PoolKey& o) const {
        return width == o.width && height == o.height && format == o.format && lane == o.lane;
    }
};

// A reference into the TargetPool, or empty. A pooled target carries
// nothing from one render call to the next: its user overwrites or clears
// it before reading it, and has finished with it when the call returns.
class PoolSlot {
public:
    PoolSlot() = default;
    PoolSlot(const PoolSlot&) = delete;
    PoolSlot& operator=(const PoolSlot&) = delete;

    // The entry for (current context, key), shared with every other slot
    // asking for the same; false leaves the slot empty.
    bool Acquire(const PoolKey& key);
    bool Acquire(int width, int height) { return Acquire(PoolKey{width, height}); }
    void Release();

    RenderTarget* Target() const;
    bool IsHeld() const { return entry != nullptr; }

    static size_t PoolEntryCount();
    static int PoolReferences(int width, int height);

private:
    TargetPoolEntry* entry = nullptr;
};

}  // namespace gl
