/*
 * Finds programs and uniform values in the process's one GL context and runs fragment shaders
 * there, returning their output as plain float vectors. Context() has to run before the lookups,
 * texture makers and setters, which call GL directly; EvaluateOutputs calls it itself. That
 * function compiles, draws, reads back and deletes its own GL objects, while textures from
 * MakeTexture and TextureOf belong to the caller.
 */
#include "GLTestEnv.h"

#include "hostcore/HostGL.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "gl/ScreenQuad.h"

namespace testenv {

namespace {
// A fragment shader run without its own vertex stage gets its coordinates from the input named uv.
const char* kPassThroughVS = R"GLSL(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() { gl_Position = vPosition; uv = vUV; }
)GLSL";

// A failed compile is recorded without stopping the test, and the shader name is returned either
// way, for the caller to delete.
GLuint CompileStage(GLenum stage, const std::string& text) {
    GLuint s = glCreateShader(stage);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {0};
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        ADD_FAILURE() << "shader compile failed: " << log;
    }
    return s;
}
}  // namespace

hostcore::HeadlessGL& Context() {
    static std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!gl) {
        std::string error;
        gl = hostcore::HeadlessGL::Create(&error);
        if (!gl) {
            std::fprintf(stderr, "no GL context: %s\n", error.c_str());
            std::abort();
        }
    }
    // Runs on every call, so a test that switched contexts gets this one back.
    gl->MakeCurrent();
    return *gl;
}

std::vector<GLuint> LivePrograms() { return hostcore::LivePrograms(); }

GLuint ProgramWithUniform(const char* uniform) {
    // The highest name counts as the newest: if 3, 5 and 9 are live and only 3 and 5 have the
    // uniform, the result is 5.
    GLuint newest = 0;
    for (GLuint p : LivePrograms())
        if (glGetUniformLocation(p, uniform) >= 0) newest = std::max(newest, p);
    return newest;
}

std::vector<GLuint> ProgramsWithUniform(const char* uniform) {
    std::vector<GLuint> with;
    for (GLuint p : LivePrograms())
        if (glGetUniformLocation(p, uniform) >= 0) with.push_back(p);
    return with;
}

float UniformFloat(GLuint program, const char* name) {
    // With no such uniform the location is -1: GL leaves v alone, so -12345 comes back, and raises
    // an error that the next glGetError reports.
    float v = -12345.0f;
    glGetUniformfv(program, glGetUniformLocation(program, name), &v);
    return v;
}

int UniformInt(GLuint program, const char* name) {
    int v = -12345;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

// Pixels are four floats each whatever the internal format, so 2 x 3 needs 24; an empty vector
// allocates storage without filling it.
GLuint MakeTexture(int width, int height, const std::vector<float>& rgba, GLenum internalFormat) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_FLOAT,
                 rgba.empty() ? nullptr : rgba.data());
    // The default minifying filter expects mipmaps, and with only level 0 the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

GLuint TextureOf(const FloatImage& image) { return MakeTexture(image.width, image.height, image.data); }

// The program must be current, since glUniform1i writes to the current one; setup callbacks meet
// this.
void BindInput(GLuint program, const char* sampler, GLuint texture, int unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, sampler), unit);
    glActiveTexture(GL_TEXTURE0);
}

void SetFloat(GLuint program, const char* name, float v) { glUniform1f(glGetUniformLocation(program, name), v); }
void SetVec2(GLuint program, const char* name, float x, float y) {
    glUniform2f(glGetUniformLocation(program, name), x, y);
}

std::vector<FloatImage> EvaluateOutputs(const std::string& fragment, int width, int height, int outputs,
                                        const std::function<void(GLuint program)>& setup, const char* vertex) {
    Context();
    std::vector<FloatImage> images(static_cast<size_t>(outputs));
    for (FloatImage& image : images) {
        image.width = width;
        image.height = height;
        image.data.assign(static_cast<size_t>(width * height * 4), 0.0f);
    }

    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex ? vertex : kPassThroughVS);
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked) << "link failed";

    std::vector<GLuint> targets;
    std::vector<GLenum> buffers;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    for (int i = 0; i < outputs; ++i) {
        targets.push_back(MakeTexture(width, height, {}));
        buffers.push_back(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers.back(), GL_TEXTURE_2D, targets.back(), 0);
    }
    // By default a framebuffer draws to attachment 0 only, so outputs from 1 up would be lost.
    glDrawBuffers(outputs, buffers.data());
    glViewport(0, 0, width, height);
    glUseProgram(program);
    // Runs last before the draw, with program, target and viewport in place.
    if (setup) setup(program);
    gl::ScreenQuad quad;
    quad.Initialise();
    quad.Draw();
    quad.Release();
    for (int i = 0; i < outputs; ++i) {
        glReadBuffer(buffers[static_cast<size_t>(i)]);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, images[static_cast<size_t>(i)].data.data());
    }

    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clears bindings setup may have left on units 0 to 15.
    for (int unit = 0; unit < 16; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(static_cast<GLsizei>(targets.size()), targets.data());
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return images;
}

FloatImage Evaluate(const std::string& fragment, int width, int height,
                    const std::function<void(GLuint program)>& setup, const char* vertex) {
    return EvaluateOutputs(fragment, width, height, 1, setup, vertex)[0];
}

}  // namespace testenv
