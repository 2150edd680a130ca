/*
 * Measures what frames cost in two independent ways. PassTimer brackets the passes of a frame with
 * elapsed-time queries, waits for their results at the end of the frame and prints averages to
 * stderr. PerfLog stamps the start and end of whole frames, collects the GPU times some frames
 * later without waiting, and appends one line per window to a log file. PassTimer is one object
 * for the process with a set of queries per GL context; PerfLog instances share only the decision
 * whether and where to log.
 */
#include "Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "sdk/FFGLPluginInfo.h"

namespace diagnostics {

namespace {

// Decided once, while the library is loaded.
const bool g_passTimesRequested = platform::EnvironmentHas("FX_PASS_TIMES");

constexpr double kCheckSeconds = 3.0;
constexpr double kWindowSeconds = 5.0;
constexpr double kEvaluationAheadLimit = 10.0;

double SteadySeconds() { return static_cast<double>(platform::SteadyClockNanos()) / 1e9; }
double (*g_clock)() = SteadySeconds;

// Shared by all instances: whether the log is on and where it goes.
struct PerfProcessState {
    bool enabled = false;
    std::string folder;
    double nextEvaluation = 0.0;
};
// Built on first call, so it doesn't depend on the order in which globals are initialised.
PerfProcessState& ProcessState() {
    static PerfProcessState state;
    return state;
}

// The KyrFX folder candidates, made on first use and kept.
const std::vector<std::string>& Candidates() {
    static const std::vector<std::string> folders = platform::KyrFXFolderCandidates();
    return folders;
}

}  // namespace

double MonotonicSeconds() { return g_clock(); }

void testing::SetMonotonicClock(double (*clock)()) { g_clock = clock ? clock : SteadySeconds; }
void testing::ResetPerfLogProcessState() { ProcessState() = PerfProcessState{}; }

// ------------------------------------------------------------- pass timer

PassTimer::PassTimer() : enabled(g_passTimesRequested) {}

PassTimer& PassTimer::Process() {
    static PassTimer timer;
    return timer;
}

// Query names belong to a GL context, so the set is looked up by the current one. The pointer
// leads into `contexts` and holds only until Join or Leave changes that vector.
PassTimer::ContextQueries* PassTimer::Current() {
    const platform::GLContextHandle context = platform::CurrentGLContext();
    for (ContextQueries& q : contexts)
        if (q.context == context) return &q;
    return nullptr;
}

void PassTimer::Join() {
    if (!enabled) return;
    // A further user in the same context shares its queries and is only counted.
    if (ContextQueries* q = Current()) {
        ++q->users;
        return;
    }
    ContextQueries q{platform::CurrentGLContext(), {}, {}, 1};
    glGenQueries(kSlotCount, q.names);
    contexts.push_back(q);
}

void PassTimer::Leave() {
    ContextQueries* q = Current();
    // Only the last user deletes the queries. The context it joined in must be current, both to
    // find the set and to delete the names.
    if (!q || --q->users > 0) return;
    glDeleteQueries(kSlotCount, q->names);
    contexts.erase(contexts.begin() + (q - contexts.data()));
}

void PassTimer::Open(Slot slot) {
    if (!enabled) return;
    ContextQueries* q = Current();
    if (!q) return;
    // GL allows one active elapsed-time query at a time, so opening a slot ends the one before it;
    // passes need no closing call.
    if (open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        open = -1;
    }
    GLint busy = 0;
    // Still busy after our own query ended means other code is timing. Beginning here would be a
    // GL error, so the slot goes unmeasured.
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &busy);
    if (busy != 0) return;
    const int k = static_cast<int>(slot);
    glBeginQuery(GL_TIME_ELAPSED, q->names[k]);
    q->pending[k] = true;
    open = k;
}

void PassTimer::EndOfFrame() {
    if (!enabled) return;
    if (open >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        open = -1;
    }
    if (ContextQueries* q = Current()) {
        for (int k = 0; k < kSlotCount; ++k) {
            if (!q->pending[k]) continue;
            GLuint64 nanoseconds = 0;
            // Reading the result blocks until the GPU has finished the pass, so frames run slower
            // while this timer is on.
            glGetQueryObjectui64v(q->names[k], GL_QUERY_RESULT, &nanoseconds);
            accumulated[k] += static_cast<double>(nanoseconds) / 1e6;
            q->pending[k] = false;
        }
    }
    ++frames;
    if (frames % kReportFrames != 0) return;
    const double n = kReportFrames;
    std::string line = "passes ms:";
    for (int k = 0; k < kSlotCount; ++k) {
        char figure[64];
        // Divided by all frames of the report, not by those in which the slot ran: a pass of 2 ms
        // in half the frames shows 1.000.
        lastReport[k] = accumulated[k] / n;
        std::snprintf(figure, sizeof figure, " %s %.3f", kSlotNames[k], lastReport[k]);
        line += figure;
    }
    ++reports;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::fill(std::begin(accumulated), std::end(accumulated), 0.0);
}

// -------------------------------------------------------- performance log

void PerfLog::StartWindow(double now) {
    windowEnd = now + kWindowSeconds;
    windowStart = now;
    frames = 0;
    gpuSamples = 0;
    cpuTotal = cpuMax = 0.0;
    gpuTotal = gpuMax = 0.0;
}

