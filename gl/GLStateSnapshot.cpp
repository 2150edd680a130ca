/*
 * Reads the current GL context into a flat list of named values, compares two such lists as text,
 * and can set the same state to GL's defaults. Capture fills the list through a Recorder, which
 * stores numbers as doubles and marks how each entry is to be read. Differences pairs entries by
 * name and uses that mark to print enum names instead of numbers. Capture and ResetToDefaults walk
 * the same tables of bindings, capabilities and pixel-store parameters, so a row added there
 * reaches both. All of it needs a current context except the comparison and the naming.
 */
#include "GLStateSnapshot.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace gl {

namespace {

// The enums the validator reads back from GL, by value: one table gives
// both, so that a difference reads "GL_SRC_ALPHA -> GL_ONE".
struct EnumName {
    GLenum value;
    const char* name;
};
// The # operator takes its argument unexpanded, so the text stays "GL_BLEND_SRC" style even though
// GLEW defines these names as macros; the first e still expands to the number.
#define KYR_ENUM(e) {e, #e}
// Searched from the top, so if two names shared a value the earlier one would be printed. Zero is
// left out because its name depends on the state it was read from; EnumValueText settles that
// before it looks here.
constexpr EnumName kEnumNames[] = {
    {1, "GL_ONE"},  // only blend factors hold 1
    KYR_ENUM(GL_SRC_COLOR), KYR_ENUM(GL_ONE_MINUS_SRC_COLOR), KYR_ENUM(GL_SRC_ALPHA), KYR_ENUM(GL_ONE_MINUS_SRC_ALPHA),
    KYR_ENUM(GL_DST_ALPHA), KYR_ENUM(GL_ONE_MINUS_DST_ALPHA), KYR_ENUM(GL_DST_COLOR), KYR_ENUM(GL_ONE_MINUS_DST_COLOR),
    KYR_ENUM(GL_SRC_ALPHA_SATURATE), KYR_ENUM(GL_CONSTANT_COLOR), KYR_ENUM(GL_ONE_MINUS_CONSTANT_COLOR),
    KYR_ENUM(GL_CONSTANT_ALPHA), KYR_ENUM(GL_ONE_MINUS_CONSTANT_ALPHA),
    KYR_ENUM(GL_FUNC_ADD), KYR_ENUM(GL_FUNC_SUBTRACT), KYR_ENUM(GL_FUNC_REVERSE_SUBTRACT), KYR_ENUM(GL_MIN), KYR_ENUM(GL_MAX),
    KYR_ENUM(GL_NEVER), KYR_ENUM(GL_LESS), KYR_ENUM(GL_EQUAL), KYR_ENUM(GL_LEQUAL), KYR_ENUM(GL_GREATER),
    KYR_ENUM(GL_NOTEQUAL), KYR_ENUM(GL_GEQUAL), KYR_ENUM(GL_ALWAYS),
    KYR_ENUM(GL_KEEP), KYR_ENUM(GL_REPLACE), KYR_ENUM(GL_INCR), KYR_ENUM(GL_DECR), KYR_ENUM(GL_INVERT),
    KYR_ENUM(GL_INCR_WRAP), KYR_ENUM(GL_DECR_WRAP),
    KYR_ENUM(GL_FRONT), KYR_ENUM(GL_BACK), KYR_ENUM(GL_FRONT_AND_BACK), KYR_ENUM(GL_CW), KYR_ENUM(GL_CCW),
    KYR_ENUM(GL_POINT), KYR_ENUM(GL_LINE), KYR_ENUM(GL_FILL),
    KYR_ENUM(GL_CLEAR), KYR_ENUM(GL_AND), KYR_ENUM(GL_AND_REVERSE), KYR_ENUM(GL_COPY), KYR_ENUM(GL_AND_INVERTED),
    KYR_ENUM(GL_NOOP), KYR_ENUM(GL_XOR), KYR_ENUM(GL_OR), KYR_ENUM(GL_NOR), KYR_ENUM(GL_EQUIV),
    KYR_ENUM(GL_OR_REVERSE), KYR_ENUM(GL_COPY_INVERTED), KYR_ENUM(GL_OR_INVERTED), KYR_ENUM(GL_NAND), KYR_ENUM(GL_SET),
    KYR_ENUM(GL_FIRST_VERTEX_CONVENTION), KYR_ENUM(GL_LAST_VERTEX_CONVENTION),
    KYR_ENUM(GL_FRONT_LEFT), KYR_ENUM(GL_FRONT_RIGHT), KYR_ENUM(GL_BACK_LEFT), KYR_ENUM(GL_BACK_RIGHT),
    KYR_ENUM(GL_LEFT), KYR_ENUM(GL_RIGHT),
    KYR_ENUM(GL_INVALID_ENUM), KYR_ENUM(GL_INVALID_VALUE), KYR_ENUM(GL_INVALID_OPERATION),
    KYR_ENUM(GL_INVALID_FRAMEBUFFER_OPERATION), KYR_ENUM(GL_OUT_OF_MEMORY), KYR_ENUM(GL_STACK_OVERFLOW),
    KYR_ENUM(GL_STACK_UNDERFLOW),
};
#undef KYR_ENUM

// How an entry's values read: as numbers, or as enums whose 0 is GL_NONE
// or GL_ZERO, or as texture units.
enum class Reading { Number, Enum, EnumOrZero, TextureUnit };

// Turns one stored double into text according to its entry's mark. With TextureUnit, GL_TEXTURE0 +
// 3 reads "GL_TEXTURE3"; with an enum reading, GL_COLOR_ATTACHMENT0 + 1 reads
// "GL_COLOR_ATTACHMENT1". Both are computed ranges, which spares the name table a row for each
// index.
std::string EnumValueText(double value, Reading reading) {
    if (reading == Reading::Number) {
        char n[32];
        std::snprintf(n, sizeof n, "%g", value);
        return n;
    }
    const GLenum v = static_cast<GLenum>(value);
    // Blend factors and stencil operations call 0 GL_ZERO; draw buffers, for one, call it GL_NONE.
    if (v == 0) return reading == Reading::EnumOrZero ? "GL_ZERO" : "GL_NONE";
    if (reading == Reading::TextureUnit && v >= GL_TEXTURE0 && v < GL_TEXTURE0 + 80)
        return "GL_TEXTURE" + std::to_string(v - GL_TEXTURE0);
    if (v >= GL_COLOR_ATTACHMENT0 && v < GL_COLOR_ATTACHMENT0 + 16)
        return "GL_COLOR_ATTACHMENT" + std::to_string(v - GL_COLOR_ATTACHMENT0);
    return EnumText(v);
}

// Appends one entry per call to a vector it does not own, so that vector must outlive the
// recorder.
class Recorder {
public:
    explicit Recorder(std::vector<GLStateSnapshot::Entry>* entries) : out(entries) {}

