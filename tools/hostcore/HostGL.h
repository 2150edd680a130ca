// What a host owns on the GL side: the input textures it hands to a plugin
// and the framebuffer it lets the plugin draw into.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/FFGLTypes.h"

namespace hostcore {

// An RGBA8 input texture whose picture (width x height) fills the lower
// left of a possibly larger allocation, as hosts hand them over.
class HostTexture {
public:
    HostTexture() = default;
    ~HostTexture();
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    // rgba: width*height premultiplied pixels, bottom row first (may be null).
    bool Create(uint32_t width, uint32_t height, const uint8_t* rgba, uint32_t allocWidth = 0, uint32_t allocHeight = 0);
    void Upload(const uint8_t* rgba);  // same size as created
    void Release();
    FFGLTextureStruct Record() const { return FFGLTextureStruct{width, height, allocWidth, allocHeight, id}; }
    GLuint Id() const { return id; }

private:
    GLuint id = 0;
    uint32_t width = 0, height = 0, allocWidth = 0, allocHeight = 0;
};

// A framebuffer the host composites the plugin's output from: RGBA8, or a
// float format some hosts draw layers into.
class HostFramebuffer {
public:
    HostFramebuffer() = default;
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    bool Create(uint32_t width, uint32_t height, GLenum format = GL_RGBA8);
    void Release();
    // Binds it for drawing and reading, sets the viewport, clears it.
    void BindAndClear(float r = 0.0f, float g = 0.0f, float b = 0.0f, float a = 0.0f);
    // Pixels bottom row first, 4 bytes each.
    std::vector<uint8_t> Read() const;
    // The same as floats, 4 each (a float format's values as they are).
    std::vector<float> ReadFloats() const;
    GLuint Fbo() const { return fbo; }
    GLuint Texture() const { return texture; }
    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    GLenum Format() const { return format; }

private:
    GLuint fbo = 0, texture = 0;
    uint32_t width = 0, height = 0;
    GLenum format = GL_RGBA8;
};

// A small program of the host's own (a vertex and a fragment text); 0 with
// the compile or link log in `error` when it does not build.
GLuint BuildProgram(const char* vertex, const char* fragment, std::string* error);

// The program objects alive in the current context (names 1 to 2047): a
// host counts what a plugin linked by them.
std::vector<GLuint> LivePrograms();

// The GL objects of each kind alive among the current context's first 4096
// names: what instances leave behind shows as a difference.
struct LiveObjects {
    int textures = 0, framebuffers = 0, programs = 0, shaders = 0, buffers = 0, vertexArrays = 0, queries = 0,
        samplers = 0, renderbuffers = 0;
    bool operator==(const LiveObjects&) const = default;
    // "3 textures, 1 framebuffers, ...".
    std::string Text() const;
};
LiveObjects CountLiveObjects();

}  // namespace hostcore
