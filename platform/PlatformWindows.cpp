/*
 * Implements the platform layer for Windows with Win32, GLEW and the C runtime. Paths are turned
 * into UTF-16 by Widen before a file function sees them, and the shell's folder comes back through
 * Narrow, while environment variables use the ANSI functions. Two values are worked out once and
 * kept for the life of the process: the frequency of the performance counter and the Documents
 * folder.
 */
#include "Platform.h"

#include <GL/glew.h>
#include <windows.h>

#include "WideText.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cwchar>

namespace platform {

GLContextHandle CurrentGLContext() { return wglGetCurrentContext(); }

bool InitialiseGlew() {
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
}

// GetEnvironmentVariable sees variables a host sets after start-up, which
// the runtime's copy of the environment may not. Present but empty gives
// 0 characters without an error.
bool EnvironmentHas(const char* name) {
    // A successful call need not reset the last error, so an old "not found" could make an empty
    // variable look absent.
    SetLastError(ERROR_SUCCESS);
    char probe[1];
    const DWORD n = GetEnvironmentVariableA(name, probe, 0);
    return n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string EnvironmentValue(const char* name) {
    // This size includes the terminator, while the second call returns the length without it: for
    // "abc" 4, then 3.
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return std::string();
    std::string value(size, '\0');
    const DWORD n = GetEnvironmentVariableA(name, value.data(), size);
    // If the variable grew between the two calls, n is the larger size needed and the buffer holds
    // no usable text, so the result is empty.
    value.resize(n < size ? n : 0);
    return value;
}

int64_t SystemClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SteadyClockNanos() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        // The fallback of 1 keeps the divisions below from dividing by zero.
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const LONGLONG seconds = now.QuadPart / frequency;
    const LONGLONG rest = now.QuadPart % frequency;
    // At 10,000,000 ticks a second, a count of 25,000,000 gives 2 seconds and a rest of 5,000,000,
    // so 2,000,000,000 + 500,000,000 ns.
    return static_cast<int64_t>(seconds) * 1000000000LL + static_cast<int64_t>(rest * 1000000000LL / frequency);
}

void DebuggerOutput(const char* text) { OutputDebugStringA(text); }

namespace {

// The per-user Documents folder (shell folder 5) as UTF-8, asked of shell32
// at most once per process; empty when shell32 or the query fails.
const std::string& ShellDocumentsFolder() {
    static const std::string folder = [] {
        using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        if (!shell) return std::string();
        auto query = reinterpret_cast<GetFolderPath>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
        wchar_t path[MAX_PATH] = L"";
        constexpr int kPersonalFolder = 5;
        // A negative HRESULT is a failure; a missing entry point is treated the same way.
        const bool ok = query && query(nullptr, kPersonalFolder, nullptr, 0, path) >= 0;
        return ok ? Narrow(path) : std::string();
    }();
    return folder;
}

}  // namespace

std::vector<std::string> KyrFXFolderCandidates() {
    std::vector<std::string> folders;
    const std::string& documents = ShellDocumentsFolder();
    if (!documents.empty()) folders.push_back(documents + "\\KyrFX\\");
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (EnvironmentHas(name)) folders.push_back(EnvironmentValue(name) + "\\Documents\\KyrFX\\");
    return folders;
}

bool PathExists(const std::string& path) {
    const std::wstring wide = Widen(path);
    // Folders have attributes too, so this answers for both files and folders.
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring wide = Widen(path);
    const std::wstring wideMode = Widen(mode);
    // Widen also returns an empty string for text it cannot convert, so such a path ends here as
    // null.
    if (wide.empty() || wideMode.empty()) return nullptr;
    return _wfopen(wide.c_str(), wideMode.c_str());
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    // This localtime_s takes the result first and returns 0 on success; on failure the text stays
    // empty.
    if (localtime_s(&local, &now) == 0) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace platform
