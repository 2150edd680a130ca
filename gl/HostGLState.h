// Bindings taken from the host and put back: the framebuffers around one
// pass, and everything of the host's GL state around a whole frame.
#pragma once

#include <GL/glew.h>

#include <optional>

#include "GLStateSnapshot.h"

namespace gl {

// The draw and read framebuffer bindings, taken before binding another
// framebuffer and put back afterwards.
struct FramebufferBindings {
    GLint draw = 0;
    GLint read = 0;
};
// Binds `framebuffer` for drawing and reading; returns what was bound.
FramebufferBindings BindFramebuffer(GLuint framebuffer);
void RestoreFramebuffers(const FramebufferBindings& previous);

// Everything of the host's GL state a frame may touch: Enter saves it and
// sets the plain state every pass expects, Leave puts the host's back, so
// that the host finds its context as it left it. Between the two the
// fixed-function state is the plain one (no blending, depth, stencil, scissor,
// culling, logic op, rasterizer discard or sRGB conversion; filled polygons;
// all colour channels of every draw buffer written; no sampler objects
// overriding the textures' filtering; no pixel-unpack buffer under texture
// allocations, no pixel-pack buffer under reads, and default pixel-store
// parameters), whatever the host had set. With the draw checks on, Leave
// also compares the whole state with a snapshot Enter took, and reports
// any difference and any GL error left pending (taking the host's pending
// errors at Enter).
class HostGLState {
public:
    void Enter();
    void Leave() const;

    static constexpr int kUnits = 16;
    static constexpr int kDrawBuffers = 8;
    static constexpr int kPixelStoreNames = 16;
    // Viewports (and scissor boxes) every GL 4.1 context has; the passes
    // drawn by regions use them all.
    static constexpr int kViewports = 16;

private:
    GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, vertexArray = 0, arrayBuffer = 0, unpackBuffer = 0,
          packBuffer = 0;
    GLint activeTexture = 0;
    // The uniform-buffer binding and the binding points the passes bind:
    // buffer, start and size of each.
    static constexpr int kUniformPoints = 4;
    GLint uniformBuffer = 0;
    GLint uniformPoints[kUniformPoints] = {};
    GLint64 uniformRanges[kUniformPoints][2] = {};
    GLint textures[kUnits] = {};
    GLint samplers[kUnits] = {};
    GLfloat viewports[kViewports][4] = {};
    GLint scissorBoxes[kViewports][4] = {};
    GLboolean blend = GL_FALSE, depthTest = GL_FALSE, stencilTest = GL_FALSE, scissorTest = GL_FALSE,
              cullFace = GL_FALSE, depthMask = GL_TRUE;
    GLint blendSrcRGB = 0, blendDstRGB = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEqRGB = 0, blendEqAlpha = 0;
    GLint depthFunc = 0;
    GLfloat clearColor[4] = {};

    // Raster and pixel-transfer state a host may leave set: polygon mode,
    // rasterizer discard, sRGB writes, logic op, the colour mask of each
    // draw buffer, and the pack and unpack pixel-store parameters.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean rasterizerDiscard = GL_FALSE, framebufferSRGB = GL_FALSE, logicOp = GL_FALSE;
    GLboolean colorMasks[kDrawBuffers][4] = {};
    GLint pixelStore[kPixelStoreNames] = {};

    std::optional<GLStateSnapshot> checkedEntry;  // with the draw checks on
};

}  // namespace gl
