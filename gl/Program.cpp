/*
 * Turns shader texts and their define lines into a compiled program and remembers how that went.
 * Build finishes within the call, while BuildInBackground is called again until its result is no
 * longer Pending; both share one state, so Build can finish what the other began. Ready and Failed
 * stay until Release.
 */
#include "Program.h"

namespace gl {

// The defines go after the first line because GLSL wants #version ahead of them: after a first
// line "#version 410" they land at index 13. They must end in a newline of their own.
std::string WithDefines(const char* text, const std::string& defines) {
    std::string s = text ? text : "";
    if (defines.empty()) return s;
    const size_t line = s.find('\n');
    s.insert(line == std::string::npos ? s.size() : line + 1, defines);
    return s;
}

namespace {

struct Texts {
    std::string vertex, geometry, fragment;
};

Texts TextsOf(const ProgramDesc& desc) {
    // A null geometry text stays empty even when it has defines, since Build reads an empty string
    // as no geometry stage.
    return {WithDefines(desc.vertex.text, desc.vertex.defines),
            desc.geometry.text ? WithDefines(desc.geometry.text, desc.geometry.defines) : std::string(),
            WithDefines(desc.fragment.text, desc.fragment.defines)};
}

}  // namespace

bool Program::Build(const ProgramDesc& desc) {
    if (state == State::Ready || state == State::Failed) return state == State::Ready;
    if (state == State::Pending) {
        state = program.FinishBackgroundCompile() ? State::Ready : State::Failed;
        return state == State::Ready;
    }
    const Texts t = TextsOf(desc);
    program.label = desc.label;
    const bool ok =
        program.Compile(t.vertex.c_str(), t.geometry.empty() ? nullptr : t.geometry.c_str(), t.fragment.c_str());
    state = ok ? State::Ready : State::Failed;
    return ok;
}

Program::State Program::BuildInBackground(const ProgramDesc& desc) {
    if (state == State::Ready || state == State::Failed) return state;
    // Without background support the whole compile happens inside this call.
    if (!ShaderProgram::SupportsBackgroundCompile()) return Build(desc) ? State::Ready : State::Failed;
    ShaderProgram::Background result;
    if (state == State::Pending) {
        result = program.PollBackgroundCompile();
    } else {
        const Texts t = TextsOf(desc);
        program.label = desc.label;
        result = program.BeginBackgroundCompile(t.vertex, t.geometry, t.fragment);
    }
    state = result == ShaderProgram::Background::Ready     ? State::Ready
            : result == ShaderProgram::Background::Pending ? State::Pending
                                                           : State::Failed;
    return state;
}

// True means that this call started the build, even if it failed at once.
bool Program::BuildAhead(const ProgramDesc& desc) {
    if (state != State::Unbuilt) return false;
    BuildInBackground(desc);
    return true;
}

void Program::Release() {
    program.Release();
    state = State::Unbuilt;
}

}  // namespace gl
