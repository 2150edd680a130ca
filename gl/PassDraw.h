// The one drawing discipline every pass follows: bind the target (keeping
// the previous draw and read framebuffers), set the viewport, make the
// program current, bind each input on its unit and point its sampler
// there, set the remaining uniforms, draw the full-screen quad once, then
// unbind the inputs, make unit 0 active, make no program current and put
// the framebuffers back.
#pragma once

#include <GL/glew.h>

#include <functional>
#include <vector>

#include "PingPong.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"
#include "Uniform.h"
#include "ScreenQuad.h"

struct PassTarget {
    GLuint framebuffer = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole of an offscreen target.
inline PassTarget Whole(const RenderTarget& target) {
    return PassTarget{target.Framebuffer(), 0, 0, target.Width(), target.Height()};
}

// Both targets of an output pair.
inline PassTarget Whole(const gl::OutputPair& pair) {
    return PassTarget{pair.Framebuffer(), 0, 0, pair.Width(), pair.Height()};
}

struct PassInput {
    const gl::UniformName* sampler;
    GLuint texture;
    int unit;
};

using UniformSetter = std::function<void(ShaderProgram&)>;

// `draw` replaces the plain quad draw (the effect pass wraps it in hooks).
void DrawPass(const PassTarget& target, ShaderProgram& program, ffglex::FFGLScreenQuad& quad,
              const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
              const std::function<void()>& draw = {});
