/*
 * Makes, resizes and frees the two targets of a PingPong, and a framebuffer with two colour
 * outputs that borrows textures owned elsewhere. Initialise must succeed before Attach, which is
 * called again whenever the textures change.
 */
#include "PingPong.h"

#include "HostGLState.h"

namespace gl {

bool PingPong::Ensure(TargetSize size, GLenum format) {
    // Only the size is compared; a change of format alone needs Release first.
    if (IsPresent() && Size() == size) return true;
    Release();
    MarkCold();
    if (targets[0].Initialise(size.width, size.height, format) &&
        targets[1].Initialise(size.width, size.height, format))
        return true;
    // The first target may exist when the second failed, so both go.
    Release();
    return false;
}

void PingPong::Release() {
    targets[0].Release();
    targets[1].Release();
}

void PingPong::Clear() {
    targets[0].Clear();
    targets[1].Clear();
}

bool OutputPair::Initialise() {
    if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
    if (framebuffer == 0) return false;
    const gl::FramebufferBindings previous = gl::BindFramebuffer(framebuffer);
    const GLenum outputs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // The draw buffer list is stored in the framebuffer object, so setting it once serves each
    // later Attach.
    glDrawBuffers(2, outputs);
    gl::RestoreFramebuffers(previous);
    return true;
}

void OutputPair::Release() {
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    width = height = 0;
}

void OutputPair::Attach(const RenderTarget& first, const RenderTarget& second) {
    const gl::FramebufferBindings previous = gl::BindFramebuffer(framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.Texture(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.Texture(), 0);
    gl::RestoreFramebuffers(previous);
    width = first.Width();
    height = first.Height();
}

}  // namespace gl
