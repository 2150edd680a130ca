/*
 * Builds a table of named routines, each of which puts the current GL context into an awkward but
 * legal state, paired with the prefixes of the state entries it touches. A caller walks the table
 * and runs a routine through its function pointer. Nothing here saves or restores the earlier
 * state, so that is up to the caller. The texture and binding routines share one lazily made set
 * of GL objects, which lasts until the release function runs and therefore needs a current context
 * at both ends.
 */
#include "HostState.h"

#include "hostcore/HostGL.h"

#include <algorithm>

namespace validate {

namespace {

// Objects a hostile host binds: a 1x1 texture for every unit, a sampler, a
// vertex array with a buffer, a program of the host's own.
struct HostileObjects {
    GLuint texture = 0, sampler = 0, vertexArray = 0, buffer = 0, program = 0;
    void Make() {
        // The texture name doubles as the "already made" flag, here and in Release.
        if (texture != 0) return;
        const unsigned char red[4] = {255, 0, 0, 255};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &buffer);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // Large enough that a plugin's unpack from "null" reads inside it.
        glBufferData(GL_ARRAY_BUFFER, 1 << 16, nullptr, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // With a buffer bound, the null pointer means offset 0 into it. Four tightly packed floats
        // take 16 bytes, so the 65536 bytes hold 4096 vertices.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n";
        program = hostcore::BuildProgram(vs, fs, nullptr);
    }
    void Release() {
        if (texture == 0) return;
        glDeleteTextures(1, &texture);
        glDeleteSamplers(1, &sampler);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &buffer);
        glDeleteProgram(program);
        *this = HostileObjects();
    }
};
HostileObjects g_objects;

void HostileBlend() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_DST_ALPHA);
    // Colour becomes dst - src * srcAlpha: 0.8 under a source of 1.0 at alpha 0.5 gives 0.3.
    // GL_MAX ignores the blend factors.
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    glBlendColor(0.2f, 0.4f, 0.6f, 0.8f);
}
void HostileDepth() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_DEPTH_CLAMP);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    // Window depth is squeezed into 0.25..0.75, hence the extra viewport prefix in the table.
    glDepthRange(0.25, 0.75);
}
void HostileScissor() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 3, 2);
}
void HostileSrgb() { glEnable(GL_FRAMEBUFFER_SRGB); }
void HostilePolygon() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(3.0f, 7.0f);
}
void HostilePixelStore() {
    for (GLenum p : {GLenum{GL_PACK_ALIGNMENT}, GLenum{GL_UNPACK_ALIGNMENT}}) glPixelStorei(p, 1);
    // Row length replaces the image width in the stride. With the skips of 2 below, RGBA8 data
    // starts (2 * 13 + 2) * 4 = 112 bytes in.
    for (GLenum p : {GLenum{GL_PACK_ROW_LENGTH}, GLenum{GL_UNPACK_ROW_LENGTH}}) glPixelStorei(p, 13);
    for (GLenum p : {GLenum{GL_PACK_SKIP_PIXELS}, GLenum{GL_UNPACK_SKIP_PIXELS}, GLenum{GL_PACK_SKIP_ROWS}, GLenum{GL_UNPACK_SKIP_ROWS}}) glPixelStorei(p, 2);
    for (GLenum p : {GLenum{GL_PACK_SWAP_BYTES}, GLenum{GL_UNPACK_SWAP_BYTES}}) glPixelStorei(p, 1);
}
void HostileStencilCull() {
    glEnable(GL_STENCIL_TEST);
    // Every fragment fails, so GL_INCR is the operation that runs, on the low four bits alone.
    glStencilFunc(GL_NEVER, 3, 0x0F);
    glStencilOp(GL_INCR, GL_DECR, GL_INVERT);
    glStencilMask(0x0F);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glFrontFace(GL_CW);
}
void HostileColor() {
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
}
void HostileTextures() {
    // Make leaves the active unit's 2D texture unbound, so it has to come before the loop.
    g_objects.Make();
    const GLint units = gl::CapturedTextureUnits();
    for (GLint u = 0; u < std::min(units, 16); ++u) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glBindTexture(GL_TEXTURE_2D, g_objects.texture);
        glBindSampler(static_cast<GLuint>(u), g_objects.sampler);
    }
    // A later bind that selects no unit lands on unit 5 instead of 0.
    glActiveTexture(GL_TEXTURE5);
}
void HostileBindings() {
    // Make ends by binding vertex array 0 and array buffer 0, so calling it later would undo the
    // binds below.
    g_objects.Make();
    glUseProgram(g_objects.program);
    glBindVertexArray(g_objects.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, g_objects.buffer);
    // While this is bound, upload pointers are read as byte offsets into the buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, g_objects.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, g_objects.buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, g_objects.buffer);
}

}  // namespace

const std::vector<HostileState>& HostileStates() {
    static const std::vector<HostileState> states = {
        {"blend", {"blend."}, HostileBlend},
        {"depth", {"depth.", "viewport.depth-range"}, HostileDepth},
        {"scissor", {"scissor."}, HostileScissor},
        {"srgb", {"srgb."}, HostileSrgb},
        {"polygon-line", {"polygon."}, HostilePolygon},
        {"pixel-store", {"pixel-store."}, HostilePixelStore},
        {"stencil-cull", {"stencil.", "cull."}, HostileStencilCull},
        {"color-mask-logic-op", {"color.", "raster.logic-op"}, HostileColor},
        {"texture-units", {"texture."}, HostileTextures},
        {"bindings", {"program.", "vertex-array.", "buffer."}, HostileBindings},
    };
    return states;
}

void ReleaseHostileObjects() { g_objects.Release(); }

}  // namespace validate
