// Every parameter at its bounds (conformance), past them and at values no
// knob makes (robustness), with a frame after each: the plugin answers and
// keeps drawing. Whether
// the output is valid premultiplied is judged against the default
// parameters' frames, so that a plugin whose every frame is off fails the
// frames group, not this one.
#include <cmath>
#include <cstring>
#include <limits>

#include "CheckHost.h"

namespace validate {

namespace {

constexpr uint32_t kWidth = 64, kHeight = 36;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A fresh instance whose parameters a check changes, frame by frame; the
// default parameters' frames say whether this plugin's output is valid
// premultiplied to begin with.
class ParameterSession {
public:
    explicit ParameterSession(CheckHost& session) : s(session) {}
    bool Open(std::string* why) {
        if (!s.Open(hosted, kWidth, kHeight, why)) return false;
        instance = hosted.Id();
        WatchedFrame r = Watch(hosted, Next());
        r = Watch(hosted, Next());
        baselineValid = r.result == ffgl::kSuccess && s.ColourFault(r.output).empty();
        return true;
    }
    void Close() {
        hosted.Close();
        instance = nullptr;
    }
    // A frame after a change; "" when it went well.
    std::string Frame(const std::string& after, const FrameOptions& o = {}) {
        const WatchedFrame r = Watch(hosted, Next(), o);
        while (glGetError() != GL_NO_ERROR) {
        }
        if (r.result != ffgl::kSuccess) return "the frame after " + after + " was refused";
        if (baselineValid) {
            const std::string fault = s.ColourFault(r.output);
            if (!fault.empty()) return "after " + after + ": " + fault;
        }
        return std::string();
    }
    std::string SetAndFrame(const hostcore::ParameterInfo& p, float v, bool mustSucceed, const std::string& note = "") {
        const std::string what = "setting parameter " + Describe(p) + " to " + Number(v) + note;
        const uint32_t r = s.host.SetFloat(instance, p.index, v);
        if (mustSucceed && r != ffgl::kSuccess) return what + " answered " + std::to_string(r);
        if (r != ffgl::kSuccess && r != ffgl::kFail) return what + " answered " + std::to_string(r) + ", neither SUCCESS nor FAIL";
        return Frame(what);
    }
    void Restore(const hostcore::ParameterInfo& p) { s.host.SetFloat(instance, p.index, p.defaultValue); }
    void* Instance() const { return instance; }

private:
    double Next() { return (frame++) / 30.0; }
    CheckHost& s;
    hostcore::Instance hosted;
    void* instance = nullptr;
    bool baselineValid = false;
    int frame = 0;
};

// Runs `body` for every float parameter in one session; the first reason fails.
template <typename Body>
Outcome ForEachParameter(CheckHost& s, Body body) {
    ParameterSession session(s);
    std::string why;
    if (!session.Open(&why)) return Fail(why);
    for (const hostcore::ParameterInfo& p : s.Parameters()) {
        if (!TakesFloat(p)) continue;
        why = body(session, p);
        session.Restore(p);
        if (!why.empty()) break;
    }
    session.Close();
    return why.empty() ? Pass() : Fail(why);
}

std::vector<float> Bounds(const hostcore::ParameterInfo& p) {
    if (p.type == ffgl::kTypeOption) return p.elementValues;
    if (p.type == ffgl::kTypeBoolean || p.type == ffgl::kTypeEvent) return {0.0f, 1.0f, 0.0f};
    return {p.range.min, p.range.max, p.defaultValue};
}

Outcome AtBounds(CheckHost& s) {
    return ForEachParameter(s, [](ParameterSession& b, const hostcore::ParameterInfo& p) {
        for (float v : Bounds(p)) {
            const std::string why = b.SetAndFrame(p, v, true);
            if (!why.empty()) return why;
        }
        return std::string();
    });
}

// No conforming host sends a value beyond the declared range: surviving one
// (and still drawing valid output) is robustness.
Outcome OutOfRange(CheckHost& s) {
    return ForEachParameter(s, [](ParameterSession& b, const hostcore::ParameterInfo& p) {
        const float span = p.range.max - p.range.min;
        const std::string note = " (beyond its declared range " + Number(p.range.min) + ".." + Number(p.range.max) +
                                 ", which no conforming host sends)";
        for (float v : {p.range.min - span, p.range.max + span, -1e30f, 1e30f, p.range.min - 1e-3f}) {
            const std::string why = b.SetAndFrame(p, v, false, note);
            if (!why.empty()) return why;
        }
        return std::string();
    });
}

Outcome NonFinite(CheckHost& s) {
    return ForEachParameter(s, [&s](ParameterSession& b, const hostcore::ParameterInfo& p) {
        for (float v : {kNaN, kInf, -kInf}) {
            std::string why = b.SetAndFrame(p, v, false);
            if (!why.empty()) return why;
            // It reads back as sent, or as a finite value the plugin chose
            // instead, and its display text is still text.
            const float got = s.host.GetFloat(b.Instance(), p.index);
            const bool echoed = std::isnan(v) ? std::isnan(got) : got == v;
            if (!std::isfinite(got) && !echoed)
                return "parameter " + Describe(p) + " set to " + Number(v) + " reads back " + Number(got);
            const char* text = static_cast<const char*>(
                s.host.Call(ffgl::kGetParameterDisplay, ffgl::MixedU32(p.index), b.Instance()).PointerValue);
            if (!text || text == ffgl::FailPointer().PointerValue)
                return "parameter " + Describe(p) + ": no display text after a set to " + Number(v);
            if (strnlen(text, 256) == 256) return "parameter " + Describe(p) + ": display text not terminated";
        }
        return std::string();
    });
}

Outcome Readback(CheckHost& s) {
    return ForEachParameter(s, [&s](ParameterSession& b, const hostcore::ParameterInfo& p) {
        // A value the knob can take reads back as sent (to float rounding
        // of a plugin that stores it scaled). An event fires and does not
        // hold its value; a text parameter holds text.
        if (p.type == ffgl::kTypeEvent || p.type == ffgl::kTypeText) return std::string();
        std::vector<float> values = Bounds(p);
        if (p.type != ffgl::kTypeOption && p.type != ffgl::kTypeBoolean && p.type != ffgl::kTypeEvent) {
            float mid = 0.5f * (p.range.min + p.range.max);
            if (p.type == ffgl::kTypeInteger) mid = std::floor(mid);
            values.push_back(mid);
        }
        for (float v : values) {
            s.host.SetFloat(b.Instance(), p.index, v);
            const float got = s.host.GetFloat(b.Instance(), p.index);
            const float slack = 4.0f * std::numeric_limits<float>::epsilon() * std::max(1.0f, std::fabs(v));
            if (!(std::fabs(got - v) <= slack))
                return "parameter " + Describe(p) + " set to " + Number(v) + " reads back " + Number(got);
        }
        return std::string();
    });
}

Outcome TimeAndBeat(CheckHost& s) {
    ParameterSession session(s);
    std::string why;
    if (!session.Open(&why)) return Fail(why);
    const double dInf = std::numeric_limits<double>::infinity();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    for (double t : {0.0, 0.0, 1e-9, 86400.0 * 365.0, 1e300, -5.0, dNaN, dInf, -dInf, 1.0, 0.5}) {
        const uint32_t r = s.host.SetTime(session.Instance(), t);
        if (r != ffgl::kSuccess && r != ffgl::kFail) {
            why = "SET_TIME " + Number(t) + " answered " + std::to_string(r);
            break;
        }
        why = session.Frame("SET_TIME " + Number(t), {.setTime = false});
        if (!why.empty()) break;
    }
    const struct {
        float bpm, phase;
    } beats[] = {{kNaN, 0.5f}, {0.0f, 0.0f}, {-120.0f, 0.5f}, {1e9f, 5.0f}, {120.0f, kNaN}, {kInf, -kInf}, {120.0f, 0.25f}};
    for (const auto& beat : beats) {
        if (!why.empty()) break;
        s.host.SetBeat(session.Instance(), beat.bpm, beat.phase);
        why = session.Frame("SET_BEATINFO " + Number(beat.bpm) + " bpm, phase " + Number(beat.phase), {.setTime = false});
    }
    session.Close();
    return why.empty() ? Pass() : Fail(why);
}

}  // namespace

std::vector<Check> ParameterChecks() {
    return {
        {"bounds", 1, AtBounds, Grade::Conformance, Needs::GLContext},
        {"out-of-range", kRobustnessStrictness, OutOfRange, Grade::Robustness, Needs::GLContext},
        {"non-finite", kRobustnessStrictness, NonFinite, Grade::Robustness, Needs::GLContext},
        {"readback", 3, Readback, Grade::Conformance, Needs::GLContext},
        {"time-and-beat", 1, TimeAndBeat, Grade::Conformance, Needs::GLContext},
    };
}

}  // namespace validate
