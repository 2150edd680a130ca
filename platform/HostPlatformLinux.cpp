/*
 * Runs child programs over a single pipe and loads shared libraries, with POSIX calls. A
 * ChildProcess is idle while both its handles are -1: Start fills them, the read and write calls
 * use the pipe, and Finish closes it, reaps the process and sets both back to -1. Until Finish an
 * ended child stays unreaped, so its process id still names it and Kill and ReadFor can use it.
 * The destructor calls Finish too, so it waits for a child that is still running.
 */
#include "HostPlatform.h"

#include <filesystem>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

const char* const kPluginFileSuffix = ".so";

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }
void UnsetEnvironment(const char* name) { unsetenv(name); }

// Signals already end the process with a status the parent reads.
void EndProcessOnCrash() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

ChildProcess::~ChildProcess() { Finish(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, Pipe pipe, bool quiet, std::string* error) {
    if (argv.empty()) return false;
    // A child that exits early must not kill us with SIGPIPE on the next write.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // Close-on-exec keeps both ends out of every program we start, except for the copies dup2
    // makes below, which lose the flag. A stray copy of the write end in another child would hold
    // back end of data.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe == Pipe::ToChildInput)
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (pipe == Pipe::FromChildOutputAndError)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    else if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    // Returns the error number instead of setting errno, so rc is what strerror gets below.
    // Passing environ hands on what SetEnvironment changed.
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's end is closed here even when the start failed: while we held it, the pipe would
    // not show that the child has gone.
    if (pipe == Pipe::ToChildInput) {
        close(fds[0]);
        pipeHandle = fds[1];
    } else {
        close(fds[1]);
        pipeHandle = fds[0];
    }
    if (rc != 0) {
        close(static_cast<int>(pipeHandle));
        pipeHandle = -1;
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    process = child;
    return true;
}

// A pipe may take fewer bytes than asked, so this loops until all are written. An interrupted call
// is repeated; on failure some bytes may already have gone out.
bool ChildProcess::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(pipeHandle), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ChildProcess::Read(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(static_cast<int>(pipeHandle), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t ChildProcess::ReadSome(void* data, size_t size) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(pipeHandle), data, size);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
}

ChildProcess::Output ChildProcess::ReadFor(void* data, size_t size, int milliseconds, size_t* read) {
    *read = 0;
    if (pipeHandle < 0) return Output::Ended;
    const int fd = static_cast<int>(pipeHandle);
    // Waits in short steps so that an exit is seen even while the pipe stays open.
    for (int waited = 0;;) {
        // The last step is cut to the time left: for 120 ms the steps are 50, 50 and 20. With 0
        // the pipe is looked at once, without waiting.
        const int step = std::min(50, std::max(0, milliseconds - waited));
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, step);
        if (ready < 0 && errno != EINTR) return Output::Ended;
        if (ready > 0) {
            const ssize_t n = ::read(fd, data, size);
            if (n > 0) {
                *read = static_cast<size_t>(n);
                return Output::Data;
            }
            if (n == 0 || errno != EINTR) return Output::Ended;
            continue;
        }
        // Zeroed because waitid with WNOHANG also returns 0 when the child still runs; only a
        // nonzero si_pid then means it has exited.
        siginfo_t info{};
        // Looks without reaping: Finish collects the status.
        if (process >= 0 && waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0) {
            // The child may have written and exited after the poll above timed out, so one last
            // look without waiting picks up those bytes before Ended is reported.
            pollfd last{fd, POLLIN, 0};
            if (poll(&last, 1, 0) > 0) {
                const ssize_t n = ::read(fd, data, size);
                if (n > 0) {
                    *read = static_cast<size_t>(n);
                    return Output::Data;
                }
            }
            return Output::Ended;
        }
        waited += step;
        if (waited >= milliseconds) return Output::Quiet;
    }
}

void ChildProcess::Kill() {
    if (process < 0) return;
    killed = true;
    kill(static_cast<pid_t>(process), SIGKILL);
}

// The pipe is closed before the wait: a child reading its input then sees end of data, and one
// blocked on a full pipe fails its write. With the pipe open, both sides could wait forever. A
// second call returns -1 and keeps the text of the first.
int ChildProcess::Finish() {
    if (pipeHandle >= 0) close(static_cast<int>(pipeHandle));
    pipeHandle = -1;
    if (process < 0) return -1;
    int status = 0;
    while (waitpid(static_cast<pid_t>(process), &status, 0) < 0 && errno == EINTR) {
    }
    process = -1;
    abnormalEnd.clear();
    if (killed) {
        killed = false;
        abnormalEnd = "ended by the validator";
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        abnormalEnd = "signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")";
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
// A relative path as a path from the current folder.
std::string FromCurrentFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (path.empty() || !p.is_relative()) return path;
    const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    return ec ? path : absolute.string();
}
}  // namespace

LibraryHandle LoadLibraryAt(const std::string& path, std::string* error) {
    LibraryHandle lib;
    // dlopen searches the library folders for a name without a slash, so "fx.so" in /work is
    // passed as "/work/fx.so". RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    lib.native = dlopen(FromCurrentFolder(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.native && error) {
        // Read once into a variable, because dlerror clears the message as it returns it.
        const char* e = dlerror();
        *error = e ? e : "cannot load library";
    }
    return lib;
}

void* LibrarySymbol(LibraryHandle lib, const char* name) { return lib.native ? dlsym(lib.native, name) : nullptr; }

void UnloadLibrary(LibraryHandle lib) {
    if (lib.native) dlclose(lib.native);
}

}  // namespace platform
