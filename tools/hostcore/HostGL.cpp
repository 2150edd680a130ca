/*
 * Creates, fills, reads back and counts the GL objects on a host's side of a plugin call.
 * HostTexture holds a picture going in, HostFramebuffer takes the drawing coming out, and both own
 * their GL names and delete them in Release, which Create also calls first, so an object can be
 * created anew at another size. Everything acts on the current GL context, so one must be current
 * from the first Create to the destructor. The counting functions at the end probe object names
 * one by one, so that two counts taken at different times can be compared.
 */
#include "HostGL.h"

namespace hostcore {

HostTexture::~HostTexture() { Release(); }

// An allocation size of 0 means the picture's own, separately for width and height. With a null
// `rgba` and no margin the pixels stay undefined until Upload, because glTexImage2D gets no data.
bool HostTexture::Create(uint32_t w, uint32_t h, const uint8_t* rgba, uint32_t aw, uint32_t ah) {
    Release();
    width = w;
    height = h;
    allocWidth = aw ? aw : w;
    allocHeight = ah ? ah : h;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(allocWidth), static_cast<GLsizei>(allocHeight), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minifying filter wants mipmaps, and this texture has none: without a plain
    // filter here it would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (allocWidth != w || allocHeight != h) {
        // The margin beyond the picture holds a loud colour, so that a read
        // past the picture shows.
        std::vector<uint8_t> margin(static_cast<size_t>(allocWidth) * allocHeight * 4, 0);
        // Opaque red. A 1920x1080 picture in a 2048x1088 allocation leaves a strip of it 128 wide
        // on the right and 8 high on top.
        for (size_t i = 0; i < margin.size(); i += 4) margin[i] = margin[i + 3] = 255;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(allocWidth), static_cast<GLsizei>(allocHeight),
                        GL_RGBA, GL_UNSIGNED_BYTE, margin.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Comes after the margin fill, which covers the whole allocation and would otherwise paint
    // over the picture.
    if (rgba) Upload(rgba);
    return id != 0;
}

// Reads width * height * 4 bytes from `rgba` and overwrites the picture's area alone, so a margin
// keeps its colour. Texture binding 0 is left behind on the active unit.
void HostTexture::Upload(const uint8_t* rgba) {
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows are tightly packed. If the alignment were still 8 from other code, a picture 3 wide
    // would be read with rows 16 bytes apart instead of 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void HostTexture::Release() {
    if (id) glDeleteTextures(1, &id);
    id = 0;
}

HostFramebuffer::~HostFramebuffer() { Release(); }

// Returns whether GL calls the framebuffer complete. On false the texture and framebuffer are
// still held, until Release or the next Create. Framebuffer 0 is bound afterwards, whatever was
// bound before.
bool HostFramebuffer::Create(uint32_t w, uint32_t h, GLenum colourFormat) {
    Release();
    width = w;
    height = h;
    format = colourFormat;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    // Complete without mipmaps, so that a host can also draw from it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete;
}

void HostFramebuffer::Release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
    fbo = texture = 0;
}

// Leaves the framebuffer bound, so that drawing which follows lands in it.
void HostFramebuffer::BindAndClear(float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

namespace {
// `T` and `type` must agree (uint8_t with GL_UNSIGNED_BYTE, float with GL_FLOAT), since the vector
// is sized in elements of T and GL writes by `type`. The former read binding is put back, so a
// read between two draws does not disturb the caller.
template <typename T>
std::vector<T> ReadPixels(GLuint fbo, uint32_t width, uint32_t height, GLenum type) {
    std::vector<T> pixels(static_cast<size_t>(width) * height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Without this a larger alignment could pad the rows and make GL write past the end of the
    // vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, type, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}
}  // namespace

// From a float format, values outside 0 to 1 are clamped by GL on the way to bytes; ReadFloats
// keeps them.
std::vector<uint8_t> HostFramebuffer::Read() const { return ReadPixels<uint8_t>(fbo, width, height, GL_UNSIGNED_BYTE); }

std::vector<float> HostFramebuffer::ReadFloats() const { return ReadPixels<float>(fbo, width, height, GL_FLOAT); }

// The compile status is not asked for: a stage that failed to compile makes the link fail too, so
// the one check after linking catches both.
GLuint BuildProgram(const char* vertex, const char* fragment, std::string* error) {
    GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    const char* texts[2] = {vertex, fragment};
    GLuint program = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        glShaderSource(stages[i], 1, &texts[i], nullptr);
        glCompileShader(stages[i]);
        glAttachShader(program, stages[i]);
    }
    glLinkProgram(program);
    // An attached shader is merely marked for deletion here and goes when its program does, so
    // neither outcome leaves one behind.
    for (GLuint stage : stages) glDeleteShader(stage);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    char log[1024] = {0};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    if (error) *error = std::string("a host program did not build: ") + log;
    glDeleteProgram(program);
    return 0;
}

// The glIs functions say yes once an object exists, which for a texture or buffer is after its
// first bind; a name that was generated and not yet bound does not count. Name 0 is no object, so
// the loop starts at 1.
LiveObjects CountLiveObjects() {
    constexpr GLuint kNames = 4096;
    LiveObjects c;
    for (GLuint name = 1; name <= kNames; ++name) {
        c.textures += glIsTexture(name) == GL_TRUE;
        c.framebuffers += glIsFramebuffer(name) == GL_TRUE;
        c.programs += glIsProgram(name) == GL_TRUE;
        c.shaders += glIsShader(name) == GL_TRUE;
        c.buffers += glIsBuffer(name) == GL_TRUE;
        c.vertexArrays += glIsVertexArray(name) == GL_TRUE;
        c.queries += glIsQuery(name) == GL_TRUE;
        c.samplers += glIsSampler(name) == GL_TRUE;
        c.renderbuffers += glIsRenderbuffer(name) == GL_TRUE;
    }
    return c;
}

std::string LiveObjects::Text() const {
    const std::pair<int, const char*> kinds[] = {{textures, "textures"},     {framebuffers, "framebuffers"},
                                                 {programs, "programs"},     {shaders, "shaders"},
                                                 {buffers, "buffers"},       {vertexArrays, "vertex arrays"},
                                                 {queries, "queries"},       {samplers, "samplers"},
                                                 {renderbuffers, "renderbuffers"}};
    std::string text;
    // The separator goes before each entry but the first. Kinds with a count of 0 are listed too.
    for (const auto& [n, kind] : kinds) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    return text;
}

// Names come out in ascending order, so lists taken before and after can be compared directly.
std::vector<GLuint> LivePrograms() {
    std::vector<GLuint> live;
    for (GLuint name = 1; name < 2048; ++name)
        if (glIsProgram(name) == GL_TRUE) live.push_back(name);
    return live;
}

}  // namespace hostcore
