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