    // An enum-valued state (its 0 read as GL_NONE, or GL_ZERO).
    void Enum(const std::string& name, GLenum pname, Reading reading = Reading::Enum) {
        Int(name, pname);
        // Int has just appended exactly one entry, so back() is the one to mark. Capture does the
        // same by hand after an Add or Int whose values are enums.
        out->back().reading = static_cast<int>(reading);
    }

    void Int(const std::string& name, GLenum pname, int count = 1) {
        // GL writes as many values as the parameter has, whatever count says, so nothing wider
        // than 16 may be queried here. Count only picks how many are kept. The zero fill gives a
        // defined value when GL rejects the query and writes nothing.
        GLint v[16] = {};
        glGetIntegerv(pname, v);
        Add(name, v, count);
    }
    void Float(const std::string& name, GLenum pname, int count = 1) {
        GLfloat v[16] = {};
        glGetFloatv(pname, v);
        Add(name, v, count);
    }
    void Enabled(const std::string& name, GLenum cap) {
        const GLint v = glIsEnabled(cap) == GL_TRUE ? 1 : 0;
        Add(name, &v, 1);
    }
    void EnabledAt(const std::string& name, GLenum cap, GLuint index) {
        const GLint v = glIsEnabledi(cap, index) == GL_TRUE ? 1 : 0;
        Add(name, &v, 1);
    }
    template <typename T>
    void Add(const std::string& name, const T* v, int count) {
        // The mark stays at its default 0, which must remain Reading::Number, the first
        // enumerator.
        GLStateSnapshot::Entry e{name, {}};
        // A double holds every 32-bit integer and every float exactly, so one value type serves
        // all entries and Differences can compare with plain equality.
        for (int i = 0; i < count; ++i) e.values.push_back(static_cast<double>(v[i]));
        out->push_back(std::move(e));
    }

private:
    std::vector<GLStateSnapshot::Entry>* out;
};

// A single value prints bare, as "1"; several print in brackets, so a viewport reads
// "(0,0,1280,720)".
std::string Values(const GLStateSnapshot::Entry& e) {
    const std::vector<double>& v = e.values;
    std::string text;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) text += ',';
        text += EnumValueText(v[i], static_cast<Reading>(e.reading));
    }
    if (v.size() <= 1) return text;
    std::string list = "(";
    list += text;
    list += ')';
    return list;
}

