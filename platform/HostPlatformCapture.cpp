// StandardErrorCapture (HostPlatform.h) on both systems: the runtime's
// descriptor calls carry the same names on Linux and in mingw-w64's msvcrt.
#include "HostPlatform.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {

StandardErrorCapture::~StandardErrorCapture() { End(); }

bool StandardErrorCapture::Begin() {
    End();
    std::fflush(stderr);
    file = std::tmpfile();
    if (!file) return false;
    saved = dup(2);
    if (saved < 0 || dup2(fileno(file), 2) < 0) {
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

std::string StandardErrorCapture::End() {
    if (!file) return std::string();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    saved = -1;
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    file = nullptr;
    return text;
}

}  // namespace platform
