// kyrhost info: what a host shows about a plugin.
#include <cstdio>

#include "Commands.h"
#include "platform/Platform.h"

namespace kyrhost {

int Info(const std::string& path) {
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

}  // namespace kyrhost