// A binding point by name: the target and the query of what is bound there.
struct NamedBinding {
    const char* name;
    // Binding 0 to the target is how ResetToDefaults clears the point; Capture uses only the query
    // enum below.
    GLenum target;
    GLenum binding;
};
constexpr NamedBinding kTextureTargets[] = {
    {"2d", GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
    {"2d-array", GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY},
    {"3d", GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
    {"cube", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
    {"rectangle", GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE},
    {"buffer", GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER},
    {"2d-multisample", GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE},
};

// The element array binding belongs to the vertex array and is captured with it.
constexpr NamedBinding kBufferTargets[] = {
    {"buffer.array", GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING},
    {"buffer.uniform", GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING},
    {"buffer.pixel-pack", GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING},
    {"buffer.pixel-unpack", GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING},
    {"buffer.copy-read", GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING},
    {"buffer.copy-write", GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING},
    {"buffer.draw-indirect", GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING},
    {"buffer.texture", GL_TEXTURE_BUFFER, GL_TEXTURE_BUFFER_BINDING},
    {"buffer.transform-feedback", GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING},
};

// Each row is captured as 0 or 1 and reset to off. A new capability that GL starts with enabled
// must also be added to the onByDefault test in ResetToDefaults.
struct Capability {
    const char* name;
    GLenum cap;
};
constexpr Capability kCapabilities[] = {
    {"blend.enabled", GL_BLEND},
    {"depth.test", GL_DEPTH_TEST},
    {"depth.clamp", GL_DEPTH_CLAMP},
    {"scissor.enabled", GL_SCISSOR_TEST},
    {"stencil.test", GL_STENCIL_TEST},
    {"cull.enabled", GL_CULL_FACE},
    {"srgb.enabled", GL_FRAMEBUFFER_SRGB},
    {"raster.discard", GL_RASTERIZER_DISCARD},
    {"raster.dither", GL_DITHER},
    {"raster.multisample", GL_MULTISAMPLE},
    {"raster.sample-alpha-to-coverage", GL_SAMPLE_ALPHA_TO_COVERAGE},
    {"raster.sample-coverage", GL_SAMPLE_COVERAGE},
    {"raster.sample-mask", GL_SAMPLE_MASK},
    {"raster.logic-op", GL_COLOR_LOGIC_OP},
    {"raster.primitive-restart", GL_PRIMITIVE_RESTART},
    {"raster.program-point-size", GL_PROGRAM_POINT_SIZE},
    {"polygon.offset-fill", GL_POLYGON_OFFSET_FILL},
    {"polygon.offset-line", GL_POLYGON_OFFSET_LINE},
    {"raster.cube-map-seamless", GL_TEXTURE_CUBE_MAP_SEAMLESS},
};

}  // namespace

GLint CapturedTextureUnits() {
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // Capture and reset share this limit, so both cover the same units; a context with 80 units
    // has the first 32 handled.
    return std::min(units, kCapturedTextureUnits);
}

std::string EnumText(GLenum value) {
    for (const EnumName& e : kEnumNames)
        if (e.value == value) return e.name;
    // Room enough for any value: "0x", at most eight hex digits and the terminator make 11
    // characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

GLStateSnapshot GLStateSnapshot::Capture() {
    // GL may hold more than one error flag and each call returns and clears one, hence the loop.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLStateSnapshot state;
    Recorder r(&state.entries);

    r.Int("framebuffer.draw", GL_DRAW_FRAMEBUFFER_BINDING);
    r.Int("framebuffer.read", GL_READ_FRAMEBUFFER_BINDING);
    r.Int("framebuffer.renderbuffer", GL_RENDERBUFFER_BINDING);
    GLint drawBuffers = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    // Capped at 8, and at fewer where the context has fewer, since higher GL_DRAW_BUFFER names
    // would then be invalid.
    for (GLint i = 0; i < std::min(drawBuffers, 8); ++i)
        r.Enum("framebuffer.draw-buffer" + std::to_string(i), static_cast<GLenum>(GL_DRAW_BUFFER0 + i));
    r.Enum("framebuffer.read-buffer", GL_READ_BUFFER);

    r.Int("program.current", GL_CURRENT_PROGRAM);
    r.Int("program.pipeline", GL_PROGRAM_PIPELINE_BINDING);
    r.Int("vertex-array.binding", GL_VERTEX_ARRAY_BINDING);
    GLint vertexArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    // In a core profile there is no array object to ask when the binding is 0, so these entries
    // exist only while one is bound. Differences has to allow for lists of unequal length because
    // of this.
    if (vertexArray != 0) {
        r.Int("vertex-array.element-buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
        GLint attributes = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        for (GLint i = 0; i < std::min(attributes, 16); ++i) {
            GLint enabled = 0, buffer = 0;
            glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            const GLint v[2] = {enabled, buffer};
            r.Add("vertex-array.attribute" + std::to_string(i), v, 2);
        }
    }
    for (const NamedBinding& b : kBufferTargets) r.Int(b.name, b.binding);
    // The indexed points are separate from the generic buffer.uniform binding above. Start and
    // size are part of the entry, so the same buffer bound at another range counts as a change.
    for (GLuint i = 0; i < static_cast<GLuint>(kCapturedUniformBlockPoints); ++i) {
        GLint binding = 0;
        GLint64 start = 0, size = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, i, &binding);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_START, i, &start);
        glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, i, &size);
        const GLint v[3] = {binding, static_cast<GLint>(start), static_cast<GLint>(size)};
        r.Add("buffer.uniform-point" + std::to_string(i), v, 3);
    }
    r.Int("transform-feedback.binding", GL_TRANSFORM_FEEDBACK_BINDING);

    // Must be read before the loop below, which moves the active unit to reach each unit's
    // bindings.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    r.Add("texture.active-unit", &active, 1);
    state.entries.back().reading = static_cast<int>(Reading::TextureUnit);
    const GLint units = CapturedTextureUnits();
    for (GLint u = 0; u < units; ++u) {
        // Texture and sampler binding queries answer for the active unit only. Each unit yields
        // seven targets and a sampler, so 32 units give 256 entries.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        const std::string unit = "texture.unit" + std::to_string(u) + ".";
        for (const NamedBinding& t : kTextureTargets) r.Int(unit + t.name, t.binding);
        r.Int(unit + "sampler", GL_SAMPLER_BINDING);
    }
    // Puts back the host's active unit, the one piece of state the capture itself changes besides
    // the error flags.
    glActiveTexture(static_cast<GLenum>(active));

    r.Int("viewport.box", GL_VIEWPORT, 4);
    r.Float("viewport.depth-range", GL_DEPTH_RANGE, 2);
    r.Int("scissor.box", GL_SCISSOR_BOX, 4);
    for (const Capability& c : kCapabilities) r.Enabled(c.name, c.cap);
    for (GLuint i = 0; i < 8; ++i) r.Enabled("clip.distance" + std::to_string(i), GL_CLIP_DISTANCE0 + i);

    r.Enum("blend.src-rgb", GL_BLEND_SRC_RGB, Reading::EnumOrZero);
    r.Enum("blend.src-alpha", GL_BLEND_SRC_ALPHA, Reading::EnumOrZero);
    r.Enum("blend.dst-rgb", GL_BLEND_DST_RGB, Reading::EnumOrZero);
    r.Enum("blend.dst-alpha", GL_BLEND_DST_ALPHA, Reading::EnumOrZero);
    r.Enum("blend.equation-rgb", GL_BLEND_EQUATION_RGB);
    r.Enum("blend.equation-alpha", GL_BLEND_EQUATION_ALPHA);
    r.Float("blend.color", GL_BLEND_COLOR, 4);
    // Starts at 1 because the plain GL_BLEND query recorded as blend.enabled already answers for
    // draw buffer 0.
    for (GLuint i = 1; i < 8; ++i) r.EnabledAt("blend.enabled-buffer" + std::to_string(i), GL_BLEND, i);

    r.Enum("depth.func", GL_DEPTH_FUNC);
    r.Int("depth.write-mask", GL_DEPTH_WRITEMASK);
    r.Float("depth.clear-value", GL_DEPTH_CLEAR_VALUE);

    r.Enum("stencil.func", GL_STENCIL_FUNC);
    r.Int("stencil.ref", GL_STENCIL_REF);
    r.Int("stencil.value-mask", GL_STENCIL_VALUE_MASK);
    r.Int("stencil.write-mask", GL_STENCIL_WRITEMASK);
    r.Enum("stencil.fail", GL_STENCIL_FAIL, Reading::EnumOrZero);
    r.Enum("stencil.pass-depth-fail", GL_STENCIL_PASS_DEPTH_FAIL, Reading::EnumOrZero);
    r.Enum("stencil.pass-depth-pass", GL_STENCIL_PASS_DEPTH_PASS, Reading::EnumOrZero);
    r.Enum("stencil.back-func", GL_STENCIL_BACK_FUNC);
    r.Int("stencil.back-ref", GL_STENCIL_BACK_REF);
    r.Int("stencil.back-value-mask", GL_STENCIL_BACK_VALUE_MASK);
    r.Int("stencil.back-write-mask", GL_STENCIL_BACK_WRITEMASK);
    r.Enum("stencil.back-fail", GL_STENCIL_BACK_FAIL, Reading::EnumOrZero);
    r.Enum("stencil.back-pass-depth-fail", GL_STENCIL_BACK_PASS_DEPTH_FAIL, Reading::EnumOrZero);
    r.Enum("stencil.back-pass-depth-pass", GL_STENCIL_BACK_PASS_DEPTH_PASS, Reading::EnumOrZero);
    r.Int("stencil.clear-value", GL_STENCIL_CLEAR_VALUE);

    r.Enum("cull.face", GL_CULL_FACE_MODE);
    r.Enum("cull.front-face", GL_FRONT_FACE);
    r.Int("polygon.mode", GL_POLYGON_MODE, 2);
    // Int leaves the entry marked as numbers; this makes the modes read as GL_FILL or GL_LINE.
    state.entries.back().reading = static_cast<int>(Reading::Enum);
    r.Float("polygon.offset-factor", GL_POLYGON_OFFSET_FACTOR);
    r.Float("polygon.offset-units", GL_POLYGON_OFFSET_UNITS);
    r.Float("raster.line-width", GL_LINE_WIDTH);
    r.Float("raster.point-size", GL_POINT_SIZE);
    r.Enum("raster.logic-op-mode", GL_LOGIC_OP_MODE);
    r.Enum("raster.provoking-vertex", GL_PROVOKING_VERTEX);

    r.Int("color.write-mask", GL_COLOR_WRITEMASK, 4);
    r.Float("color.clear-value", GL_COLOR_CLEAR_VALUE, 4);
    for (const PixelStoreState& p : kPixelStoreStates) r.Int(p.name, p.pname);

    // Takes any error raised by a query this context does not accept, so the capture leaves none
    // of its own for the host or a later check.
    while (glGetError() != GL_NO_ERROR) {
    }
    return state;
}

// Walks this snapshot first, reporting changed and vanished entries, then the other one for
// entries that are new. Equal snapshots give an empty string.
std::string GLStateSnapshot::Differences(const GLStateSnapshot& after, const std::vector<std::string>& prefixes) const {
    // A plain prefix test: "blend." keeps "blend.enabled" and drops "depth.func", and a name
    // shorter than the prefix never matches.
    auto wanted = [&](const std::string& name) {
        return prefixes.empty() || std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
                   return name.compare(0, p.size(), p) == 0;
               });
    };
    // Entries pair by name: one present on a side only (a vertex array with
    // more or fewer attributes) does not shift the others.
    // A vertex array's own entries (its attributes and element buffer)
    // come and go with its binding: they are counted, not listed.
    const std::string arrayPart = "vertex-array.";
    // The binding itself is excluded, so a change of vertex array still shows as an ordinary
    // entry. When both sides have an array bound, its attributes pair up and their differences are
    // listed like any others.
    auto ofArray = [&](const std::string& name) {
        return name.compare(0, arrayPart.size(), arrayPart) == 0 && name != "vertex-array.binding";
    };
    // Points into after.entries rather than copying, which holds because that vector is not
    // changed during the call.
    std::map<std::string, const Entry*> later;
    for (const Entry& e : after.entries) later.emplace(e.name, &e);
    std::string text;
    auto add = [&](const std::string& item) { text += (text.empty() ? "" : "; ") + item; };
    int arrayGone = 0, arrayNew = 0;
    for (const Entry& a : entries) {
        if (!wanted(a.name)) continue;
        const auto found = later.find(a.name);
        if (found == later.end()) {
            if (ofArray(a.name)) ++arrayGone;
            else add(a.name + " " + Values(a) + " -> gone");
            continue;
        }
        const Entry& b = *found->second;
        // Erasing the matched name leaves in the map only what this snapshot lacks. The reference
        // b stays valid, since it refers to the entry in the vector and not to the map node.
        later.erase(found);
        if (a.values == b.values) continue;
        add(a.name + " " + Values(a) + " -> " + Values(b));
    }
    // Goes through the vector and not the map so that new entries come out in capture order
    // instead of alphabetically.
    for (const Entry& b : after.entries)
        if (later.count(b.name) && wanted(b.name)) {
            if (ofArray(b.name)) ++arrayNew;
            else add(b.name + " new -> " + Values(b));
        }
    if (arrayGone > 0) add("vertex array unbound (" + std::to_string(arrayGone) + " attributes)");
    if (arrayNew > 0) add("vertex array bound (" + std::to_string(arrayNew) + " attributes)");
    return text;
}

