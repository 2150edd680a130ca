// What the checks of one group share in their child process: the loaded
// plugin, the host's GL context, and the host's side of a frame (an input
// picture, a framebuffer, the state around the call).
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HostState.h"
#include "Validate.h"
#include "hostcore/HeadlessGL.h"
#include "hostcore/HostGL.h"
#include "hostcore/Image.h"
#include "hostcore/Instance.h"
#include "hostcore/PluginHost.h"

namespace validate {

struct Outcome {
    bool passed = true;
    std::string reason;
};
inline Outcome Pass() { return {}; }
inline Outcome Fail(std::string reason) { return {false, std::move(reason)}; }

// What a check judges. Conformance: what FFGL 2.1 promises a conforming
// host (records and metadata, the lifecycle orders hosts use, default GL
// state in and out, no GL error, the type's colour convention, no crash on
// any call a host makes). Robustness: what a careful plugin survives beyond
// that (hostile host states kept, null records, calls without an instance,
// non-finite parameters, churn, random call sequences).
enum class Grade { Conformance, Robustness };
inline const char* GradeName(Grade g) { return g == Grade::Conformance ? "conformance" : "robustness"; }
// Robustness checks run from this strictness on.
constexpr int kRobustnessStrictness = 6;

// What a check needs made before it runs: the runner makes it, or fails
// the check with why it could not.
enum class Needs { Nothing, GLContext };

class CheckHost;
struct Check {
    const char* name;
    int minStrictness;
    std::function<Outcome(CheckHost&)> run;
    Grade grade = Grade::Conformance;
    Needs needs = Needs::Nothing;
};

// The groups in the order a run takes them; a group's checks depend only
// on the strictness, so a resumed child finds the same list.
struct Group {
    const char* name;
    int minStrictness;
    std::vector<Check> (*checks)();
};
const std::vector<Group>& Groups();
std::vector<Check> BoundaryChecks();
std::vector<Check> LifecycleChecks();
std::vector<Check> FrameChecks();
std::vector<Check> HostileChecks();
std::vector<Check> ParameterChecks();
std::vector<Check> StressChecks();

// One frame as the host saw it.
struct WatchedFrame {
    uint32_t result = 0;
    GLenum glError = GL_NO_ERROR;
    gl::GLStateSnapshot before, after;
    hostcore::Image output;  // top row first
};

struct FrameOptions {
    void (*hostState)() = nullptr;  // applied on top of the default state before the call
    bool read = true;               // read the output back
    bool setTime = true;            // send the frame's time first
};

// One frame of an opened instance as a check watches it: feeds the demo
// performer at `seconds` (a mixer's second input a checkerboard), sets the
// host time, applies the host state on top of the default state, calls the
// frame, records the state around it, then puts the default state back and
// reads the output.
WatchedFrame Watch(hostcore::Instance& instance, double seconds, const FrameOptions& options = {});

class CheckHost {
public:
    explicit CheckHost(const Settings& s) : settings(s) {}
    const Settings& settings;
    hostcore::PluginHost host;
    std::mt19937_64 rng;

    bool Open(std::string* error);
    // The host's context, made current; made on first use.
    bool EnsureGL(std::string* error);
    hostcore::HeadlessGL* GL() { return gl.get(); }
    // Releases what the group made in GL, then the context.
    void Close();

    // Inputs the plugin takes in a frame (1 for an effect, 2 for a mixer, 0 for a source).
    uint32_t InputCount() const;
    // The API version the plugin declares, as major * 100 + minor (201 for
    // 2.1); 0 without an information record. Codes newer than it may fail.
    int ApiVersion() const;
    // Whether FFGL asks premultiplied output of it: of effects and mixers
    // always, of a source from API 2.3 on (before, a source gives straight
    // colour and the host premultiplies it).
    bool OutputsPremultiplied() const;
    // PremultipliedFault where the plugin's type and version ask for
    // premultiplied output, else "".
    std::string ColourFault(const hostcore::Image& image) const;
    const std::vector<hostcore::ParameterInfo>& Parameters();
    // The parameters once read (null before), without asking the plugin.
    const std::vector<hostcore::ParameterInfo>* KnownParameters() const {
        return haveParameters ? &parameters : nullptr;
    }

    // Whether instances of different ages fed the same frames draw the same
    // (within kMatchTolerance); a plugin that keeps its own clock or
    // randomness does not, and then outputs are not compared. The run
    // decides it once (settings.repeatable); measured here otherwise.
    bool Repeatable();
    // Why an output comparison was left out, for a passing check's note.
    static const char* NotComparedNote();
    // The fastest frame Repeatable drew, ms; negative before it measured.
    double FastestFrameMilliseconds() const { return fastestFrameMs; }
    // The frames a check that would draw `frames` draws at the run's share
    // (at least one).
    int Frames(int frames) const { return std::max(1, frames / std::max(1, settings.frameShare)); }

    // A fresh instance at width x height, or null (a failure the caller reports).
    void* Instantiate(uint32_t width, uint32_t height) const { return host.Instantiate(width, height); }
    // The same, owned by `instance`, its output of that size; false with
    // "INSTANTIATE_GL failed" in `why`.
    bool Open(hostcore::Instance& instance, uint32_t width, uint32_t height, std::string* why) const;

private:
    std::unique_ptr<hostcore::HeadlessGL> gl;
    std::vector<hostcore::ParameterInfo> parameters;
    bool haveParameters = false;
    int repeatable = -1;
    double fastestFrameMs = -1.0;
};

// Largest channel difference allowed between two renders that should match.
constexpr int kMatchTolerance = 2;

// "" when every pixel's colour is at most its alpha (one step of rounding
// allowed), else the first pixel that is not.
std::string PremultipliedFault(const hostcore::Image& image);
// Largest channel difference between two pictures of one size (256 when the sizes differ).
int MaxDifference(const hostcore::Image& a, const hostcore::Image& b);
// "%g" of a float, for reasons.
std::string Number(double v);
// A parameter as "3 \"Name\"".
std::string Describe(const hostcore::ParameterInfo& p);
// Parameters whose value is a float the host sets (not text, file or buffer).
bool TakesFloat(const hostcore::ParameterInfo& p);

}  // namespace validate
