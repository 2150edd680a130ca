/*
 * Turns shader texts into linked GL programs, shares them between instances through a locked
 * process-wide list, and remembers uniform locations for each instance. A build first searches the
 * list for the same texts in the current context; on a miss it compiles and links, either at once
 * or with the status questions put off until a poll or a finish. Both ways end in Share, which
 * drops the stage shaders and files the program, or in Release, which empties the instance. The
 * lock covers the list and the counts but not compiling, so Share has to search the list a second
 * time.
 */
#include "ShaderProgram.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "DrawCheck.h"
#include "platform/Platform.h"

namespace gl {

// Context and key together identify an entry, since a program name means something only in its own
// context. The count is the number of ShaderProgram instances whose sharedEntry points here.
struct ProgramCacheEntry {
    platform::GLContextHandle context;
    std::string key;
    GLuint program;
    int references;
};

namespace {

// Process-wide list of shared programs. Created on first use, kept until
// the library is unloaded; entries are owned by the list.
struct ProgramCache {
    // Held for every access to the list and to the reference counts in it.
    std::mutex mutex;
    // Held by pointer so that an entry keeps its address when the vector grows or others are
    // erased; instances keep that address in sharedEntry.
    std::vector<std::unique_ptr<ProgramCacheEntry>> entries;
};

ProgramCache& Cache() {
    static ProgramCache cache;
    return cache;
}

// Compile and link messages go to the debugger and to standard output.
void EmitMessage(const std::string& text) {
    platform::DebuggerOutput(text.c_str());
    platform::DebuggerOutput("\n");
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The three texts, each ended by 0x01 (a geometry text may be absent).
std::string MakeKey(const char* vertex, const char* geometry, const char* fragment) {
    // The separators keep the parts apart: vertex "V" and fragment "F" without geometry give
    // V,1,1,F,1, while geometry "G" gives V,1,G,1,F,1. Name relies on this layout to find the
    // fragment part.
    std::string key = vertex;
    key += '\x01';
    if (geometry) key += geometry;
    key += '\x01';
    if (fragment) key += fragment;
    key += '\x01';
    return key;
}

// Null and "" both count as absent, so a geometry stage given either way leads to the same key and
// the same shared program.
bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

GLuint ShaderProgram::CompileStage(GLenum stage, const char* text, const char* errorPrefix) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    const bool ok = StageCompiled(shader, errorPrefix);
    // The field keeps the shader even on failure so that Release deletes it.
    switch (stage) {
    case GL_VERTEX_SHADER: vertexShader = shader; break;
    case GL_GEOMETRY_SHADER: geometryShader = shader; break;
    default: fragmentShader = shader; break;
    }
    return ok ? shader : 0;
}

// Asking for the compile status makes the driver finish the compile, so a background build must
// not come here before it is done.
bool ShaderProgram::StageCompiled(GLuint shader, const char* errorPrefix) {
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return true;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // One byte more than the reported length keeps the text terminated even when the driver
    // reports no log: length 0 gives a single zero byte, and the message is then just the prefix.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    EmitMessage(std::string(errorPrefix) + log.data());
    return false;
}

// A build in the background asked nothing on the way: a failed link tells
// the first stage that did not compile, as a build now does, or else the
// link's own log.
bool ShaderProgram::BackgroundLinked() const {
    // The link is asked about first because a good link proves that the stages compiled; they are
    // questioned only to explain a failure.
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    const std::pair<GLuint, const char*> stages[] = {{vertexShader, "Vertex Shader error: "},
                                                     {geometryShader, "Geometry Shader error: "},
                                                     {fragmentShader, "Fragment Shader error: "}};
    for (const auto& [shader, prefix] : stages)
        if (shader && !StageCompiled(shader, prefix)) return false;
    return Linked();
}

bool ShaderProgram::Linked() const {
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return true;
    char log[1024] = {0};
    // The size passed is one less than the zeroed buffer, so the last byte stays 0; a longer log
    // is cut off.
    glGetProgramInfoLog(program, 1023, nullptr, log);
    EmitMessage(std::string("Fragment Shader error: ") + log);
    return false;
}

bool ShaderProgram::Compile(const char* vertex, const char* geometry, const char* fragment) {
    if (Empty(vertex) || Empty(fragment)) return false;
    Release();

    const char* geometryText = Empty(geometry) ? nullptr : geometry;
    std::string key = MakeKey(vertex, geometryText, fragment);
    const platform::GLContextHandle context = platform::CurrentGLContext();

    {
        ProgramCache& cache = Cache();
        // The lock ends with this block, before the slow compile, so other threads can use the
        // cache meanwhile. Two of them may then build the same texts, which Share settles.
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (const auto& entry : cache.entries) {
            if (entry->context != context || entry->key.size() != key.size() || entry->key != key) continue;
            if (glIsProgram(entry->program) != GL_TRUE) continue;  // deleted behind our back
            ++entry->references;
            sharedEntry = entry.get();
            program = entry->program;
            uniformLocations.clear();
            paramLocations.clear();
            return true;
        }
    }

    // Each stage is tried only if the one before it compiled, so the log shows the first failure
    // alone.
    bool ok = CompileStage(GL_VERTEX_SHADER, vertex, "Vertex Shader error: ") != 0;
    if (ok && geometryText) ok = CompileStage(GL_GEOMETRY_SHADER, geometryText, "Geometry Shader error: ") != 0;
    if (ok) ok = CompileStage(GL_FRAGMENT_SHADER, fragment, "Fragment Shader error: ") != 0;
    if (ok) {
        uniformLocations.clear();
        paramLocations.clear();
        program = glCreateProgram();
        glAttachShader(program, vertexShader);
        if (geometryShader) glAttachShader(program, geometryShader);
        glAttachShader(program, fragmentShader);
        glLinkProgram(program);
        ok = Linked();
    }
    if (!ok) {
        // Deletes the shaders that CompileStage left in the fields, and the program if the link
        // was reached.
        Release();
        return false;
    }

    Share(std::move(key), context);
    return true;
}

// Takes over a program that has linked and leaves sharedEntry set with one reference counted for
// this instance. From then on the name belongs to the cache entry, and Release must go through it.
void ShaderProgram::Share(std::string key, platform::GLContextHandle context) {
    // GLEW leaves the function pointer null where the driver lacks it; -1 tells GL that the text
    // is null-terminated.
    if (!label.empty() && glObjectLabel) glObjectLabel(GL_PROGRAM, program, -1, label.c_str());
    for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader}) {
        if (*shader == 0) continue;
        // A shader deleted while attached is only marked for deletion, so it is detached first.
        // The linked program no longer needs it.
        glDetachShader(program, *shader);
        glDeleteShader(*shader);
        *shader = 0;
    }
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& entry : cache.entries) {
        // Another user finished the same program first: use theirs.
        if (entry->context != context || entry->key != key || glIsProgram(entry->program) != GL_TRUE) continue;
        // This instance's own copy is surplus and nobody else has seen its name, so it can go
        // before the reference is taken.
        glDeleteProgram(program);
        ++entry->references;
        sharedEntry = entry.get();
        program = entry->program;
        return;
    }
    auto entry = std::make_unique<ProgramCacheEntry>(ProgramCacheEntry{context, std::move(key), program, 1});
    sharedEntry = entry.get();
    cache.entries.push_back(std::move(entry));
}