// Works on whatever context is current and does not restore what it replaces; a caller who needs
// the old state has to save it first.
void ResetToDefaults(GLuint fbo, GLsizei width, GLsizei height) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Draw and read buffers belong to the framebuffer object, so they are set after it is bound.
    // The default framebuffer has no colour attachments and these calls would be errors there, so
    // its own selection is left alone.
    if (fbo != 0) {
        const GLenum first = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &first);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    glUseProgram(0);
    glBindProgramPipeline(0);
    // Unbound before the buffers so that nothing below can alter a host's vertex array.
    glBindVertexArray(0);
    for (const NamedBinding& b : kBufferTargets) glBindBuffer(b.target, 0);
    // Binding an indexed point also sets the generic uniform binding; with 0 the two agree.
    for (GLuint i = 0; i < static_cast<GLuint>(kCapturedUniformBlockPoints); ++i) glBindBufferBase(GL_UNIFORM_BUFFER, i, 0);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    const GLint units = CapturedTextureUnits();
    for (GLint u = 0; u < units; ++u) {
        // Texture binds act on the active unit, while glBindSampler takes the unit's index itself.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        for (const NamedBinding& t : kTextureTargets) glBindTexture(t.target, 0);
        glBindSampler(static_cast<GLuint>(u), 0);
    }
    // The loop ends on the last unit, so the default has to be chosen again here.
    glActiveTexture(GL_TEXTURE0);

    glViewport(0, 0, width, height);
    glDepthRange(0.0, 1.0);
    glScissor(0, 0, width, height);
    for (const Capability& c : kCapabilities) {
        // GL starts with these two enabled and the other capabilities in the table disabled.
        const bool onByDefault = c.cap == GL_DITHER || c.cap == GL_MULTISAMPLE;
        if (onByDefault) glEnable(c.cap);
        else glDisable(c.cap);
    }
    for (GLuint i = 0; i < 8; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    // Covers each draw buffer by index, in step with the separate blend.enabled-buffer entries.
    for (GLuint i = 0; i < 8; ++i) glDisablei(GL_BLEND, i);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    // The non-separate stencil calls set front and back faces together, which covers the
    // stencil.back entries as well.
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilMask(~0u);
    glClearStencil(0);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glLogicOp(GL_COPY);
    glProvokingVertex(GL_LAST_VERTEX_CONVENTION);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (const PixelStoreState& p : kPixelStoreStates) glPixelStorei(p.pname, p.defaultValue);
    // Clears errors from calls the context refused, so they are not blamed on the code that runs
    // next.
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace gl
