// The operating-system layer of hosts and tools: what a program that loads
// plugins needs beyond the plugin's own layer (Platform.h). Never linked
// into a plugin. HostPlatformLinux.cpp implements it for Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// How a plugin library's file name ends here: ".so" or ".dll".
extern const char* const kPluginFileSuffix;

// Sets an environment variable for this process (and the children it starts).
void SetEnvironment(const char* name, const char* value);
// Removes it: afterwards it is absent, not empty.
void UnsetEnvironment(const char* name);

// Makes a crash end this process at once with a status its parent can read
// (the signal, or the exception code on Windows), instead of waiting on a
// crash dialog or debugger. For child processes that run untrusted plugins.
void EndProcessOnCrash();

// Path of the running executable, or empty.
std::string ExecutablePath();

// Whether the standard error stream is a terminal (a progress line may
// then rewrite itself with a carriage return; in a log it may not).
bool StandardErrorIsTerminal();

// A child program started with an argument vector (never through a shell),
// with its standard input or output connected to us.
class ChildProcess {
public:
    // FromChildOutputAndError joins the child's standard error to the same pipe.
    enum class Pipe { ToChildInput, FromChildOutput, FromChildOutputAndError };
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
    // Reads what the child has written so far, at most `size` bytes, waiting
    // for at least one; 0 at the end of data.
    size_t ReadSome(void* data, size_t size);
    // What ReadFor found.
    enum class Output {
        Data,   // *read > 0 bytes came
        Quiet,  // nothing came within the time; the child runs on
        Ended,  // the child has exited and what it wrote is read (or the pipe closed)
    };
    // Waits at most `milliseconds` for output. Watches the process as well
    // as the pipe, so a child that exited while something else holds the
    // pipe's other end still ends the read.
    Output ReadFor(void* data, size_t size, int milliseconds, size_t* read);
    // Ends the child at once; Finish then reports how it ended.
    void Kill();
    // Closes our end of the pipe and waits; the child's exit status (-1 if it did not exit normally).
    int Finish();
    // After Finish: how the child ended when it did not exit normally ("signal 11
    // (Segmentation fault)", "exception 0xC0000005 (access violation)"); empty otherwise.
    const std::string& AbnormalEnd() const { return abnormalEnd; }

private:
    // Native handles, pointer-sized: a file descriptor and a process id
    // here, a pipe and a process handle on Windows. -1 when absent.
    intptr_t pipeHandle = -1;
    intptr_t process = -1;
    bool killed = false;
    std::string abnormalEnd;
};

// Everything written to the standard error stream between Begin and End
// (by us or by a plugin we loaded) goes to a temporary file instead, and End
// returns it. Used to read a plugin's diagnostics lines.
class StandardErrorCapture {
public:
    StandardErrorCapture() = default;
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    bool Begin();
    std::string End();

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

// Loading a plugin library by path (used by hosts, never by the plugin). A
// relative path, a bare file name too, names a file from the current folder
// (never one the system's library search finds).
struct LibraryHandle {
    void* native = nullptr;
    explicit operator bool() const { return native != nullptr; }
};
LibraryHandle LoadLibraryAt(const std::string& path, std::string* error);
void* LibrarySymbol(LibraryHandle lib, const char* name);
void UnloadLibrary(LibraryHandle lib);

}  // namespace platform
