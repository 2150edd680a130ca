// Loads a built plugin library by path, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "hostcore/PluginHost.h"

namespace testenv {

// A plugin library under test, loaded once per test process and path.
inline hostcore::PluginHost& Plugin(const char* path = KYR_PLUGIN_PATH) {
    static std::map<std::string, std::unique_ptr<hostcore::PluginHost>> loaded;
    std::unique_ptr<hostcore::PluginHost>& host = loaded[path];
    if (!host) {
        host = std::make_unique<hostcore::PluginHost>();
        std::string error;
        if (!host->Load(path, &error)) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
            std::abort();
        }
    }
    return *host;
}

}  // namespace testenv
