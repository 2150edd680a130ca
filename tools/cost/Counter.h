// The interposer's counter: what libkyrcost.so learns from the wrapped GL
// calls (Interposer.cpp) about the plugin's shaders, programs, memory and
// draws, and what `kyrhost cost` reads back through cost::CostApi.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CostApi.h"

namespace kyrcost {

// glcorearb.h names the statistics query of ARB_pipeline_statistics_query.
constexpr GLenum kFragmentInvocations = 0x82F4;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB
// The storage-buffer binding the instrumented shaders add their counts to.
constexpr GLuint kCounterBinding = 7;

using Proc = void (*)();

// The next definition of `name` after this library (the system's GL,
// EGL or GLX), else what the driver's own loaders give for it.
void* RealSymbol(const char* name);

// Bytes of one texel (or sample) of an internal format.
int BytesPerTexel(GLenum format);

// The driver's functions the counting itself calls, never wrapped: each
// its pointer type and its name without "gl".
#define KYRCOST_DRIVER_GL(F) \
    F(PFNGLGETINTEGERVPROC, GetIntegerv) \
    F(PFNGLGETINTEGERI_VPROC, GetIntegeri_v) \
    F(PFNGLISENABLEDPROC, IsEnabled) \
    F(PFNGLGETSHADERIVPROC, GetShaderiv) \
    F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    F(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    F(PFNGLGETATTACHEDSHADERSPROC, GetAttachedShaders) \
    F(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    F(PFNGLGENQUERIESPROC, GenQueries) \
    F(PFNGLBEGINQUERYPROC, BeginQuery) \
    F(PFNGLENDQUERYPROC, EndQuery) \
    F(PFNGLGETQUERYOBJECTUI64VPROC, GetQueryObjectui64v) \
    F(PFNGLGENBUFFERSPROC, GenBuffers) \
    F(PFNGLBINDBUFFERPROC, BindBuffer) \
    F(PFNGLBINDBUFFERBASEPROC, BindBufferBase) \
    F(PFNGLBUFFERDATAPROC, BufferData) \
    F(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData) \
    F(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    F(PFNGLGETPROGRAMRESOURCEINDEXPROC, GetProgramResourceIndex) \
    F(PFNGLSHADERSTORAGEBLOCKBINDINGPROC, ShaderStorageBlockBinding) \
    F(PFNGLGETSTRINGIPROC, GetStringi) \
    F(PFNGLSHADERSOURCEPROC, ShaderSource) \
    F(PFNGLCOMPILESHADERPROC, CompileShader) \
    F(PFNGLLINKPROGRAMPROC, LinkProgram)

struct DriverGL {
#define KYRCOST_DRIVER_SLOT(type, name) type name = nullptr;
    KYRCOST_DRIVER_GL(KYRCOST_DRIVER_SLOT)
#undef KYRCOST_DRIVER_SLOT
    bool loaded = false;

    // Finds every function above; once.
    void Load();
};

struct TextureInfo {
    bool owned = false;  // allocated by the plugin
    int width = 0, height = 0, bytesPerTexel = 4;
    GLenum format = GL_RGBA8;  // of level 0
    std::map<std::pair<GLint, GLenum>, uint64_t> images;  // (level, face) -> bytes
    uint64_t Bytes() const {
        uint64_t sum = 0;
        for (const auto& [key, bytes] : images) sum += bytes;
        return sum;
    }
};

struct StoreInfo {
    bool owned = false;
    int width = 0, height = 0, bytesPerTexel = 4;
    GLenum format = GL_RGBA8;
    uint64_t bytes = 0;
};

struct ShaderInfo {
    GLenum type = 0;
    std::string original;
    bool instrumented = false;
    std::string note;
    std::vector<cost::LoopSite> loops;  // counted by the instrumented text
};

class Counter final : public cost::CostApi {
public:
    DriverGL gl;
    bool inPlugin = false, measuring = false;
    std::vector<cost::DrawCount> draws;
    std::map<GLuint, TextureInfo> textures;
    std::map<GLuint, StoreInfo> renderbuffers, buffers;
    std::map<GLuint, ShaderInfo> shaders;
    struct Program {
        cost::ProgramInfo info;
        uint64_t hash = 0;
        std::string label;
    };
    std::map<GLuint, Program> programs;
    std::map<std::string, uint64_t> nameOwners;  // a name and the text it was first given to
    std::vector<GLuint> linkOrder;
    std::vector<cost::ProgramEvent> programEvents;
    std::set<GLuint> complete;  // linked by the plugin, and the driver has said the build is done
    GLuint counterBuffer = 0, invocationQuery = 0, samplesQuery = 0;
    bool statistics = false, countersMade = false;

    void SetInPlugin(bool on) override { inPlugin = on; }
    void SetMeasuring(bool on) override { measuring = on; }
    std::vector<cost::DrawCount> TakeDraws() override;
    cost::MemoryCount Memory() const override;
    std::vector<cost::ProgramInfo> Programs() const override;
    std::vector<cost::ProgramEvent> TakeProgramEvents() override;
    // A question of the plugin's about a program it linked: the outcome of
    // a build not known to be complete waits for it.
    void Asked(GLuint program, GLenum pname, const GLint* value);
    void Waited(GLuint program);
    std::string Limitation() const override;

    // --- shaders and programs ---
    void Source(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths,
                PFNGLSHADERSOURCEPROC real);

    // Puts a shader's own text back and compiles it again.
    void Uninstrument(GLuint shader, const std::string& why);

    std::string FirstLogLine(GLuint shader);

    void Compiled(GLuint shader);

    std::vector<GLuint> Attached(GLuint program);

    void Linked(GLuint program);

    void Label(GLenum identifier, GLuint name, GLsizei length, const GLchar* label);

    std::string ProgramName(GLuint program);

    // --- memory ---
    static GLenum BindingOf(GLenum target);
    GLuint Bound(GLenum target);
    void TextureImage(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLsizei depth);
    void TextureStorage(GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h, GLsizei depth);
    void Store(std::map<GLuint, StoreInfo>* into, GLuint id, uint64_t bytes, int w, int h, int bpp,
               GLenum format = GL_RGBA8);
    template <class Map>
    static void Forget(Map* from, GLsizei n, const GLuint* ids) {
        for (GLsizei i = 0; ids && i < n; ++i) from->erase(ids[i]);
    }

    // --- drawing ---
    struct Target {
        int width = 0, height = 0;
        int bytesPerPixel = 0;  // summed over the draw buffers
        std::vector<unsigned> formats;  // per draw buffer (GL_NONE where none)
    };
    // The size, the bytes per pixel and the format of an attachment.
    void Attachment(GLenum attachment, int* w, int* h, int* bpp, GLenum* format);
    Target CurrentTarget();

    void MakeCounters();

    // A draw of the plugin's, counted while measuring.
    void DrawCall(GLenum mode, const std::function<void()>& draw);

    // A clear or a blit: bytes written (and texels read, for a blit), no shading.
    void Transfer(const char* kind, double pixels, double texelsRead);
    double ClearedPixels();
};

// The one counter of the process.
Counter& State();

}  // namespace kyrcost
