// Loads a built plugin library by path, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "hostcore/PluginHost.h"

namespace testenv {

// The plugin library under test, loaded once per test process.
inline hostcore::PluginHost& Plugin(const char* path = KYR_PLUGIN_PATH) {
    static hostcore::PluginHost host;
    if (!host.IsLoaded()) {
        std::string error;
        if (!host.Load(path, &error)) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::abort();
        }
    }
    return host;
}

}  // namespace testenv
