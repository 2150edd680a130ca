// Where a frame's GPU time goes, as a plugin's pass timer reports it. Our
// plugin prints "passes ms: stab ... debris ..." to its standard error every
// 30 frames of the process when its pass timer is on (PluginSwitches). The
// host core reads that report and hands the tools its figures; no tool reads
// a plugin's standard error itself.
#pragma once

#include <string>
#include <vector>

#include "platform/HostPlatform.h"

namespace hostcore {

// The passes in the order the report names them, with their milliseconds
// a frame; the names are the plugin's own.
struct PassTimes {
    struct Pass {
        std::string name;
        double ms = 0.0;
    };
    bool present = false;
    std::vector<Pass> passes;
    // A pass's milliseconds by name; 0 when the report has no such pass.
    double Ms(const std::string& name) const;
};

// The last report in `text`; not present when there is none.
PassTimes ParsePassTimes(const std::string& text);

// Reads the reports while it runs (the plugin's standard error comes here
// meanwhile).
class PassTimeReader {
public:
    ~PassTimeReader() { Stop(); }
    bool Start();
    // The last report since Start or the Collect before; reading goes on.
    PassTimes Collect();
    void Stop();

private:
    platform::StandardErrorCapture capture;
    bool reading = false;
};

// Switches of our plugin's diagnostics, read when the plugin library loads:
// set them before loading it. Other plugins ignore them.
struct PluginSwitches {
    bool hostClock = true;   // the shader clock follows the host time, so frames repeat
    bool passTimes = false;  // the pass timer reports where the GPU time goes
};
void SetPluginSwitches(const PluginSwitches& switches);

}  // namespace hostcore
