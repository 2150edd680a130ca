/*
 * Saves OpenGL state in plain members and writes it back, at two scales. BindFramebuffer and
 * RestoreFramebuffers carry the two framebuffer bindings around one pass as a returned value, so
 * such pairs can nest. HostGLState does the same around a frame: Enter first reads the host's
 * values and then sets its own, and Leave replays the members, so Leave needs an Enter before it
 * on the same context. With the draw checks on, the snapshot from Enter is compared at the very
 * end of Leave, once everything is back.
 */
#include "HostGLState.h"

#include "DrawCheck.h"

namespace gl {

// GL_FRAMEBUFFER sets the draw and the read binding together, and the two may differ beforehand,
// so both are read before the bind.
FramebufferBindings BindFramebuffer(GLuint framebuffer) {
    FramebufferBindings previous;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous.draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous.read);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return previous;
}

void RestoreFramebuffers(const FramebufferBindings& previous) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous.draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous.read));
}

namespace {
void SetCapability(GLenum capability, GLboolean on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}
}  // namespace

// Enter and Leave index this table and the pixelStore array with one counter up to
// kPixelStoreNames, so a length that differed would read past the table or leave parameters
// unsaved.
static_assert(kPixelStoreCount == HostGLState::kPixelStoreNames);

void HostGLState::Enter() {
    // Taken before the first change below, so that the snapshot holds the host's state and not the
    // plain one.
    if (DrawChecksEnabled()) checkedEntry = GLStateSnapshot::Capture();
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &uniformBuffer);
    // The indexed points are separate from the general GL_UNIFORM_BUFFER binding read above. Start
    // and size are kept too, because a point may expose only part of its buffer.
    for (GLuint i = 0; i < static_cast<GLuint>(kUniformPoints); ++i) {
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, i, &uniformPoints[i]);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, i, &uniformRanges[i][0]);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, i, &uniformRanges[i][1]);
    }
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    // While an unpack buffer is bound, GL takes the pixel pointer of a texture upload as an offset
    // into that buffer.
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Read before the loop, which moves the active unit: the texture and sampler queries answer
    // only for the active one.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
        glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // glViewport and glScissor write every indexed box at once, so a single pass would overwrite
    // all of the host's.
    for (GLuint i = 0; i < kViewports; ++i) {
        glGetFloati_v(GL_VIEWPORT, i, viewports[i]);
        glGetIntegeri_v(GL_SCISSOR_BOX, i, scissorBoxes[i]);
    }
    blend = glIsEnabled(GL_BLEND);
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    stencilTest = glIsEnabled(GL_STENCIL_TEST);
    scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    cullFace = glIsEnabled(GL_CULL_FACE);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRGB);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRGB);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRGB);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    // The clear colour, blend factors and equations, depth function and depth mask are saved but
    // given no plain value here, so a pass that depends on one has to set it itself.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    // This query can write two values, front and back, hence the array of two.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    rasterizerDiscard = glIsEnabled(GL_RASTERIZER_DISCARD);
    framebufferSRGB = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    logicOp = glIsEnabled(GL_COLOR_LOGIC_OP);
    // The glColorMask call below sets the mask of every draw buffer, so each buffer's own mask is
    // saved.
    for (int i = 0; i < kDrawBuffers; ++i) glGetBooleani_v(GL_COLOR_WRITEMASK, static_cast<GLuint>(i), colorMasks[i]);
    for (int i = 0; i < kPixelStoreNames; ++i) glGetIntegerv(kPixelStoreStates[i].pname, &pixelStore[i]);

    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_RASTERIZER_DISCARD);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_COLOR_LOGIC_OP);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (const PixelStoreState& p : kPixelStoreStates) glPixelStorei(p.pname, p.defaultValue);
}

void HostGLState::Leave() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    // The array buffer binding is not part of a vertex array object, so binding the host's vertex
    // array does not bring it back.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    for (GLuint i = 0; i < static_cast<GLuint>(kUniformPoints); ++i) {
        // A point saved as buffer 7, start 256, size 128 goes back as that range; a saved buffer 0
        // goes through glBindBufferBase, which unbinds the point.
        const GLuint b = static_cast<GLuint>(uniformPoints[i]);
        // A point bound whole reads size 0; a range has its own.
        if (b != 0 && uniformRanges[i][1] > 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, i, b, static_cast<GLintptr>(uniformRanges[i][0]),
                              static_cast<GLsizeiptr>(uniformRanges[i][1]));
        else
            glBindBufferBase(GL_UNIFORM_BUFFER, i, b);
    }
    // Has to follow the loop, because glBindBufferRange and glBindBufferBase also change this
    // general binding.
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(uniformBuffer));
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
        if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    // Has to follow the loop, which ends with unit 15 active.
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glViewportArrayv(0, kViewports, &viewports[0][0]);
    glScissorArrayv(0, kViewports, &scissorBoxes[0][0]);
    SetCapability(GL_BLEND, blend);
    SetCapability(GL_DEPTH_TEST, depthTest);
    SetCapability(GL_STENCIL_TEST, stencilTest);
    SetCapability(GL_SCISSOR_TEST, scissorTest);
    SetCapability(GL_CULL_FACE, cullFace);
    glDepthMask(depthMask);
    glBlendFuncSeparate(static_cast<GLenum>(blendSrcRGB), static_cast<GLenum>(blendDstRGB),
                        static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
    glBlendEquationSeparate(static_cast<GLenum>(blendEqRGB), static_cast<GLenum>(blendEqAlpha));
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    SetCapability(GL_RASTERIZER_DISCARD, rasterizerDiscard);
    SetCapability(GL_FRAMEBUFFER_SRGB, framebufferSRGB);
    SetCapability(GL_COLOR_LOGIC_OP, logicOp);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
    for (int i = 0; i < kDrawBuffers; ++i)
        glColorMaski(static_cast<GLuint>(i), colorMasks[i][0], colorMasks[i][1], colorMasks[i][2], colorMasks[i][3]);
    for (int i = 0; i < kPixelStoreNames; ++i) glPixelStorei(kPixelStoreStates[i].pname, pixelStore[i]);
    if (!checkedEntry) return;
    // Read before the second Capture, so that an error raised by that call cannot be reported as
    // the frame's.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) ReportDrawFault({DrawError::GLErrorLeft, "frame", EnumText(error)});
    const std::string changed = checkedEntry->Differences(GLStateSnapshot::Capture());
    if (!changed.empty()) ReportDrawFault({DrawError::HostStateChanged, "frame", changed});
}

}  // namespace gl
