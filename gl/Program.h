// The one way a pass gets a program: a description of its stages, each a
// text and the defines that go after its #version line, built into a
// ShaderProgram (shared through the program cache) with one state. A
// program that failed stays failed until Release: the pass that needs it
// skips, and nothing tries the compile again each frame.
#pragma once

#include <string>
#include <utility>

#include "ShaderProgram.h"

namespace gl {

// `text` with `defines` after its first line (the #version line).
std::string WithDefines(const char* text, const std::string& defines);

struct Stage {
    Stage(const char* stageText = nullptr, std::string stageDefines = {})
        : text(stageText), defines(std::move(stageDefines)) {}
    const char* text;     // null: no such stage (geometry only)
    std::string defines;  // "#define NAME\n" lines
};

struct ProgramDesc {
    ProgramDesc() = default;
    ProgramDesc(Stage v, Stage g, Stage f, std::string name = {})
        : vertex(std::move(v)), geometry(std::move(g)), fragment(std::move(f)), label(std::move(name)) {}
    Stage vertex;
    Stage geometry;
    Stage fragment;
    std::string label;  // the program's name for GPU tools; empty: none
};

class Program {
public:
    enum class State {
        Unbuilt,  // not asked for, or released
        Pending,  // compiling in the driver's background threads
        Ready,
        Failed,
    };

    // Builds the program now unless it is ready or failed (a build in the
    // background is waited for); true when ready.
    bool Build(const ProgramDesc& desc);
    // Ahead of need: starts the build in the background where the driver
    // offers it, else builds now. True when it started or made a build,
    // false when the program was asked for already.
    bool BuildAhead(const ProgramDesc& desc);
    // Starts or polls a build in the background where the driver offers it
    // (ShaderProgram::SupportsBackgroundCompile), else builds now.
    State BuildInBackground(const ProgramDesc& desc);
    // For a frame about to draw with it: true when the program is ready.
    // Never waits for a build in the background (it is polled; the pass
    // skips or draws with another program meanwhile); an unbuilt program
    // is started as BuildInBackground does.
    bool Need(const ProgramDesc& desc) { return BuildInBackground(desc) == State::Ready; }
    State GetState() const { return state; }
    bool IsReady() const { return state == State::Ready; }
    ShaderProgram& Get() { return program; }
    // Gives the program back; the state returns to Unbuilt.
    void Release();

private:
    ShaderProgram program;
    State state = State::Unbuilt;
};

}  // namespace gl
