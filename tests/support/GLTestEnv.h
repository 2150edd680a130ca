// Shared helpers of the GL tests: one headless context per test process,
// a look at the GL objects a plugin left in it, and a small evaluator that
// renders a fragment program into a float target and reads it back.
#pragma once

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

#include "hostcore/HeadlessGL.h"

namespace testenv {

// The test process's context, made current (created on first use).
hostcore::HeadlessGL& Context();

// Names of all live GL programs in the current context.
std::vector<GLuint> LivePrograms();
// The newest live program that has an active uniform of this name, or 0:
// of the main program and its variants, the one compiled last (the one
// that drew, while a test keeps the features it started with).
GLuint ProgramWithUniform(const char* uniform);
// Every live program that has an active uniform of this name.
std::vector<GLuint> ProgramsWithUniform(const char* uniform);
float UniformFloat(GLuint program, const char* name);
int UniformInt(GLuint program, const char* name);

// RGBA32F pixels, bottom row first.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<float> data;
    const float* At(int x, int y) const { return &data[static_cast<size_t>((y * width + x) * 4)]; }
};

// A float texture (RGBA32F unless a format is given) from pixels, bottom row first.
GLuint MakeTexture(int width, int height, const std::vector<float>& rgba, GLenum internalFormat = GL_RGBA32F);

// Renders `fragment` (with the pass-through vertex stage) into a
// width x height RGBA32F target. `setup` runs with the program current,
// to set uniforms and bind textures. Fails the current test on a
// compile error.
FloatImage Evaluate(const std::string& fragment, int width, int height,
                    const std::function<void(GLuint program)>& setup = {}, const char* vertex = nullptr);

// The same for a program with `outputs` outputs (locations 0, 1, ...), one
// target each.
std::vector<FloatImage> EvaluateOutputs(const std::string& fragment, int width, int height, int outputs,
                                        const std::function<void(GLuint program)>& setup = {},
                                        const char* vertex = nullptr);

// A float texture holding an evaluated image (for chaining passes).
GLuint TextureOf(const FloatImage& image);
// Binds `texture` on `unit` and points the sampler there.
void BindInput(GLuint program, const char* sampler, GLuint texture, int unit);
void SetFloat(GLuint program, const char* name, float v);
void SetVec2(GLuint program, const char* name, float x, float y);

}  // namespace testenv
