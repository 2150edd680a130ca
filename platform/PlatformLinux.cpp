/*
 * Implements the platform layer for Linux with EGL, GLX, GLEW and the C and C++ libraries. The
 * functions keep no state of their own and can be called in any order, except that InitialiseGlew
 * needs a current GL context. KyrFXFolderCandidates builds its list from DocumentsFolder and the
 * environment helpers.
 */
#include "Platform.h"

#include <EGL/egl.h>
#include <GL/glew.h>
#include <GL/glx.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace platform {

GLContextHandle CurrentGLContext() {
    EGLContext egl = eglGetCurrentContext();
    // EGL is asked first; without an EGL context the GLX answer stands, which is null when no
    // context is current there either.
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

namespace {

// XDG_DOCUMENTS_DIR from the user-dirs file ("$HOME/..." or an absolute
// path), else $HOME/Documents; empty without a home.
std::string DocumentsFolder() {
    const std::string home = EnvironmentValue("HOME");
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    // The usual default when XDG_CONFIG_HOME is unset or empty.
    if (config.empty() && !home.empty()) config = home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    for (std::string line; std::getline(dirs, line);) {
        // The key must start the line, so commented-out or indented entries are passed over.
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(key.size(), end - key.size());
        // With HOME=/home/me, the value $HOME/Docs loses its first 5 characters and becomes
        // /home/me/Docs.
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) break;
            value = home + value.substr(5);
        }
        // A relative path is not accepted; the first matching line decides, and the default below
        // takes over.
        if (!value.empty() && value[0] == '/') return value;
        break;
    }
    return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace

std::vector<std::string> KyrFXFolderCandidates() {
    std::vector<std::string> folders;
    const std::string documents = DocumentsFolder();
    if (!documents.empty()) folders.push_back(documents + "/KyrFX/");
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"})
        if (EnvironmentHas(name)) folders.push_back(EnvironmentValue(name) + "/Documents/KyrFX/");
    return folders;
}

bool PathExists(const std::string& path) {
    struct stat status;
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return !path.empty() && stat(path.c_str(), &status) == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    // The text takes 19 characters and a NUL, which fits; if the conversion fails, the result is
    // empty.
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace platform
