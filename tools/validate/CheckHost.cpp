/*
 * Draws frames under watch and holds what a group's checks work on: the loaded plugin, the GL
 * context and facts asked of the plugin once. A check opens an Instance, passes it to Watch and
 * judges the record it gets back, for instance with PremultipliedFault or MaxDifference. The
 * plugin has to be loaded by Open first, and EnsureGL has to succeed before frames are drawn.
 * Repeatable uses the same path on instances of its own and keeps its verdict. Close comes last,
 * since GL objects can be released only while their context is current.
 */
#include "CheckHost.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>

#include "hostcore/DemoPerformer.h"
#include "platform/Platform.h"

namespace validate {

// The list is built on the first call and lives to the end of the process, so a pointer to a
// Group, such as the one RunGroup keeps, stays good.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"boundary", 1, BoundaryChecks},     {"lifecycle", 1, LifecycleChecks},
        {"frames", 1, FrameChecks},          {"hostile", kRobustnessStrictness, HostileChecks},
        {"parameters", 1, ParameterChecks},  {"stress", 7, StressChecks},
    };
    return groups;
}

WatchedFrame Watch(hostcore::Instance& instance, double seconds, const FrameOptions& options) {
    WatchedFrame record;
    hostcore::HostFramebuffer& output = instance.OutputFramebuffer();
    const GLsizei w = static_cast<GLsizei>(output.Width()), h = static_cast<GLsizei>(output.Height());
    gl::ResetToDefaults(output.Fbo(), w, h);
    const hostcore::Image picture = hostcore::DemoPerformer(w, h, seconds);
    const hostcore::Image under = hostcore::Checkerboard(w, h);
    instance.sendsTime = options.setTime;
    // The callback holds `record` and `output` by reference, so it has to be taken off the
    // instance before this function returns.
    instance.aroundProcess = [&](bool before) {
        if (before) {
            // Reset and clear come before the host state, as a scissor or mask set there would
            // limit the clear. The snapshot comes after it, so that state counts as the host's
            // own.
            gl::ResetToDefaults(output.Fbo(), w, h);
            glClear(GL_COLOR_BUFFER_BIT);
            if (options.hostState) options.hostState();
            record.before = gl::GLStateSnapshot::Capture();
            return;
        }
        // Read ahead of the snapshot, so that an error from Capture's own queries is not put down
        // to the plugin.
        record.glError = glGetError();
        record.after = gl::GLStateSnapshot::Capture();
        gl::ResetToDefaults(output.Fbo(), w, h);
    };
    record.result = instance.Frame(picture, seconds, &under);
    instance.aroundProcess = nullptr;
    instance.sendsTime = true;
    if (options.read) record.output = instance.Output();
    gl::ResetToDefaults(output.Fbo(), w, h);
    return record;
}

bool CheckHost::Open(hostcore::Instance& instance, uint32_t width, uint32_t height, std::string* why) const {
    if (instance.Open(host, width, height, nullptr)) return true;
    if (why) *why = "INSTANTIATE_GL failed";
    return false;
}

bool CheckHost::Open(std::string* error) { return host.Load(settings.plugin, error); }

bool CheckHost::EnsureGL(std::string* error) {
    if (!gl) {
        gl = hostcore::HeadlessGL::Create(error);
        if (!gl) return false;
    }
    return gl->MakeCurrent();
}

void CheckHost::Close() {
    if (gl && gl->MakeCurrent()) ReleaseHostileObjects();
    gl.reset();
}

uint32_t CheckHost::InputCount() const { return host.InputCount(); }

int CheckHost::ApiVersion() const {
    const PluginInfoStruct* info = host.Info();
    // Each part is capped at 99 so that the minor cannot spill into the major: 2.1 gives 201,
    // 2.150 gives 299.
    return info ? static_cast<int>(std::min<uint32_t>(info->APIMajorVersion, 99) * 100 +
                                   std::min<uint32_t>(info->APIMinorVersion, 99))
                : 0;
}

