/*
 * Keeps the books on the GL calls a plugin makes: shader texts, linked programs, sizes of textures
 * and buffers, and the work of each measured draw. Source hands the driver a counting version of a
 * fragment shader, Compiled and Linked fall back to the plugin's own text when that version fails,
 * and DrawCall clears the counter buffer, draws, and reads it back. `inPlugin` decides whose calls
 * count and `measuring` whether draws are recorded. The records pile up until TakeDraws and
 * TakeProgramEvents hand them over. The driver is called through the `gl` table, which Load has to
 * fill first.
 */
#include "Counter.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "ShaderInstrument.h"

namespace kyrcost {

namespace {

// A program's name for the reports: the label the plugin gave it, else
// the comment that heads its fragment shader (on its #version line, or
// after the directive lines before any code; cut at its first clause),
// with the #define lines right after each stage's #version line, which
// tell variants of one text apart. Without either it is named by its hash.
std::vector<std::string> VariantDefines(const std::string& text) {
    // Takes the names, not the values: "#define N 4" and "#define N 8" both give N. For "#version
    // 410", "#define A 1", "#define B" and then code, the result is A, B.
    std::vector<std::string> names;
    size_t line = text.find('\n');
    if (text.compare(0, 8, "#version") != 0) return names;
    // `line` is the position of the newline ahead of the line under test. The walk ends at the
    // first line that is not a #define, so defines further down the text are not collected.
    while (line != std::string::npos && text.compare(line + 1, 8, "#define ") == 0) {
        // Skips the newline and the eight characters of "#define ", which makes 9.
        const size_t from = line + 9;
        size_t end = from;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        names.push_back(text.substr(from, end - from));
        line = text.find('\n', from);
    }
    return names;
}

// Mixes in one byte at a time, xor and then multiply, with unsigned wraparound. Passing an earlier
// result as `h` goes on from there, so hashing two texts in turn equals hashing them joined;
// Linked uses this to cover the stages of a program.
uint64_t Hash(const std::string& s, uint64_t h = 1469598103934665603ull) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

// Unsized formats count as 8 bits a channel, so GL_RGB is 3 and GL_RGBA is 4. A format that is not
// listed counts as 4 bytes.
int BytesPerTexel(GLenum format) {
    switch (format) {
    case GL_R8: case GL_R8I: case GL_R8UI: case GL_R8_SNORM: case GL_RED: case GL_STENCIL_INDEX8: return 1;
    case GL_RG8: case GL_R16: case GL_R16F: case GL_R16I: case GL_R16UI: case GL_RG: case GL_DEPTH_COMPONENT16: return 2;
    case GL_RGB8: case GL_SRGB8: case GL_RGB: case GL_DEPTH_COMPONENT24: return 3;
    case GL_RGBA8: case GL_SRGB8_ALPHA8: case GL_RGBA: case GL_RG16F: case GL_RG16: case GL_R32F: case GL_R32I:
    case GL_R32UI: case GL_RGB10_A2: case GL_R11F_G11F_B10F: case GL_RGB9_E5: case GL_DEPTH24_STENCIL8:
    case GL_DEPTH_COMPONENT32F: case GL_RGBA8I: case GL_RGBA8UI: case GL_RG16I: case GL_RG16UI: return 4;
    case GL_RGB16F: case GL_RGB16: return 6;
    case GL_RGBA16F: case GL_RGBA16: case GL_RG32F: case GL_RG32I: case GL_RG32UI: case GL_RGBA16I:
    case GL_RGBA16UI: case GL_DEPTH32F_STENCIL8: return 8;
    case GL_RGB32F: case GL_RGB32I: case GL_RGB32UI: return 12;
    case GL_RGBA32F: case GL_RGBA32I: case GL_RGBA32UI: return 16;
    default: return 4;
    }
}

// Finds the driver's own function. RTLD_NEXT searches behind this library, so a wrapper of the
// same name defined here is not found again, which would make it call itself.
void* RealSymbol(const char* name) {
    if (void* p = dlsym(RTLD_NEXT, name)) return p;
    using Loader = Proc (*)(const char*);
    // For functions the GL library does not export, the EGL and then the GLX loader is asked. Both
    // loaders are looked up once and kept; when neither knows the name the result is null.
    static auto egl = reinterpret_cast<Loader>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    static auto glx = reinterpret_cast<Loader>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    if (egl)
        if (Proc p = egl(name)) return reinterpret_cast<void*>(p);
    if (glx)
        if (Proc p = glx(name)) return reinterpret_cast<void*>(p);
    return nullptr;
}

// Fills the table on the first call and returns at once after that, so callers may call it freely
// before using `gl`.
void DriverGL::Load() {
    if (loaded) return;
    loaded = true;
// Builds the symbol from the member's name: GetIntegerv is looked up as "glGetIntegerv".
#define KYRCOST_LOAD(type, name) name = reinterpret_cast<type>(RealSymbol("gl" #name));
    KYRCOST_DRIVER_GL(KYRCOST_LOAD)
#undef KYRCOST_LOAD
}


// Swaps the list out, so a draw is handed over once and the counter goes on with an empty list.
std::vector<cost::DrawCount> Counter::TakeDraws() {
    std::vector<cost::DrawCount> out;
    out.swap(draws);
    return out;
}

// Counts what was first specified while the plugin was running; the host's own objects are left
// out through `owned`.
cost::MemoryCount Counter::Memory() const {
    cost::MemoryCount m;
    for (const auto& [id, t] : textures)
        if (t.owned) m.textureBytes += t.Bytes(), ++m.textures;
    for (const auto& [id, r] : renderbuffers)
        if (r.owned) m.renderbufferBytes += r.bytes, ++m.renderbuffers;
    for (const auto& [id, b] : buffers)
        if (b.owned) m.bufferBytes += b.bytes, ++m.buffers;
    return m;
}

// Lists the programs in the order they first linked, passing over ids that the map no longer
// holds.
std::vector<cost::ProgramInfo> Counter::Programs() const {
    std::vector<cost::ProgramInfo> out;
    for (const GLuint id : linkOrder) {
        const auto it = programs.find(id);
        if (it != programs.end()) out.push_back(it->second.info);
    }
    return out;
}

std::vector<cost::ProgramEvent> Counter::TakeProgramEvents() {
    std::vector<cost::ProgramEvent> out;
    out.swap(programEvents);
    // The name is looked up now and not when the event came, so a label the plugin set after
    // linking shows up here.
    for (cost::ProgramEvent& e : out) e.name = ProgramName(e.id);
    return out;
}

// Decides whether a query on a program makes the plugin wait for its build. `complete` holds the
// programs whose build is known to be over, so queries on those are not events.
void Counter::Asked(GLuint program, GLenum pname, const GLint* value) {
    if (!inPlugin || !program || complete.count(program) || !programs.count(program)) return;
    // Asking for the completion status does not block. An answer of true means that later queries
    // no longer wait, so the program is marked without an event.
    if (pname == GL_COMPLETION_STATUS_KHR) {
        if (value && *value == GL_TRUE) complete.insert(program);
        return;
    }
    if (pname == GL_DELETE_STATUS || pname == GL_ATTACHED_SHADERS) return;  // known without the build
    Waited(program);
}

// Records at most one wait per link: the program goes into `complete` here, and Linked takes it
// out again. Programs that are not in the map, or calls made outside the plugin, are ignored.
void Counter::Waited(GLuint program) {
    if (!inPlugin || !program || complete.count(program) || !programs.count(program)) return;
    complete.insert(program);
    programEvents.push_back({cost::ProgramEvent::Kind::Waited, program, {}});
}

std::string Counter::Limitation() const {
    // `statistics` is false before the extension check as well, so nothing is claimed until
    // MakeCounters has run.
    return countersMade && !statistics
               ? "the driver has no fragment-invocation statistics: invocations are the samples that passed"
               : "";
}

// Stores the joined text of a shader and passes it on, or for a plugin's fragment shader a version
// that counts. The original is kept either way, since names, hashes, compile units and the way
// back all need it.
void Counter::Source(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths,
            PFNGLSHADERSOURCEPROC real) {
    std::string text;
    for (GLsizei i = 0; strings && i < count; ++i) {
        if (!strings[i]) continue;
        // GL lets a string's length be absent or negative, and the string then runs to its
        // terminating null.
        if (lengths && lengths[i] >= 0) text.append(strings[i], static_cast<size_t>(lengths[i]));
        else text.append(strings[i]);
    }
    ShaderInfo& s = shaders[shader];
    s.original = text;
    // A shader object can be given a new source, so what was known of the old text is dropped
    // first.
    s.instrumented = false;
    s.note.clear();
    s.loops.clear();
    if (inPlugin && s.type == GL_FRAGMENT_SHADER) {
        const cost::Instrumented made = cost::InstrumentFragmentShader(text);
        if (made.ok) {
            const GLchar* one = made.text.c_str();
            real(shader, 1, &one, nullptr);
            s.instrumented = true;
            s.loops = made.loops;
            return;
        }
        // The reason travels with the shader into the program's note, which the report prints.
        s.note = made.why;
    }
    real(shader, count, strings, lengths);
}

// Puts the plugin's own text back and compiles it. The calls go straight to the driver, so they do
// not come back through Source or Compiled; the caller must have loaded `gl`.
void Counter::Uninstrument(GLuint shader, const std::string& why) {
    ShaderInfo& s = shaders[shader];
    const GLchar* one = s.original.c_str();
    gl.ShaderSource(shader, 1, &one, nullptr);
    gl.CompileShader(shader);
    s.instrumented = false;
    s.note = why;
    // The plain text counts no trips, so a draw must not read loop counters for it.
    s.loops.clear();
}

// The buffer is zeroed and the driver is told one byte less, so the text ends in a null even when
// the log is cut.
std::string Counter::FirstLogLine(GLuint shader) {
    char log[512] = {};
    gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    std::string line(log);
    const size_t nl = line.find('\n');
    return nl == std::string::npos ? line : line.substr(0, nl);
}

void Counter::Compiled(GLuint shader) {
    gl.Load();
    auto it = shaders.find(shader);
    if (it == shaders.end() || !it->second.instrumented) return;
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // The log line is read before Uninstrument starts, as the arguments are evaluated first;
    // compiling again would replace the log.
    if (!ok) Uninstrument(shader, "the counting text did not compile: " + FirstLogLine(shader));
}

std::vector<GLuint> Counter::Attached(GLuint program) {
    GLuint ids[16] = {};
    GLsizei n = 0;
    gl.GetAttachedShaders(program, 16, &n, ids);
    return std::vector<GLuint>(ids, ids + n);
}

// Settles a program after its link: retries with the plugin's own texts if needed, records the
// event, and gathers the stages, loops and name that the draws and the report use.
void Counter::Linked(GLuint program) {
    gl.Load();
    std::vector<GLuint> stages = Attached(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    bool anyInstrumented = false;
    for (const GLuint s : stages) anyInstrumented |= shaders[s].instrumented;
    // A link can fail because of the counting text alone. The counting stages go back to their own
    // text and the program is linked again, so the plugin sees the result its own shaders would
    // give.
    if (!ok && anyInstrumented) {
        for (const GLuint s : stages)
            if (shaders[s].instrumented) Uninstrument(s, "the counting text did not link");
        gl.LinkProgram(program);
        gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    }
    if (inPlugin) {
        // A new link starts a new build, so the next blocking query counts as a wait again.
        complete.erase(program);
        programEvents.push_back({cost::ProgramEvent::Kind::Linked, program, {}});
        programs[program];  // known to be the plugin's, linked or not
    }
    // After a failed link the program stays known, but its information from an earlier link is not
    // touched.
    if (!ok || !inPlugin) return;
    Program& p = programs[program];
    p.info.id = program;
    p.info.instrumented = false;
    // A program may be linked again with other shaders, so what the last link left is cleared
    // before it is gathered anew.
    p.info.note.clear();
    p.info.stages.clear();
    p.info.loops.clear();
    std::string fragment, defines;
    uint64_t hash = 1469598103934665603ull;
    bool hasFragment = false;
    // Taking the fragment stage first lets its text lead the hash and its defines lead the name.
    // Other stages are then inserted ahead of it: with a vertex shader the list goes from F to V,
    // F. The cost command relies on the fragment stage being last.
    for (int pass = 0; pass < 2; ++pass) {  // the fragment stage first
        for (const GLuint s : stages) {
            const ShaderInfo& info = shaders[s];
            if ((info.type == GL_FRAGMENT_SHADER) != (pass == 0)) continue;
            hash = Hash(info.original, hash);
            // The texts in link order, with the fragment stage last.
            if (pass == 0) p.info.stages.push_back({info.type, info.original});
            else p.info.stages.insert(p.info.stages.end() - (hasFragment ? 1 : 0), {info.type, info.original});
            for (const std::string& d : VariantDefines(info.original))
                if (defines.find(" +" + d) == std::string::npos) defines += " +" + d;
            if (info.type == GL_FRAGMENT_SHADER) {
                hasFragment = true;
                fragment = info.original;
                p.info.instrumented = info.instrumented;
                p.info.note = info.note;
                p.info.loops = info.loops;
            }
        }
    }
    if (!hasFragment) p.info.note = "no fragment shader";
    if (p.info.instrumented) {
        // The index is invalid when the linked program has no active counter block, and then there
        // is nothing to bind.
        const GLuint block = gl.GetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, cost::kCounterBlock);
        // Linking resets block bindings, so this is done after each link. DrawCall binds the
        // counter buffer at the same point.
        if (block != GL_INVALID_INDEX) gl.ShaderStorageBlockBinding(program, block, kCounterBinding);
    }
    std::string name = cost::FirstComment(fragment);
    if (name.empty()) {
        // "program " and eight hex digits with the closing null take 17 of the 24 bytes.
        char hex[24];
        std::snprintf(hex, sizeof hex, "program %08x", static_cast<unsigned>(hash & 0xffffffffu));
        name = hex;
    }
    name += defines;
    // One name, one text: another text that comes to the same name is numbered.
    std::string unique = name;
    // If "blur" already belongs to another text, "blur #2" is tried, then "blur #3". Linking the
    // same text again finds its own hash under the name and keeps it, so names stay steady across
    // relinks and across programs with equal texts.
    for (int k = 2;; ++k) {
        const auto owner = nameOwners.find(unique);
        if (owner == nameOwners.end()) {
            nameOwners[unique] = hash;
            break;
        }
        if (owner->second == hash) break;
        unique = name + " #" + std::to_string(k);
    }
    p.hash = hash;
    // The label wins when there is one, but the derived name has been reserved by now all the
    // same.
    p.info.name = p.label.empty() ? unique : p.label;
    // A program linked again keeps its first place in the list and is not listed twice.
    if (std::find(linkOrder.begin(), linkOrder.end(), program) == linkOrder.end()) linkOrder.push_back(program);
}

// May come before the link: the entry is made here and Linked then finds the label. A negative
// length means a null-terminated string, and an empty label leaves the current name alone.
void Counter::Label(GLenum identifier, GLuint name, GLsizei length, const GLchar* label) {
    if (identifier != GL_PROGRAM || !label) return;
    Program& p = programs[name];
    p.label = length < 0 ? std::string(label) : std::string(label, static_cast<size_t>(length));
    if (!p.label.empty()) p.info.name = p.label;
}

// Falls back to the id for a program without a name, and to "no program" for id 0.
std::string Counter::ProgramName(GLuint program) {
    const auto it = programs.find(program);
    if (it != programs.end() && !it->second.info.name.empty()) return it->second.info.name;
    return program ? "program " + std::to_string(program) : "no program";
}

// Gives the glGetIntegerv name that tells what is bound to a target. The six cube faces share the
// binding of the cube map; 0 stands for a target not listed.
GLenum Counter::BindingOf(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_2D: return GL_TEXTURE_BINDING_2D;
    case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_1D_ARRAY: return GL_TEXTURE_BINDING_1D_ARRAY;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_2D_MULTISAMPLE: return GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X: case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y: case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z: case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_ARRAY_BUFFER: return GL_ARRAY_BUFFER_BINDING;
    case GL_ELEMENT_ARRAY_BUFFER: return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER: return GL_UNIFORM_BUFFER_BINDING;
    case GL_PIXEL_PACK_BUFFER: return GL_PIXEL_PACK_BUFFER_BINDING;
    case GL_PIXEL_UNPACK_BUFFER: return GL_PIXEL_UNPACK_BUFFER_BINDING;
    case GL_TEXTURE_BUFFER: return GL_TEXTURE_BINDING_BUFFER;
    case GL_COPY_READ_BUFFER: return GL_COPY_READ_BUFFER_BINDING;
    case GL_COPY_WRITE_BUFFER: return GL_COPY_WRITE_BUFFER_BINDING;
    case GL_TRANSFORM_FEEDBACK_BUFFER: return GL_TRANSFORM_FEEDBACK_BUFFER_BINDING;
    case GL_SHADER_STORAGE_BUFFER: return GL_SHADER_STORAGE_BUFFER_BINDING;
    default: return 0;
    }
}

// Asks the driver for the current binding, so no separate record of bind calls has to be kept in
// step. An unlisted target gives 0, which callers take as nothing bound.
GLuint Counter::Bound(GLenum target) {
    gl.Load();
    const GLenum binding = BindingOf(target);
    if (!binding) return 0;
    GLint id = 0;
    gl.GetIntegerv(binding, &id);
    return static_cast<GLuint>(id);
}

// Records the size of one image of the bound texture. Images are keyed by level and face, so
// specifying one again replaces its bytes instead of adding to them.
void Counter::TextureImage(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLsizei depth) {
    const GLuint id = Bound(target);
    if (!id || w <= 0 || h <= 0 || depth <= 0) return;
    TextureInfo& t = textures[id];
    // Whoever specifies the first image owns the texture; a later image from the other side does
    // not change that.
    if (t.images.empty()) t.owned = inPlugin;
    const GLenum face = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z ? target : 0;
    t.bytesPerTexel = BytesPerTexel(static_cast<GLenum>(format));
    if (level == 0) t.format = static_cast<GLenum>(format);
    // Widened to 64 bits before multiplying: 16384 x 16384 texels of 16 bytes are 2^32 bytes,
    // which 32 bits cannot hold.
    t.images[{level, face}] = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) *
                              static_cast<uint64_t>(depth) * static_cast<uint64_t>(t.bytesPerTexel);
    if (level == 0) t.width = w, t.height = h;
}

