#include "Uniform.h"

namespace gl {

namespace {
// Constants are made during static initialisation, one thread.
int NextSlot() {
    static int count = 0;
    return count++;
}
}  // namespace

UniformName::UniformName(const char* name) : text(name), slot(NextSlot()) {}

}  // namespace gl
