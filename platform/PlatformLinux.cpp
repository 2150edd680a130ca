#include "Platform.h"

#include <dlfcn.h>
#include <EGL/egl.h>
#include <GL/glew.h>
#include <GL/glx.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

GLContextHandle CurrentGLContext() {
    EGLContext egl = eglGetCurrentContext();
    if (egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

bool InitialiseGlew() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result == GLEW_OK) return true;
    // GLEW loaded the core entry points before it looked for a GLX display;
    // in an EGL context that last step cannot succeed and does not matter.
    return result == GLEW_ERROR_NO_GLX_DISPLAY && eglGetCurrentContext() != EGL_NO_CONTEXT;
}

bool EnvironmentHas(const char* name) { return std::getenv(name) != nullptr; }

std::string EnvironmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

int64_t SystemClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SteadyClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void DebuggerOutput(const char* /*text*/) {}

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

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
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe == Pipe::ToChildInput) {
        close(fds[0]);
        fd = fds[1];
    } else {
        close(fds[1]);
        fd = fds[0];
    }
    if (rc != 0) {
        close(fd);
        fd = -1;
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    pid = child;
    return true;
}

bool ChildProcess::Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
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
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int ChildProcess::Finish() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LibraryHandle LoadLibraryAt(const std::string& path, std::string* error) {
    LibraryHandle lib;
    lib.native = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.native && error) {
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
