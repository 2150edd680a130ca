// The run and its children. A child reports on standard output in lines
// that start with kTag, so that whatever the plugin itself prints (on the
// same streams) can be told apart and kept for the log:
//   begin I NAME           check I of the group starts
//   result I PASS|FAIL NAME<TAB>REASON
//   call TEXT              the plugin is being called (the last one names a crash)
//   set TEXT               that call sets a parameter: "2 "Name" = -1"
//   hang SECONDS           a call has not returned for that long; the child ends
//   info TEXT              something for the log
//   done                   the group ran to its end
// and the repeatability child's verdicts: "repeatable 0|1", "frame-ms MS".
//
// This file: the child's side.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckHost.h"
#include "hostcore/Presets.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

#include "RunnerParts.h"

namespace validate {

namespace {

// ---- the child ----

std::mutex g_emitLock;
std::atomic<int64_t> g_callStarted{0};

}  // namespace

void Emit(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_emitLock);
    std::fflush(stdout);
    std::fputs((std::string("\n") + kTag + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

namespace {

const char* CodeName(uint32_t code) {
    const ffgl::CallCode* row = ffgl::FindCallCode(code);
    return row ? row->name : "code";
}

// The child's session, for the parameters' types in call texts.
const CheckHost* g_session = nullptr;

// Parameter `index` as the session knows it, or null.
const hostcore::ParameterInfo* KnownParameter(uint32_t index) {
    const std::vector<hostcore::ParameterInfo>* known = g_session ? g_session->KnownParameters() : nullptr;
    return known && index < known->size() ? &(*known)[index] : nullptr;
}

// Whether parameter `index` is known to take a pointer (text, file, buffer).
bool TakesPointer(uint32_t index) {
    const hostcore::ParameterInfo* p = KnownParameter(index);
    return p && !TakesFloat(*p);
}

// A parameter change as text: "2 \"Name\" = -1" (a name once the
// session has read the parameters). A text's address is not the same from
// run to run: only whether it is null.
std::string SetText(FFMixed input) {
    const auto* s = static_cast<const SetParameterStruct*>(input.PointerValue);
    const hostcore::ParameterInfo* known = KnownParameter(s->ParameterNumber);
    return (known ? Describe(*known) : std::to_string(s->ParameterNumber)) + " = " +
           (TakesPointer(s->ParameterNumber) ? (s->NewParameterValue.PointerValue ? "some text" : "null text")
                                             : Number(ffgl::FloatFromMixed(s->NewParameterValue)));
}

// One call as text: the code, what it carries where that is ours to read, the instance.
std::string CallText(uint32_t code, FFMixed input, void* instance) {
    char text[256];
    std::string detail;
    const void* p = input.PointerValue;
    switch (code) {
    case ffgl::kSetParameter:
        if (p) detail = "parameter " + SetText(input);
        break;
    case ffgl::kProcessOpenGL:
        if (p) {
            const auto* f = static_cast<const ProcessOpenGLStruct*>(p);
            detail = std::to_string(f->numInputTextures) + " inputs, framebuffer " + std::to_string(f->HostFBO);
            if (f->numInputTextures > 0 && !f->inputTextures)
                detail += ", a null list of input textures";
            else if (f->numInputTextures > 0 && !f->inputTextures[0])
                detail += ", a null input texture record";
            else if (f->numInputTextures > 0)
                detail += ", " + std::to_string(f->inputTextures[0]->Width) + "x" + std::to_string(f->inputTextures[0]->Height);
        }
        break;
    case ffgl::kInstantiateGL:
    case ffgl::kResize:
        if (p) {
            const auto* v = static_cast<const FFGLViewportStruct*>(p);
            detail = std::to_string(v->width) + "x" + std::to_string(v->height);
        }
        break;
    case ffgl::kSetTime:
        if (p) detail = Number(*static_cast<const double*>(p)) + " s";
        break;
    case ffgl::kSetBeatInfo:
        if (p) {
            const auto* b = static_cast<const SetBeatinfoStruct*>(p);
            detail = Number(b->bpm) + " bpm, phase " + Number(b->barPhase);
        }
        break;
    default:
        break;
    }
    const ffgl::CallCode* row = ffgl::FindCallCode(code);
    const bool pointerInput = row && row->input == ffgl::CallInput::Record;
    if (detail.empty()) detail = pointerInput ? (p ? "record" : "null record") : "input " + std::to_string(input.UIntValue);
    // No address: the same run gives the same report.
    std::snprintf(text, sizeof text, "%s(%u) %s, %s", CodeName(code), code, detail.c_str(),
                  instance ? "on an instance" : "without an instance");
    return text;
}

void BeforeCall(uint32_t code, FFMixed input, void* instance) {
    Emit("call " + CallText(code, input, instance));
    if (code == ffgl::kSetParameter && input.PointerValue) Emit("set " + SetText(input));
    g_callStarted = platform::SteadyClockNanos();
}

void AfterCall() { g_callStarted = 0; }

// Ends the child when one call runs past the limit.
void Watchdog() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int64_t started = g_callStarted;
        if (started != 0 && platform::SteadyClockNanos() - started > int64_t(kCallLimitSeconds) * 1000000000) {
            Emit("hang " + std::to_string(kCallLimitSeconds));
            std::_Exit(3);
        }
    }
}

uint64_t NameHash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

int RunGroup(const Settings& settings, const std::string& groupName, int from) {
    if (groupName == kRepeatabilityChild) {
        platform::EndProcessOnCrash();
        std::thread(Watchdog).detach();
        CheckHost session(settings);
        std::string error;
        if (!session.Open(&error)) {
            Emit("unloadable " + error);
            Emit("done");
            return 0;
        }
        const bool repeatable = session.Repeatable();
        const double frameMs = session.FastestFrameMilliseconds();
        session.Close();
        Emit(std::string("repeatable ") + (repeatable ? "1" : "0"));
        if (frameMs >= 0.0) Emit("frame-ms " + Number(frameMs));
        Emit("done");
        return 0;
    }
    const Group* group = nullptr;
    for (const Group& g : Groups())
        if (groupName == g.name) group = &g;
    if (!group) {
        std::fprintf(stderr, "kyrhost: no group \"%s\"\n", groupName.c_str());
        return 2;
    }
    const std::vector<Check> checks = ChecksAt(*group, settings);

    platform::EndProcessOnCrash();
    std::thread(Watchdog).detach();
    CheckHost session(settings);
    g_session = &session;
    struct Forget {
        ~Forget() { g_session = nullptr; }
    } forget;  // before the session goes
    session.host.SetCallObserver({BeforeCall, AfterCall});
    std::string error;
    if (!session.Open(&error)) {
        Emit("info cannot load " + settings.plugin + ": " + error);
        Emit("result 0 FAIL load\t" + error);
        Emit("done");
        return 0;
    }
    if (const PluginInfoStruct* info = session.host.Info()) {
        const std::string name(info->PluginName, strnlen(info->PluginName, 16));
        const std::string id(info->PluginUniqueID, strnlen(info->PluginUniqueID, 4));
        Emit("info plugin \"" + name + "\" (" + id + ")");
    }
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < checks.size(); ++i) {
        const Check& c = checks[i];
        Emit("begin " + std::to_string(i) + " " + c.name);
        session.rng.seed(settings.seed ^ NameHash(std::string(group->name) + "." + c.name));
        std::string why;
        const Outcome o = c.needs == Needs::GLContext && !session.EnsureGL(&why) ? Fail("no GL context: " + why)
                                                                                   : c.run(session);
        std::string reason = o.reason;
        for (char& ch : reason)
            if (ch == '\n' || ch == '\t') ch = ' ';
        Emit("result " + std::to_string(i) + (o.passed ? " PASS " : " FAIL ") + c.name + "\t" + reason);
    }
    session.Close();
    Emit("done");
    return 0;
}

}  // namespace validate
