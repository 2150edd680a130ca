// One GPU program: its stage shaders while compiling, the linked program,
// a cache of uniform locations, and its share of a ProgramCache entry.
//
// Programs are shared per GL context: compiling texts that are already
// linked in the current context takes the existing program and counts a
// reference instead of compiling again. Release gives the reference back;
// the last holder deletes the program. No GL call happens in the
// constructor or destructor: owners call Release from their GL teardown.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Uniform.h"
#include "platform/Platform.h"

namespace gl {

struct ProgramCacheEntry;

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // geometry and fragment may be null. False (and nothing held) on failure;
    // compile and link logs are reported as messages.
    bool Compile(const char* vertex, const char* geometry, const char* fragment);
    bool Compile(const char* vertex, const char* fragment) { return Compile(vertex, nullptr, fragment); }
    bool Compile(const std::string& vertex, const std::string& fragment) {
        return Compile(vertex.c_str(), nullptr, fragment.c_str());
    }

    void Release();

    // Compiling in the driver's background threads, where it offers
    // parallel shader compilation (SupportsBackgroundCompile): Begin starts
    // (or finds the program in the cache, ready at once), Poll asks without
    // waiting. A pending program is not ready; a failed one holds nothing.
    enum class Background { Ready, Pending, Failed };
    static bool SupportsBackgroundCompile();
    // `geometry` may be empty (no geometry stage).
    Background BeginBackgroundCompile(const std::string& vertex, const std::string& geometry,
                                      const std::string& fragment);
    Background PollBackgroundCompile();
    // Waits for a build begun in the background; true when it linked.
    bool FinishBackgroundCompile();
    bool IsPending() const { return pending; }

    GLuint GetGLID() const { return pending ? 0 : program; }
    bool IsReady() const { return program != 0 && !pending; }

    // Location of an active uniform, -1 when the program has none. Resolved
    // on the first call per program and kept; never cached without a program.
    GLint Location(const gl::UniformName& name);
    // Location of the uniform of parameter `index` (named `name`), resolved
    // on the first call per program like the above.
    GLint ParamLocation(uint32_t index, const std::string& name);

    // Setters upload into the program currently in use; a uniform the
    // program does not have is skipped.
    void SetFloat(const gl::UniformName& name, float v);
    // The first `count` elements of a float array uniform.
    void SetFloats(const gl::UniformName& name, const float* v, int count);
    void SetVec2(const gl::UniformName& name, float x, float y);
    void SetVec4(const gl::UniformName& name, float x, float y, float z, float w);
    void SetInt(const gl::UniformName& name, int v);
    void SetIVec2(const gl::UniformName& name, int x, int y);
    void SetSampler(const gl::UniformName& name, int unit) { SetInt(name, unit); }

    // The program's name for GPU debuggers and profilers (an object label,
    // where the driver has KHR_debug), set before compiling; empty: none.
    std::string label;
    // The label, else the comment that heads the fragment text: the name
    // the draw checks give a fault.
    std::string Name() const;
    // The samplers the linked program uses (the compiler's active ones),
    // read once; for the draw checks.
    const std::vector<std::string>& ActiveSamplers();
    // Whether a stage of the program's text declares `name` (true when the
    // text is not known).
    bool Declares(const char* name) const;

    // Process-wide cache statistics, for tests and diagnostics.
    static size_t CacheEntryCount();
    static int CacheReferences(GLuint program);
    // The cache's invariant, checked in the current context: each of its
    // entries there is held and names a live program, so every program a
    // live instance holds is live in its context. One line per fault.
    static std::vector<std::string> CacheFaults();

private:
    GLuint CompileStage(GLenum stage, const char* text, const char* errorPrefix);
    // Whether a stage compiled; reports its log, after `errorPrefix`, when not.
    static bool StageCompiled(GLuint shader, const char* errorPrefix);
    // Whether the program linked; reports the log when it did not.
    bool Linked() const;
    // The same for a build in the background: reports the first stage that
    // did not compile, else the link's log.
    bool BackgroundLinked() const;
    // After a successful link: drops the stages and enters the program in
    // the cache (or takes the entry another user made meanwhile).
    void Share(std::string key, platform::GLContextHandle context);

    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint geometryShader = 0;
    GLuint program = 0;
    // Resolved locations by UniformName slot and by parameter index;
    // kUnresolved until asked for.
    static constexpr GLint kUnresolved = -2;
    std::vector<GLint> uniformLocations;
    std::vector<GLint> paramLocations;
    ProgramCacheEntry* sharedEntry = nullptr;
    std::vector<std::string> activeSamplers;
    bool samplersRead = false;
    bool pending = false;
    std::string pendingKey;
    platform::GLContextHandle pendingContext = nullptr;
};

}  // namespace gl
