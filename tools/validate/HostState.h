// Odd but legal GL states a host may have set when it calls a plugin, for
// the validator's frames (the state itself is captured by
// gl::GLStateSnapshot).
#pragma once

#include <string>
#include <vector>

#include "gl/GLStateSnapshot.h"

namespace validate {

// Odd but legal host states, each named after the state it sets and the
// entry prefixes it touches. Apply sets it on top of the current state;
// the objects it binds are made on first use and released by Release.
struct HostileState {
    const char* name;
    std::vector<std::string> prefixes;
    void (*apply)();
};
const std::vector<HostileState>& HostileStates();
void ReleaseHostileObjects();

}  // namespace validate
