/*
 * Runs child programs over a single pipe and loads DLLs, with Win32 calls. Start builds one
 * command line from the arguments, gives the child its pipe end and keeps ours with the process
 * handle; Finish closes both and sets them to -1. Crash reporting works across two processes: a
 * child that called EndProcessOnCrash exits with an exception code as its status, and the parent's
 * Finish turns such a code into text. Paths and arguments pass through Widen to reach the
 * wide-character functions.
 */
#include "HostPlatform.h"

#include <filesystem>

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "WideText.h"

namespace platform {

const char* const kPluginFileSuffix = ".dll";

namespace {

std::string LastErrorText() {
    // Read first, since later calls may overwrite the thread's last error. The system allocates
    // the text, hence LocalFree below; a code it has no text for becomes "error" and the number.
    const DWORD code = GetLastError();
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text ? text : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

// One argument as the runtime's command-line parser reads it back: quoted
// when it has blanks or quotes, backslashes doubled before a quote.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An empty argument goes on to be quoted as "", or it would vanish from the command line and
    // shift the ones after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote,
        // n of them become 2n + 1: the pairs read back as n backslashes and the odd one escapes
        // the quote. So a\"b, with one backslash, is written as "a\\\"b", with three. Before other
        // characters they stay as they are.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

// Two copies are kept in step: the process's own block, which CreateProcessW passes to children,
// and the C runtime's, which getenv reads.
void SetEnvironment(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value);
}

void UnsetEnvironment(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    _putenv_s(name, "");  // an empty value removes it from the runtime's copy
}

namespace {
LONG WINAPI EndOnException(EXCEPTION_POINTERS* e) {
    // The exception code becomes the exit status. The fallback also lies at or above 0xC0000000,
    // so Finish still reports it as an exception.
    TerminateProcess(GetCurrentProcess(), e && e->ExceptionRecord ? e->ExceptionRecord->ExceptionCode : 0xC0000001u);
    return EXCEPTION_EXECUTE_HANDLER;
}

// abort() would end the process with status 3, which names nothing (and is
// the validator's watchdog's status too): end it with the code of the
// runtime's own fast fail, which Finish names "abort".
void EndOnAbort(int) { TerminateProcess(GetCurrentProcess(), 0xC0000409u); }
}  // namespace

// The error mode suppresses the system's dialogs, the filter handles exceptions nothing else
// caught, and the SIGABRT handler covers abort(), which does not pass through that filter.
void EndProcessOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnException);
    std::signal(SIGABRT, EndOnAbort);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string ExecutablePath() {
    wchar_t path[MAX_PATH * 4] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    return n == 0 ? std::string() : Narrow(path, static_cast<int>(n));
}

ChildProcess::~ChildProcess() { Finish(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe, bool quiet, std::string* error) {
    if (argv.empty()) return false;
    // Makes the handles created with it inheritable, which a child needs to use them. It serves
    // both the pipe and the NUL device.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        if (error) *error = LastErrorText();
        return false;
    }
    // Our end stays ours; only the child's end is inherited.
    HANDLE ours = pipe == Pipe::ToChildInput ? writeEnd : readEnd;
    HANDLE theirs = pipe == Pipe::ToChildInput ? readEnd : writeEnd;
    // If the child inherited our write end as well, it would hold its own input open and never see
    // end of data after we close ours.
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (quiet)
        nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag all three stream handles are taken from the structure, so the streams that
    // are not redirected must be filled with our own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipe == Pipe::ToChildInput ? theirs : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = pipe == Pipe::ToChildInput ? GetStdHandle(STD_OUTPUT_HANDLE) : theirs;
    startup.hStdError = pipe == Pipe::FromChildOutputAndError ? theirs
                        : quiet && nul != INVALID_HANDLE_VALUE ? nul
                                                               : GetStdHandle(STD_ERROR_HANDLE);

    std::wstring line;
    for (const std::string& a : argv) AppendArgument(line, Widen(a));
    PROCESS_INFORMATION info{};
    // The null application name makes the system find the program from the first argument.
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The null
    // environment passes on ours.
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // Taken before the CloseHandle calls, which could replace the error code.
    const std::string reason = started ? std::string() : LastErrorText();
    // Closed on success too: as long as we hold the child's end, a read would not fail once the
    // child has gone.
    CloseHandle(theirs);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(ours);
        if (error) *error = "cannot start " + argv[0] + ": " + reason;
        return false;
    }
    CloseHandle(info.hThread);
    pipeHandle = reinterpret_cast<intptr_t>(ours);
    process = reinterpret_cast<intptr_t>(info.hProcess);
    return true;
}