bool ShaderProgram::SupportsBackgroundCompile() {
    // Either extension will do, as both use the same value for the completion query in
    // PollBackgroundCompile.
    return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

ShaderProgram::Background ShaderProgram::BeginBackgroundCompile(const std::string& vertex, const std::string& geometry,
                                                                const std::string& fragment) {
    if (vertex.empty() || fragment.empty()) return Background::Failed;
    Release();
    const char* geometryText = geometry.empty() ? nullptr : geometry.c_str();
    std::string key = MakeKey(vertex.c_str(), geometryText, fragment.c_str());
    const platform::GLContextHandle context = platform::CurrentGLContext();
    {
        ProgramCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (const auto& entry : cache.entries) {
            if (entry->context != context || entry->key != key || glIsProgram(entry->program) != GL_TRUE) continue;
            ++entry->references;
            sharedEntry = entry.get();
            program = entry->program;
            return Background::Ready;
        }
    }
    // Compile and link without asking for a status: a question would wait.
    const char* texts[3] = {vertex.c_str(), fragment.c_str(), geometryText};
    GLuint* stages[3] = {&vertexShader, &fragmentShader, &geometryShader};
    const GLenum kinds[3] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER};
    program = glCreateProgram();
    for (int i = 0; i < 3 && texts[i]; ++i) {
        *stages[i] = glCreateShader(kinds[i]);
        glShaderSource(*stages[i], 1, &texts[i], nullptr);
        glCompileShader(*stages[i]);
        glAttachShader(program, *stages[i]);
    }
    glLinkProgram(program);
    uniformLocations.clear();
    paramLocations.clear();
    // The program name exists from here on, but GetGLID returns 0 and IsReady is false until a
    // poll or a finish clears this flag.
    pending = true;
    // Key and context are kept for Share, which runs in a later call and files the program under
    // the context the build began in.
    pendingKey = std::move(key);
    pendingContext = context;
    // The driver may be done already, so the first answer can be Ready or Failed as well as
    // Pending.
    return PollBackgroundCompile();
}

