#include "PingPong.h"

namespace gl {

bool PingPong::Ensure(TargetSize size, GLenum format) {
    if (IsPresent() && Size() == size) return true;
    Release();
    MarkCold();
    if (targets[0].Initialise(size.width, size.height, format) &&
        targets[1].Initialise(size.width, size.height, format))
        return true;
    Release();
    return false;
}

void PingPong::Release() {
    targets[0].Release();
    targets[1].Release();
}

void PingPong::Clear() {
    targets[0].Clear();
    targets[1].Clear();
}

bool LazyProgram::Ensure(const char* vertex, const char* fragment) {
    if (program.IsReady()) return true;
    if (failed) return false;
    failed = !program.Compile(vertex, fragment);
    return !failed;
}

void LazyProgram::Release() {
    program.Release();
    failed = false;
}

}  // namespace gl
