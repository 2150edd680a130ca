/*
 * Blends a premultiplied texture over a checkerboard, black or the input picture, straight into
 * the window's framebuffer. Initialise makes the program and vertex array that Draw uses and
 * Release deletes them, so the same GL context must be current for all three. Draw leaves the
 * window's framebuffer bound and blending off.
 */
#include "Compositor.h"

#include "gl/FullScreenTriangle.h"
#include "hostcore/HostGL.h"
#include "hostcore/Image.h"

namespace preview {

bool Compositor::Initialise(std::string* error) {
    const char* vs = gl::kFullScreenTriangleVS;
    // Mode 0 draws the checkerboard and mode 2 the input; other values keep black. Premultiplied
    // colour is added as it is: 0.5 at alpha 0.5 over a light of 0.8 gives 0.5 + 0.8 * 0.5 = 0.9.
    // Subtracting from origin.y counts the cells from the top, as GL counts rows from the bottom.
    const char* fs = "#version 410 core\nin vec2 uv;\nout vec4 colour;\n"
                     "uniform sampler2D outputTex;\nuniform sampler2D inputTex;\nuniform int mode;\nuniform vec2 origin;\n"
                     "uniform float cell;\nuniform float light;\nuniform float dark;\n"
                     "void main() {\n    vec4 o = texture(outputTex, uv);\n    vec3 under = vec3(0.0);\n"
                     "    if (mode == 0) {\n        vec2 q = floor(vec2(gl_FragCoord.x - origin.x, origin.y - gl_FragCoord.y) / cell);\n"
                     "        under = vec3(mod(q.x + q.y, 2.0) < 1.0 ? light : dark);\n"
                     "    } else if (mode == 2) {\n        under = texture(inputTex, uv).rgb;\n    }\n"
                     "    colour = vec4(o.rgb + under * (1.0 - o.a), 1.0);\n}\n";
    program = hostcore::BuildProgram(vs, fs, error);
    // A core profile refuses to draw without a bound vertex array, even when it holds no
    // attributes.
    glGenVertexArrays(1, &vertexArray);
    return program != 0;
}

void Compositor::Release() {
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    program = vertexArray = 0;
}

void Compositor::Draw(GLuint output, GLuint input, int mode, int x, int width, int height) const {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(x, 0, width, height);
    // The shader has already blended, so GL must not mix in what the window held.
    glDisable(GL_BLEND);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, input);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, output);
    // A sampler uniform takes the texture unit's number, not the texture's name.
    glUniform1i(glGetUniformLocation(program, "outputTex"), 0);
    glUniform1i(glGetUniformLocation(program, "inputTex"), 1);
    glUniform1i(glGetUniformLocation(program, "mode"), mode);
    // The output's top left, and the checkerboard every tool shows.
    glUniform2f(glGetUniformLocation(program, "origin"), static_cast<float>(x), static_cast<float>(height));
    glUniform1f(glGetUniformLocation(program, "cell"), static_cast<float>(hostcore::kCheckerCell));
    glUniform1f(glGetUniformLocation(program, "light"), hostcore::kCheckerLight / 255.0f);
    glUniform1f(glGetUniformLocation(program, "dark"), hostcore::kCheckerDark / 255.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace preview