// Breaks storage allocated in one call into single images, so TextureImage does the accounting for
// both ways of allocating.
void Counter::TextureStorage(GLenum target, GLsizei levels, GLenum format, GLsizei w, GLsizei h, GLsizei depth) {
    const int faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (GLint l = 0; l < levels; ++l) {
        // Sizes halve per level, rounded down and held at 1: 1920x1080 at level 4 is 120x67.
        const GLsizei lw = std::max(1, w >> l), lh = std::max(1, h >> l);
        // The depth of a 3D texture shrinks with the levels, while an array keeps its number of
        // layers in each.
        const GLsizei ld = target == GL_TEXTURE_3D ? std::max(1, depth >> l) : depth;
        for (int f = 0; f < faces; ++f)
            TextureImage(faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : target, l,
                         static_cast<GLint>(format), lw, lh, ld);
    }
}

void Counter::Store(std::map<GLuint, StoreInfo>* into, GLuint id, uint64_t bytes, int w, int h, int bpp,
           GLenum format) {
    if (!id) return;
    StoreInfo& s = (*into)[id];
    s.format = format;
    // Has to read the old size before it is overwritten below: 0 means not yet stored, and that
    // first call decides the owner.
    if (s.bytes == 0) s.owned = inPlugin;
    s.bytes = bytes;
    s.width = w;
    s.height = h;
    s.bytesPerTexel = bpp;
}