// At most once every 3 s per instance; the process-wide state at most once
// every 3 s for all of them (or when its time lies implausibly far ahead).
void PerfLog::Evaluate(double now) {
    nextCheck = now + kCheckSeconds;
    PerfProcessState& process = ProcessState();
    // The second test covers a clock that now reads far lower: with the next evaluation at 500 and
    // now at 20, waiting would take 480 s, so it evaluates at once.
    if (now >= process.nextEvaluation || process.nextEvaluation - now > kEvaluationAheadLimit) {
        process.nextEvaluation = now + kCheckSeconds;
        process.enabled = platform::EnvironmentHas("FX_PERF");
        process.folder.clear();
        for (const std::string& candidate : Candidates()) {
            // The name is appended without a separator, so a candidate must end in one. The first
            // folder with this file turns the log on, even without the environment variable.
            if (platform::PathExists(candidate + "perf_on")) {
                process.enabled = true;
                process.folder = candidate;
                break;
            }
        }
        // Turned on by the environment variable alone, the log goes to the first candidate.
        if (process.enabled && process.folder.empty() && !Candidates().empty()) process.folder = Candidates().front();
    }
    folder = process.folder;
    if (!process.enabled) {
        on = false;
        return;
    }
    // Only the change from off to on starts a window; later checks leave the running totals alone.
    if (!on) StartWindow(now);
    on = true;
}

void PerfLog::FrameStart() {
    const double now = MonotonicSeconds();
    if (now >= nextCheck)
        Evaluate(now);
    if (!on) return;
    frameStart = now;
    if (!created) {
        // Pair i uses query 2 * i for the start of a frame and 2 * i + 1 for its end.
        glGenQueries(2 * kPairs, queries);
        created = true;
        std::fill(std::begin(pending), std::end(pending), false);
        ring = 0;
    }
    // Results of earlier frames, only when the GPU has them: never wait.
    for (int i = 0; i < kPairs; ++i) {
        if (!pending[i]) continue;
        GLuint available = GL_FALSE;
        // Asking for the end stamp is enough: it was issued after the start stamp, which is then
        // ready too.
        glGetQueryObjectuiv(queries[2 * i + 1], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available != GL_TRUE) continue;
        GLuint64 begin = 0, end = 0;
        glGetQueryObjectui64v(queries[2 * i], GL_QUERY_RESULT, &begin);
        glGetQueryObjectui64v(queries[2 * i + 1], GL_QUERY_RESULT, &end);
        pending[i] = false;
        // The stamps are unsigned, so an end before the start would wrap to a huge time; such a
        // pair is dropped.
        if (end > begin) {
            const double gpu = static_cast<double>(end - begin) / 1e6;
            ++gpuSamples;
            gpuTotal += gpu;
            gpuMax = std::max(gpuMax, gpu);
        }
    }
    // If this pair still awaits its result, the frame gets no GPU sample. FrameEnd makes the same
    // test, and nothing in between changes the answer, so both stamps are written or neither.
    if (!pending[ring]) glQueryCounter(queries[2 * ring], GL_TIMESTAMP);
}

void PerfLog::FrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    if (!on) return;
    const double now = MonotonicSeconds();
    if (created && !pending[ring]) {
        glQueryCounter(queries[2 * ring + 1], GL_TIMESTAMP);
        pending[ring] = true;
        ring = (ring + 1) % kPairs;
    }
    const double cpu = (now - frameStart) * 1000.0;
    ++frames;
    cpuTotal += cpu;
    cpuMax = std::max(cpuMax, cpu);
    // The window closes with the first frame at or after its end, so it can run longer than 5 s;
    // WriteLine therefore divides by the measured span.
    if (now < windowEnd) return;
    // A folder or file that cannot be used loses this window's line only.
    WriteLine(now, viewportWidth, viewportHeight, renderScale);
    StartWindow(now);
}

// The plugin's name is the registered record's, as the host lists it.
void PerfLog::WriteLine(double now, int width, int height, float scale) {
    std::FILE* file = platform::OpenFile(folder + "perf.log", "ab");
    if (!file) return;
    // The lower limit keeps the frame rate from dividing by zero.
    const double seconds = std::max(now - windowStart, 0.001);
    // A window without a finished GPU sample shows -1 as its average.
    const double gpu = gpuSamples > 0 ? gpuTotal / gpuSamples : -1.0;
    std::fprintf(file,
                 "%s  %-16.16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
                 platform::LocalTimeText().c_str(), ffgl::RegisteredPluginName().c_str(), width, height, static_cast<double>(scale) * 100.0,
                 frames / seconds, gpu, gpuMax, cpuTotal / std::max(frames, 1), cpuMax);
    std::fclose(file);
}

void PerfLog::Release() {
    // Needs the GL context that made the queries. Results still pending are given up, and the next
    // FrameStart with the log on makes new queries.
    if (created) glDeleteQueries(2 * kPairs, queries);
    std::fill(std::begin(queries), std::end(queries), 0u);
    created = false;
    std::fill(std::begin(pending), std::end(pending), false);
}

}  // namespace diagnostics