// The waiting happens in the link status query of BackgroundLinked, which blocks until the driver
// is done. With nothing pending, the answer is simply whether a program is held.
bool ShaderProgram::FinishBackgroundCompile() {
    if (!pending) return program != 0;
    pending = false;
    // The link status is the driver's answer once it has finished.
    if (!BackgroundLinked()) {
        Release();
        return false;
    }
    Share(std::move(pendingKey), pendingContext);
    // A moved-from string has unspecified content; clearing it makes it surely empty.
    pendingKey.clear();
    return true;
}

// Call again until the answer is no longer Pending; after that, further polls repeat the outcome
// without asking GL. The completion query needs the extension: without it GL raises an error,
// `done` stays false and the build would look pending forever.
ShaderProgram::Background ShaderProgram::PollBackgroundCompile() {
    if (!pending) return program != 0 ? Background::Ready : Background::Failed;
    GLint done = GL_FALSE;
    glGetProgramiv(program, GL_COMPLETION_STATUS_KHR, &done);
    if (done != GL_TRUE) return Background::Pending;
    pending = false;
    if (!BackgroundLinked()) {
        Release();
        return Background::Failed;
    }
    Share(std::move(pendingKey), pendingContext);
    pendingKey.clear();
    return Background::Ready;
}

void ShaderProgram::Release() {
    pending = false;
    pendingKey.clear();
    if (sharedEntry) {
        ProgramCache& cache = Cache();
        std::unique_lock<std::mutex> lock(cache.mutex);
        // Compares the count before lowering it: 2 becomes 1 and the entry stays, 1 becomes 0 and
        // the entry is taken out.
        if (sharedEntry->references-- <= 1) {
            std::unique_ptr<ProgramCacheEntry> owned;
            for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
                if (it->get() == sharedEntry) {
                    // Moving the entry out keeps it alive past the erase, so its program can be
                    // deleted after the lock is given up.
                    owned = std::move(*it);
                    cache.entries.erase(it);
                    break;
                }
            }
            lock.unlock();
            if (owned && glIsProgram(owned->program) == GL_TRUE) glDeleteProgram(owned->program);
        }
        sharedEntry = nullptr;
        // Zeroed so that the delete further down cannot hit a program that other instances still
        // use.
        program = 0;
    }
    for (GLuint* shader : {&vertexShader, &fragmentShader, &geometryShader}) {
        if (*shader != 0) glDeleteShader(*shader);
        *shader = 0;
    }
    // Still set only for a program that never reached the cache: a failed link or a background
    // build that was dropped.
    if (program != 0) glDeleteProgram(program);
    program = 0;
    // Locations belong to one linked program; kept longer, they would send values to the wrong
    // uniforms of the next one.
    uniformLocations.clear();
    paramLocations.clear();
    activeSamplers.clear();
    samplersRead = false;
}

namespace {

// Slot of `index` in `cache`, growing it with kUnresolved entries as needed.
GLint& CacheSlot(std::vector<GLint>& cache, size_t index, GLint unresolved) {
    // Index 3 on an empty cache makes four slots, all unresolved. The returned reference is good
    // only until the vector grows again.
    if (cache.size() <= index) cache.resize(index + 1, unresolved);
    return cache[index];
}

}  // namespace

GLint ShaderProgram::Location(const gl::UniformName& name) {
    if (program == 0) return -1;
    GLint& slot = CacheSlot(uniformLocations, static_cast<size_t>(name.Slot()), kUnresolved);
    // An answer of -1 is kept like any other, so a missing uniform is looked up, and reported,
    // once per program. This is why the unresolved mark is -2 and not -1.
    if (slot == kUnresolved) {
        slot = glGetUniformLocation(program, name.Text());
        // Inactive is fine (the compiler removed it); never declared is a fault.
        if (slot < 0 && gl::DrawChecksEnabled() && !Declares(name.Text()))
            gl::ReportDrawFault({gl::DrawError::UnknownUniform, Name(), name.Text()});
    }
    return slot;
}

