// The operating-system layer. Everything that differs between the Windows
// DLL and the Linux build sits behind these functions; no other file of the
// plugin makes an OS call. PlatformLinux.cpp implements them for Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Handle of the GL rendering context current on this thread, or null.
// Programs and pooled targets are shared only between users of one context.
// Windows: wglGetCurrentContext. Linux: the current EGL context, else GLX.
using GLContextHandle = const void*;
GLContextHandle CurrentGLContext();

// Loads the GL entry points (GLEW) in the current context. True when the
// entry points are usable. On Linux GLEW is built for GLX: in a surfaceless
// EGL context glewInit reports "no GLX display" after it has loaded the GL
// entry points, and exactly that outcome counts as success.
bool InitialiseGlew();

// Environment variables. Absent and empty are different: FX_DEMO_CLOCK
// switches on by existing.
bool EnvironmentHas(const char* name);
std::string EnvironmentValue(const char* name);

// Nanoseconds of the system real-time clock (may jump when the clock is set).
int64_t SystemClockNanos();
// Nanoseconds of a steady clock, for measuring durations.
int64_t SteadyClockNanos();

// Text for an attached debugger (OutputDebugString on Windows). Linux has no
// such channel; there the text is dropped, and the callers' standard-output
// copy is what a user sees.
void DebuggerOutput(const char* text);

// Sets an environment variable for this process (and the children it starts).
void SetEnvironment(const char* name, const char* value);

// Path of the running executable, or empty.
std::string ExecutablePath();

// A child program started with an argument vector (never through a shell),
// with its standard input or output connected to us.
class ChildProcess {
public:
    enum class Pipe { ToChildInput, FromChildOutput };
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is looked up on PATH. The child's other standard streams are
    // inherited, except that its standard error is discarded when `quiet`.
    bool Start(const std::vector<std::string>& argv, Pipe pipe, bool quiet, std::string* error);
    // Writes or reads exactly `size` bytes; false on a broken pipe or end of data.
    bool Write(const void* data, size_t size);
    bool Read(void* data, size_t size);
    // Closes our end of the pipe and waits; the child's exit status (-1 if it did not exit normally).
    int Finish();

private:
    int fd = -1;
    long pid = -1;
};

// Loading a plugin library by path (used by hosts, never by the plugin).
struct LibraryHandle {
    void* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
};
LibraryHandle LoadLibraryAt(const std::string& path, std::string* error);
void* LibrarySymbol(LibraryHandle lib, const char* name);
void UnloadLibrary(LibraryHandle lib);

}  // namespace platform