bool CheckHost::OutputsPremultiplied() const {
    const PluginInfoStruct* info = host.Info();
    return !info || info->PluginType != ffgl::kSource || ApiVersion() >= 203;
}

std::string CheckHost::ColourFault(const hostcore::Image& image) const {
    return OutputsPremultiplied() ? PremultipliedFault(image) : std::string();
}

const std::vector<hostcore::ParameterInfo>& CheckHost::Parameters() {
    // A separate flag, because an empty list is a valid answer and should not make the plugin be
    // asked again.
    if (!haveParameters) {
        parameters = host.Parameters();
        haveParameters = true;
    }
    return parameters;
}

bool CheckHost::Repeatable() {
    if (settings.repeatable >= 0) return settings.repeatable == 1;
    if (repeatable >= 0) return repeatable == 1;
    std::string error;
    if (!EnsureGL(&error)) return false;
    // Three instances of different ages (made 0.6 s apart, the last just
    // before it draws) fed the same frames, the first and the last a second
    // apart: a plugin that starts a clock of its own when it is made, or
    // reads the wall clock, shows it even if its flicker is slow.
    hostcore::Instance instances[3];
    hostcore::Image last[3];
    bool made = true;
    for (int i = 0; i < 3; ++i) {
        // The second sleep falls in the round that opens nothing, so the third instance is made
        // below, at least 1.2 s after the first.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (i < 2) made = Open(instances[i], 160, 90, nullptr) && made;
    }
    made = Open(instances[2], 160, 90, nullptr) && made;
    for (int i = 0; i < 3; ++i)
        if (instances[i].IsOpen())
            for (int k = 0; k < 3; ++k) {
                const int64_t started = platform::SteadyClockNanos();
                // The time taken covers all of Watch, the read-back included, not the plugin's
                // call alone.
                last[i] = Watch(instances[i], k / 30.0).output;
                const double ms = static_cast<double>(platform::SteadyClockNanos() - started) * 1e-6;
                if (fastestFrameMs < 0.0 || ms < fastestFrameMs) fastestFrameMs = ms;
            }
    for (hostcore::Instance& instance : instances) instance.Close();
    // `made` is tested first, as an instance that did not open has no picture to compare.
    repeatable = made && MaxDifference(last[0], last[1]) <= kMatchTolerance &&
                 MaxDifference(last[0], last[2]) <= kMatchTolerance;
    return repeatable == 1;
}

const char* CheckHost::NotComparedNote() {
    return "output not compared: two fresh instances fed the same frames draw differently (the plugin keeps its own "
           "clock or randomness)";
}

std::string PremultipliedFault(const hostcore::Image& image) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // The bytes widen to int, so alpha 255 + 1 is 256 and does not wrap. With alpha 100,
            // colour 101 passes and 102 is a fault.
            if (p[0] > p[3] + 1 || p[1] > p[3] + 1 || p[2] > p[3] + 1) {
                char text[128];
                std::snprintf(text, sizeof text, "pixel (%d,%d) of %dx%d has colour above alpha: rgba %u %u %u %u", x, y,
                              image.width, image.height, p[0], p[1], p[2], p[3]);
                return text;
            }
        }
    return std::string();
}

int MaxDifference(const hostcore::Image& a, const hostcore::Image& b) {
    // One more than two 8-bit channels can differ by, so unequal sizes exceed kMatchTolerance.
    if (a.width != b.width || a.height != b.height) return 256;
    return hostcore::Compare(a, b).maxDifference;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Describe(const hostcore::ParameterInfo& p) {
    return std::to_string(p.index) + " \"" + p.name + "\"";
}

bool TakesFloat(const hostcore::ParameterInfo& p) {
    return p.type != ffgl::kTypeText && p.type != ffgl::kTypeFile && p.type != ffgl::kTypeBuffer;
}

}  // namespace validate
