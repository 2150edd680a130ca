#include "CheckHost.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>

#include "hostcore/DemoPerformer.h"
#include "platform/Platform.h"

namespace validate {

const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {"boundary", 1, BoundaryChecks},     {"lifecycle", 1, LifecycleChecks},
        {"frames", 1, FrameChecks},          {"hostile", kRobustnessStrictness, HostileChecks},
        {"parameters", 1, ParameterChecks},  {"stress", 7, StressChecks},
    };
    return groups;
}

bool Stage::Create(uint32_t w, uint32_t h, uint32_t allocWidth, uint32_t allocHeight) {
    width = w;
    height = h;
    bool ok = output.Create(w, h);
    ok = inputs[0].Create(w, h, nullptr, allocWidth, allocHeight) && ok;
    ok = inputs[1].Create(w, h, nullptr, allocWidth, allocHeight) && ok;
    const hostcore::Image under = hostcore::Checkerboard(static_cast<int>(w), static_cast<int>(h));
    inputs[1].Upload(hostcore::ToBottomUp(under).data());
    return ok;
}

void Stage::Release() {
    for (hostcore::HostTexture& t : inputs) t.Release();
    output.Release();
}

FrameRecord Stage::Render(CheckHost& session, void* instance, double seconds, const FrameOptions& options) {
    FrameRecord record;
    const GLsizei w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
    gl::ResetToDefaults(output.Fbo(), w, h);
    const hostcore::Image picture = hostcore::DemoPerformer(static_cast<int>(width), static_cast<int>(height), seconds);
    inputs[0].Upload(hostcore::ToBottomUp(picture).data());
    gl::ResetToDefaults(output.Fbo(), w, h);
    glClear(GL_COLOR_BUFFER_BIT);
    if (options.hostState) options.hostState();

    if (options.setTime) session.host.SetTime(instance, seconds);
    const FFGLTextureStruct records[2] = {inputs[0].Record(), inputs[1].Record()};
    record.before = gl::GLStateSnapshot::Capture();
    record.result = session.host.ProcessFrame(instance, records, session.InputCount(), output.Fbo());
    record.glError = glGetError();
    record.after = gl::GLStateSnapshot::Capture();
    gl::ResetToDefaults(output.Fbo(), w, h);
    if (options.read) record.output = hostcore::FromBottomUp(static_cast<int>(width), static_cast<int>(height), output.Read());
    gl::ResetToDefaults(output.Fbo(), w, h);
    return record;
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
    Stage stage;
    stage.Create(160, 90);
    void* instances[3] = {};
    hostcore::Image last[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (i < 2) instances[i] = Instantiate(160, 90);
    }
    instances[2] = Instantiate(160, 90);
    bool made = true;
    for (int i = 0; i < 3; ++i) {
        made = made && instances[i] != nullptr;
        if (instances[i])
            for (int k = 0; k < 3; ++k) {
                const int64_t started = platform::SteadyClockNanos();
                last[i] = stage.Render(*this, instances[i], k / 30.0).output;
                const double ms = static_cast<double>(platform::SteadyClockNanos() - started) * 1e-6;
                if (fastestFrameMs < 0.0 || ms < fastestFrameMs) fastestFrameMs = ms;
            }
    }
    for (void* instance : instances)
        if (instance) host.Deinstantiate(instance);
    stage.Release();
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