bool ChildProcess::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large sizes go in pieces of at most 1 GiB; 3 GiB
        // takes at least three rounds. A plain cast would drop the upper bits of a size of 4 GiB
        // or more.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!WriteFile(AsHandle(pipeHandle), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool ChildProcess::Read(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        DWORD read = 0;
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        if (!ReadFile(AsHandle(pipeHandle), p, chunk, &read, nullptr) || read == 0) return false;
        p += read;
        size -= read;
    }
    return true;
}

size_t ChildProcess::ReadSome(void* data, size_t size) {
    // Stays 0 on failure, and a pipe whose writers have all closed fails the read once it is
    // empty, so end of data comes back as 0.
    DWORD read = 0;
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(AsHandle(pipeHandle), data, chunk, &read, nullptr)) return 0;
    return read;
}

ChildProcess::Output ChildProcess::ReadFor(void* data, size_t size, int milliseconds, size_t* read) {
    *read = 0;
    if (pipeHandle == -1) return Output::Ended;
    HANDLE pipe = AsHandle(pipeHandle);
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    // An anonymous pipe cannot be waited on: looks every few milliseconds.
    for (int waited = 0;;) {
        DWORD available = 0;
        // Peeking does not block, and it fails once the pipe is empty and its other end closed.
        // ReadFile is called only when bytes are there, so it cannot outlast the time limit.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return Output::Ended;
        if (available > 0) {
            DWORD got = 0;
            if (!ReadFile(pipe, data, available < chunk ? available : chunk, &got, nullptr) || got == 0)
                return Output::Ended;
            *read = got;
            return Output::Data;
        }
        // Exited, with nothing left to read (another process may still
        // hold the pipe's other end).
        if (process != -1 && WaitForSingleObject(AsHandle(process), 0) == WAIT_OBJECT_0) {
            // The child may have written between the first peek and its exit; going round again
            // reads those bytes before Ended is returned.
            if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) continue;
            return Output::Ended;
        }
        // Tested after the look, so 0 ms still looks once. Time is counted in sleeps of 10: for 25
        // ms it looks at 0, 10, 20 and 30, then returns Quiet.
        if (waited >= milliseconds) return Output::Quiet;
        Sleep(10);
        waited += 10;
    }
}

void ChildProcess::Kill() {
    if (process == -1) return;
    // The status 1 given below looks like an ordinary exit, so this flag is what tells Finish that
    // we ended the child.
    killed = true;
    TerminateProcess(AsHandle(process), 1);
}

// Closing the pipe first lets a child blocked on it go on and end. The exit code is read only
// after the wait, because a running process reports a placeholder instead.
int ChildProcess::Finish() {
    if (pipeHandle != -1) CloseHandle(AsHandle(pipeHandle));
    pipeHandle = -1;
    if (process == -1) return -1;
    HANDLE h = AsHandle(process);
    process = -1;
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(h, &code);
    CloseHandle(h);
    abnormalEnd.clear();
    if (killed) {
        killed = false;
        abnormalEnd = "ended by the validator";
    } else if (ok && code >= 0xC0000000u) {
        // A process killed by an unhandled exception exits with its NTSTATUS code.
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        abnormalEnd = text;
        if (code == 0xC0000005u) abnormalEnd += " (access violation)";
        else if (code == 0xC00000FDu) abnormalEnd += " (stack overflow)";
        else if (code == 0xC0000409u) abnormalEnd += " (abort)";
    }
    return ok ? static_cast<int>(code) : -1;
}

namespace {
// A relative path (UTF-8) as a path from the current folder.
std::wstring FromCurrentFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(Widen(path));
    // Absolute here means having both a drive and a root, so \fx.dll counts as relative and gets
    // the current drive. An empty path is passed on unchanged.
    if (path.empty() || !p.is_relative()) return p.wstring();
    const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    return ec ? p.wstring() : absolute.wstring();
}
}  // namespace

LibraryHandle LoadLibraryAt(const std::string& path, std::string* error) {
    LibraryHandle lib;
    lib.native = reinterpret_cast<void*>(LoadLibraryW(FromCurrentFolder(path).c_str()));
    if (!lib.native && error) *error = LastErrorText();
    return lib;
}

void* LibrarySymbol(LibraryHandle lib, const char* name) {
    if (!lib.native) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib.native), name));
}

// Pointers obtained through LibrarySymbol must not be used once the library is unloaded.
void UnloadLibrary(LibraryHandle lib) {
    if (lib.native) FreeLibrary(static_cast<HMODULE>(lib.native));
}

}  // namespace platform