// Looks up what is attached to the draw framebuffer at one point. With nothing attached, or an
// object without a record, the outputs stay as the caller set them.
void Counter::Attachment(GLenum attachment, int* w, int* h, int* bpp, GLenum* format) {
    GLint type = GL_NONE, name = 0;
    gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return;
    gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    if (type == GL_TEXTURE) {
        GLint level = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        const auto it = textures.find(static_cast<GLuint>(name));
        if (it == textures.end()) return;
        *w = std::max(1, it->second.width >> level);
        *h = std::max(1, it->second.height >> level);
        *bpp = it->second.bytesPerTexel;
        *format = it->second.format;
    } else {
        const auto it = renderbuffers.find(static_cast<GLuint>(name));
        if (it == renderbuffers.end()) return;
        *w = it->second.width;
        *h = it->second.height;
        *bpp = it->second.bytesPerTexel;
        *format = it->second.format;
    }
}

// Works out the size, bytes per pixel and output formats of what the next draw writes to.
Counter::Target Counter::CurrentTarget() {
    Target t;
    GLint fbo = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    GLint viewport[4] = {};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    // The default framebuffer has no attachment records to look up, so the viewport serves as its
    // size and 4-byte RGBA8 as its format.
    if (fbo == 0) {
        t.width = viewport[2];
        t.height = viewport[3];
        t.bytesPerPixel = 4;
        t.formats = {GL_RGBA8};
        return t;
    }
    GLint maxBuffers = 8;
    gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxBuffers);
    for (GLint i = 0; i < std::min(maxBuffers, 8); ++i) {
        GLint buffer = GL_NONE;
        gl.GetIntegerv(GL_DRAW_BUFFER0 + static_cast<GLenum>(i), &buffer);
        // An unused output still takes a slot, so a format's position equals its output number;
        // unused slots at the end are dropped after the loop. Outputs 0 and 2 in use give format,
        // GL_NONE, format.
        t.formats.push_back(GL_NONE);
        if (buffer == GL_NONE) continue;
        int w = 0, h = 0, bpp = 0;
        GLenum format = GL_NONE;
        Attachment(static_cast<GLenum>(buffer), &w, &h, &bpp, &format);
        t.formats.back() = format;
        if (t.width == 0) t.width = w, t.height = h;
        // Added up over the outputs: two RGBA16F attachments make 16 bytes per pixel.
        t.bytesPerPixel += bpp;
    }
    while (!t.formats.empty() && t.formats.back() == GL_NONE) t.formats.pop_back();
    if (t.width == 0) t.width = viewport[2], t.height = viewport[3];
    return t;
}

