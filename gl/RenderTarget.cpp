/*
 * Makes and frees offscreen framebuffers with one texture each, and lends them out from a
 * process-wide list by reference count. A slot's Acquire looks for an entry with the current
 * context and an equal key, and runs Initialise on a new one when none is found; the slot's
 * Release drops the count and frees the target with its last holder. Slots keep plain pointers to
 * entries that the list owns.
 */
#include "RenderTarget.h"

#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "HostGLState.h"
#include "PassDraw.h"

namespace gl {

namespace {
// A limit of 2 lets two calls of Initialise past this check and refuses the third; the count stops
// at 0 and never slips into the negative no-limit range.
int g_allocationsLeft = -1;  // negative: no limit
}  // namespace

void gl::testing::LimitTargetAllocations(int count) { g_allocationsLeft = count; }

bool RenderTarget::Ensure(TargetSize size, GLenum internalFormat) {
    if (IsPresent() && width == size.width && height == size.height) return true;
    // Initialise refuses a target that exists, so the old one goes first; if the new one cannot be
    // made, the target is left absent.
    Release();
    return Initialise(size.width, size.height, internalFormat);
}

bool RenderTarget::Initialise(int w, int h, GLenum internalFormat) {
    if (framebuffer != 0) return false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w <= 0 || h <= 0 || w > maxSize || h > maxSize) return false;
    if (g_allocationsLeft == 0) return false;
    if (g_allocationsLeft > 0) --g_allocationsLeft;
    width = w;
    height = h;

    glGenFramebuffers(1, &framebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Integer texels are never filtered (a filtered integer texture reads 0).
    const bool integer = internalFormat == GL_RGBA32UI;
    // Format and type must suit the internal format even though no pixels are passed: integer
    // storage with plain GL_RGBA is a GL error and would leave the texture without an image.
    const GLenum format = integer ? GL_RGBA_INTEGER : GL_RGBA;
    const GLenum type = integer ? GL_UNSIGNED_INT : internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    const gl::FramebufferBindings previous = gl::BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl::RestoreFramebuffers(previous);
    // The names are tested too: with framebuffer 0 the status above would be that of the default
    // framebuffer, which may well be complete.
    if (!complete || framebuffer == 0 || texture == 0) {
        Release();
        return false;
    }
    return true;
}

void RenderTarget::Release() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (texture != 0) glDeleteTextures(1, &texture);
    framebuffer = 0;
    texture = 0;
    width = 0;
    height = 0;
}

void RenderTarget::Clear() {
    if (framebuffer != 0) ClearPass(Whole(*this));
}

// ------------------------------------------------------------------- pool

struct TargetPoolEntry {
    platform::GLContextHandle context;
    PoolKey key;
    int references;
    RenderTarget target;
};

namespace {
// Created on first use, kept until the library is unloaded. No lock: the
// pool is used only from the host's render and release calls.
std::vector<std::unique_ptr<TargetPoolEntry>>& Pool() {
    static std::vector<std::unique_ptr<TargetPoolEntry>> pool;
    return pool;
}
}  // namespace

bool PoolSlot::Acquire(const PoolKey& key) {
    const platform::GLContextHandle context = platform::CurrentGLContext();
    // A slot that asks again for what it holds leaves the count alone, so one slot never counts
    // twice.
    if (entry && entry->context == context && entry->key == key && entry->target.IsPresent()) return true;
    Release();
    for (const auto& e : Pool()) {
        if (e->context == context && e->key == key && e->target.IsPresent()) {
            ++e->references;
            entry = e.get();
            return true;
        }
    }
    auto made = std::make_unique<TargetPoolEntry>();
    made->context = context;
    made->key = key;
    made->references = 1;
    // The entry joins the pool only after this succeeds, so no other slot can find a half-made
    // target.
    if (!made->target.Initialise(key.width, key.height, key.format)) {
        made->target.Release();
        return false;
    }
    entry = made.get();
    Pool().push_back(std::move(made));
    return true;
}

void PoolSlot::Release() {
    TargetPoolEntry* held = entry;
    entry = nullptr;
    if (!held) return;
    // With two slots on one entry, the first release goes from 2 to 1 and keeps it; the second
    // reaches 0 and frees it.
    if (--held->references > 0) return;
    auto& pool = Pool();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (it->get() == held) {
            (*it)->target.Release();
            pool.erase(it);
            return;
        }
    }
}

RenderTarget* PoolSlot::Target() const { return entry ? &entry->target : nullptr; }

size_t PoolSlot::PoolEntryCount() { return Pool().size(); }

// Counts holders of RGBA8 targets in lane 0, the defaults that PoolKey fills in for the members
// not given here.
int PoolSlot::PoolReferences(int width, int height) {
    const platform::GLContextHandle context = platform::CurrentGLContext();
    for (const auto& e : Pool())
        if (e->context == context && e->key == PoolKey{width, height}) return e->references;
    return 0;
}

}  // namespace gl
