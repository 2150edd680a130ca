// The operating-system layer of the plugin. Everything that differs between
// the Windows DLL and the Linux build sits behind these functions; no other
// file of the plugin makes an OS call. PlatformLinux.cpp implements them for
// Linux, PlatformWindows.cpp for Windows. What only hosts and tools need (child processes, loading a
// library) is in HostPlatform.h, so that the plugin carries none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The folders a KyrFX diagnostics file may live in, in order of preference,
// each ending with the path separator; none is tested for existence.
// Windows: the shell's Documents folder (asked once per process, shell32
// loaded at run time) + "\KyrFX\", then %OneDrive%, %USERPROFILE% and
// %PUBLIC% + "\Documents\KyrFX\", each when set. Linux: the user's documents
// folder (XDG_DOCUMENTS_DIR of the user-dirs file, else $HOME/Documents) +
// "/KyrFX/", then the same three variables + "/Documents/KyrFX/".
std::vector<std::string> KyrFXFolderCandidates();

// Paths are texts in UTF-8 or, where that does not decode, the system's
// ANSI code page (Windows converts them to UTF-16 for the wide-character
// file functions). Whether a file or folder of that name exists.
bool PathExists(const std::string& path);
// fopen with `mode`; null when the file cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);

// The local date and time at whole seconds, "YYYY-MM-DD HH:MM:SS".
std::string LocalTimeText();

}  // namespace platform