// Runs once, at the plugin's first draw, as it needs a current GL context. Later calls return at
// once.
void Counter::MakeCounters() {
    if (countersMade) return;
    countersMade = true;
    gl.Load();
    GLint n = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const auto* e = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && std::strcmp(e, "GL_ARB_pipeline_statistics_query") == 0) statistics = true;
    }
    // The plugin's own binding is remembered and put back, so that making the buffer leaves no
    // trace in its GL state.
    GLint previous = 0;
    gl.GetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &previous);
    gl.GenBuffers(1, &counterBuffer);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, counterBuffer);
    const uint32_t zero[cost::kCounterWords] = {};
    gl.BufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_READ);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(previous));
    gl.GenQueries(1, &invocationQuery);
    gl.GenQueries(1, &samplesQuery);
}

// Wraps one draw in queries and the counter buffer and turns the results into a DrawCount. Draws
// of the host pass straight through.
void Counter::DrawCall(GLenum mode, const std::function<void()>& draw) {
    if (!inPlugin) return draw();
    MakeCounters();
    GLint previous = 0;
    gl.GetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &previous);
    // Done even when nothing is measured, because the counting shaders write to this block in each
    // draw. The call also changes the general binding, which is why that was saved above and is
    // restored on both ways out.
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kCounterBinding, counterBuffer);
    if (!measuring) {
        gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(previous));
        return draw();
    }
    GLint program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    const Target target = CurrentTarget();
    uint32_t start[cost::kCounterWords] = {};  // sums and most at 0, fewest at the top
    // Words 0 and 1 hold texels and fragments; loop k then has its sum, fewest and most from word
    // 2 + 3k, so loop 1 uses words 5 to 7. The fewest starts at the top so that the first smaller
    // count replaces it.
    for (int k = 0; k < cost::kMaxCountedLoops; ++k) start[2 + 3 * k + 1] = 0xffffffffu;
    gl.BufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof start, start);
    if (statistics) gl.BeginQuery(kFragmentInvocations, invocationQuery);
    gl.BeginQuery(GL_SAMPLES_PASSED, samplesQuery);
    draw();
    gl.EndQuery(GL_SAMPLES_PASSED);
    if (statistics) gl.EndQuery(kFragmentInvocations);
    GLuint64 invocations = 0, samples = 0;
    // Waits until the GPU has finished the draw, so measured frames run slower than others.
    gl.GetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &samples);
    if (statistics) gl.GetQueryObjectui64v(invocationQuery, GL_QUERY_RESULT, &invocations);
    uint32_t counted[cost::kCounterWords] = {};  // texels, fragments, then the loops
    gl.GetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof counted, counted);
    // Restored only now, since the read above goes through the general binding.
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(previous));
    cost::DrawCount d;
    d.program = ProgramName(static_cast<GLuint>(program));
    const auto p = programs.find(static_cast<GLuint>(program));
    d.texelsCounted = p != programs.end() && p->second.info.instrumented;
    d.programId = static_cast<unsigned>(program);
    d.formats = target.formats;
    if (d.texelsCounted)
        for (size_t k = 0; k < p->second.info.loops.size(); ++k) {
            // If the draw shaded no fragment, the smallest count is still the top value set above;
            // the cost command leaves such draws out of its range.
            d.loopTrips.push_back(static_cast<double>(counted[2 + 3 * k]));
            d.loopMin.push_back(static_cast<double>(counted[2 + 3 * k + 1]));
            d.loopMax.push_back(static_cast<double>(counted[2 + 3 * k + 2]));
        }
    d.width = target.width;
    d.height = target.height;
    d.draws = 1;
    d.pointsOrLines = mode == GL_POINTS || mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
    // Without the statistics query the samples that passed stand in, which Limitation reports.
    d.invocations = static_cast<double>(statistics ? invocations : samples);
    // The counter is used when the shader has one; otherwise the driver's number serves for both
    // figures.
    d.fragments = d.texelsCounted ? static_cast<double>(counted[1]) : d.invocations;
    d.texels = static_cast<double>(counted[0]);
    // Uses samples that passed, so fragments rejected by a test write nothing. At 1920x1080 into
    // RGBA16F that is 2073600 x 8 = 16588800 bytes.
    d.bytesWritten = static_cast<double>(samples) * target.bytesPerPixel;
    draws.push_back(d);
}

