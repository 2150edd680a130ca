// Where a frame's GPU time goes, as a plugin's pass timer reports it. Our
// plugin's timer (on with PluginSwitches) reports every 30 frames of the
// process: its checked build as data, through its KyrPassTimes entry; the
// release build as the line "passes ms: stab ... debris ..." on its
// standard error. The host core reads either and hands the tools the
// figures; no tool reads a plugin's standard error itself.
#pragma once

#include <string>
#include <vector>

#include "PluginHost.h"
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

// Reads the reports while it runs: through the plugin's entry where it has
// one, else from its standard error (which comes here meanwhile).
class PassTimeReader {
public:
    ~PassTimeReader() { Stop(); }
    bool Start(const PluginHost* plugin = nullptr);
    // Whether it reads the plugin's entry (no standard error is taken).
    bool ReadsTheEntry() const { return entry != nullptr; }
    // The last report since Start or the Collect before; reading goes on.
    PassTimes Collect();
    void Stop();

private:
    using Entry = int (*)(const char**, double*, int);
    platform::StandardErrorCapture capture;
    bool reading = false;
    Entry entry = nullptr;
    int reportsSeen = 0;
};

// Switches of our plugin's diagnostics, read when the plugin library loads:
// set them before loading it. Other plugins ignore them.
struct PluginSwitches {
    bool hostClock = true;   // the shader clock follows the host time, so frames repeat
    bool passTimes = false;  // the pass timer reports where the GPU time goes
};
void SetPluginSwitches(const PluginSwitches& switches);

}  // namespace hostcore
