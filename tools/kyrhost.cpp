// kyrhost: a command-line FFGL 2.1 host.
//
//   kyrhost info <plugin>      what a host shows about a plugin
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "hostcore/HeadlessGL.h"
#include "hostcore/PluginHost.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: kyrhost info <plugin.so>\n"
                 "  info    print the plugin record, capabilities and every parameter\n");
    return 2;
}

int Info(const std::string& path) {
    hostcore::PluginHost host;
    std::string error;
    if (!host.Load(path, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 1;
    }
    // Display names need an instance (code 51), and an instance needs GL.
    std::unique_ptr<hostcore::HeadlessGL> gl = hostcore::HeadlessGL::Create(&error);
    void* instance = gl ? host.Instantiate(640, 360) : nullptr;
    std::fputs(hostcore::DescribePlugin(host, instance).c_str(), stdout);
    if (!instance) std::fputs("(no GL instance: display names show the parameter names)\n", stdout);
    if (instance) host.Deinstantiate(instance);
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "info" && argc == 3) return Info(argv[2]);
    return Usage();
}