// Records work done without a shader, with `kind` in place of the program's name. Fragments and
// invocations are left unset, so such work shows up in the texels and bytes only.
void Counter::Transfer(const char* kind, double pixels, double texelsRead) {
    if (!inPlugin || !measuring) return;
    gl.Load();
    const Target target = CurrentTarget();
    cost::DrawCount d;
    d.program = kind;
    d.width = target.width;
    d.height = target.height;
    d.draws = 1;
    d.texels = texelsRead;
    d.bytesWritten = pixels * target.bytesPerPixel;
    draws.push_back(d);
}

// Counts the pixels a clear touches, which is the whole target unless the scissor test is on.
double Counter::ClearedPixels() {
    gl.Load();
    const Target t = CurrentTarget();
    if (!gl.IsEnabled(GL_SCISSOR_TEST)) return static_cast<double>(t.width) * t.height;
    GLint box[4] = {};
    gl.GetIntegerv(GL_SCISSOR_BOX, box);
    // The part of the box inside the target. On a target 100 wide, a box from -10 with width 50
    // gives 40 - 0 = 40; one that starts at 120 gives a negative number, held at 0.
    const int w = std::max(0, std::min(box[0] + box[2], t.width) - std::max(box[0], 0));
    const int h = std::max(0, std::min(box[1] + box[3], t.height) - std::max(box[1], 0));
    return static_cast<double>(w) * h;
}

// Hands out the one counter of the process, made on the first call, so the wrappers and the cost
// command work on the same records.
Counter& State() {
    static Counter* counter = new Counter();  // lives to the end of the process, after every plugin
    return *counter;
}

}  // namespace kyrcost