std::string ShaderProgram::Name() const {
    if (!label.empty()) return label;
    if (!sharedEntry) return "program " + std::to_string(program);
    // The fragment text is the key's third part; its first comment names it.
    const std::string& key = sharedEntry->key;
    const size_t first = key.find('\x01');
    // A failed search passes npos on to the next step, so one test at the end covers all three.
    const size_t second = first == std::string::npos ? first : key.find('\x01', first + 1);
    const size_t comment = second == std::string::npos ? second : key.find("//", second);
    if (comment == std::string::npos) return "program " + std::to_string(program);
    size_t from = comment + 2;
    while (from < key.size() && key[from] == ' ') ++from;
    // Stopping at the separator as well keeps it out of the name when the comment ends the text
    // without a newline.
    const size_t end = key.find_first_of("\n\x01", from);
    return key.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

const std::vector<std::string>& ShaderProgram::ActiveSamplers() {
    // A pending program returns the empty list without setting samplersRead, so the real list is
    // still read once the build is done; asking now would wait for the link.
    if (samplersRead || program == 0 || pending) return activeSamplers;
    samplersRead = true;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name - 1, &length, &size, &type, name);
        const bool sampler = type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_2D_ARRAY ||
                             type == GL_UNSIGNED_INT_SAMPLER_2D || type == GL_INT_SAMPLER_2D ||
                             type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_CUBE;
        if (!sampler) continue;
        std::string text(name, static_cast<size_t>(length));
        // GL reports an array as "maps[0]"; cutting at the bracket leaves "maps", the name as
        // declared.
        const size_t bracket = text.find('[');
        if (bracket != std::string::npos) text.resize(bracket);
        activeSamplers.push_back(text);
    }
    return activeSamplers;
}

bool ShaderProgram::Declares(const char* name) const {
    // The key holds the texts of all stages, so one search covers them.
    return !sharedEntry || gl::DeclaresIdentifier(sharedEntry->key, name);
}

// The name matters only on the first call for an index; later calls return the kept location
// whatever name they pass, so an index must keep its name while the program is held.
GLint ShaderProgram::ParamLocation(uint32_t index, const std::string& name) {
    if (program == 0) return -1;
    GLint& slot = CacheSlot(paramLocations, index, kUnresolved);
    if (slot == kUnresolved) slot = glGetUniformLocation(program, name.c_str());
    return slot;
}

void ShaderProgram::SetFloat(const gl::UniformName& name, float v) {
    // The location comes from this program but glUniform writes to the one in use, so this program
    // must be in use first. The other setters work the same way.
    const GLint loc = Location(name);
    if (loc >= 0) glUniform1f(loc, v);
}

void ShaderProgram::SetFloats(const gl::UniformName& name, const float* v, int count) {
    const GLint loc = Location(name);
    if (loc >= 0 && count > 0) glUniform1fv(loc, count, v);
}

void ShaderProgram::SetVec2(const gl::UniformName& name, float x, float y) {
    const GLint loc = Location(name);
    if (loc >= 0) glUniform2f(loc, x, y);
}

void ShaderProgram::SetVec4(const gl::UniformName& name, float x, float y, float z, float w) {
    const GLint loc = Location(name);
    if (loc >= 0) glUniform4f(loc, x, y, z, w);
}

void ShaderProgram::SetInt(const gl::UniformName& name, int v) {
    const GLint loc = Location(name);
    if (loc >= 0) glUniform1i(loc, v);
}

void ShaderProgram::SetIVec2(const gl::UniformName& name, int x, int y) {
    const GLint loc = Location(name);
    if (loc >= 0) glUniform2i(loc, x, y);
}

size_t ShaderProgram::CacheEntryCount() {
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.entries.size();
}

// Matches by program name alone; 0 means that no entry has it.
int ShaderProgram::CacheReferences(GLuint name) {
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& e : cache.entries)
        if (e->program == name) return e->references;
    return 0;
}

std::vector<std::string> ShaderProgram::CacheFaults() {
    const platform::GLContextHandle context = platform::CurrentGLContext();
    std::vector<std::string> faults;
    ProgramCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (const auto& e : cache.entries) {
        // glIsProgram answers for the current context, so entries of other contexts cannot be
        // judged here.
        if (e->context != context) continue;
        const std::string name = "program " + std::to_string(e->program);
        // Program 7 with a count of 0 gives "program 7 is cached with 0 holders"; one entry can
        // add both lines.
        if (e->references < 1) faults.push_back(name + " is cached with " + std::to_string(e->references) + " holders");
        if (glIsProgram(e->program) != GL_TRUE) faults.push_back(name + " is cached but no longer exists");
    }
    return faults;
}

}  // namespace gl
