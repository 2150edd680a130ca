// kyrhost info: what a host shows about a plugin.
#include <cstdio>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "platform/Platform.h"

namespace kyrhost {

namespace {

int Describe(const std::string& path) {
    hostcore::PluginHost host;
    // Display names need an instance (code 51), and an instance needs GL.
    std::unique_ptr<hostcore::HeadlessGL> gl;
    if (!Open(path, false, &host, &gl)) return 1;
    void* instance = gl ? host.Instantiate(640, 360) : nullptr;
    std::fputs(hostcore::DescribePlugin(host, instance).c_str(), stdout);
    if (!instance) std::fputs("(no GL instance: display names show the parameter names)\n", stdout);
    if (instance) host.Deinstantiate(instance);
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

}  // namespace

int Info(int argc, char** argv) {
    std::string path = DefaultPlugin();
    CLI::App app{"Prints the plugin record, capabilities and every parameter.", "kyrhost info"};
    app.add_option("plugin", path, "the plugin library (default: KyrStrataflux of this build)");
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    return Describe(path);
}

}  // namespace kyrhost
