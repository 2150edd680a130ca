#include "PassDraw.h"

#include "HostGLState.h"

void DrawPass(const PassTarget& target, ShaderProgram& program, ffglex::FFGLScreenQuad& quad,
              const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
              const std::function<void()>& draw) {
    const ffglex::FramebufferBindings previous = ffglex::BindFramebuffer(target.framebuffer);
    glViewport(target.x, target.y, target.width, target.height);
    glUseProgram(program.GetGLID());
    for (const PassInput& in : inputs) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + in.unit));
        glBindTexture(GL_TEXTURE_2D, in.texture);
        program.SetSampler(*in.sampler, in.unit);
    }
    if (uniforms) uniforms(program);
    if (draw)
        draw();
    else
        quad.Draw();
    for (const PassInput& in : inputs) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + in.unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    ffglex::RestoreFramebuffers(previous);
}

namespace {
void ClearBound() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Sets the scissor boxes of each batch of `target`'s regions and calls
// `drawBatch` with the batch's first region, the scissor test enabled;
// disables the test afterwards. grid * grid is a multiple of kRegionBatch.
void ForEachRegionBatch(const PassTarget& target, int grid, const std::function<void(int base)>& drawBatch) {
    const int regions = grid * grid;
    glEnable(GL_SCISSOR_TEST);
    for (int base = 0; base < regions; base += kRegionBatch) {
        for (int r = 0; r < kRegionBatch; ++r) {
            const int k = base + r;
            const int gx = k % grid, gy = k / grid;
            const int x0 = target.width * gx / grid, x1 = target.width * (gx + 1) / grid;
            const int y0 = target.height * gy / grid, y1 = target.height * (gy + 1) / grid;
            glScissorIndexed(static_cast<GLuint>(r), target.x + x0, target.y + y0, x1 - x0, y1 - y0);
        }
        drawBatch(base);
    }
    glDisable(GL_SCISSOR_TEST);
}
}  // namespace

void ClearPass(const PassTarget& target) {
    const ffglex::FramebufferBindings previous = ffglex::BindFramebuffer(target.framebuffer);
    glViewport(target.x, target.y, target.width, target.height);
    ClearBound();
    ffglex::RestoreFramebuffers(previous);
}

void DrawRegionPass(const PassTarget& target, ShaderProgram& program, ffglex::FFGLScreenQuad& quad,
                    const std::vector<PassInput>& inputs, const UniformSetter& uniforms, int grid, Undrawn undrawn,
                    const gl::UniformName& regionBase, const std::function<void()>& draw) {
    DrawPass(target, program, quad, inputs, uniforms, [&]() {
        if (undrawn == Undrawn::Cleared) ClearBound();
        ForEachRegionBatch(target, grid, [&](int base) {
            program.SetInt(regionBase, base);
            if (draw)
                draw();
            else
                quad.Draw();
        });
    });
}
