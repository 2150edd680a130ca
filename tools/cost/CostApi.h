// What `kyrhost cost` asks of the GL interposer (libkyrcost.so, preloaded
// into its own process): it sees every GL call of the process, rewrites
// the fragment shaders a plugin compiles so that they count their texel
// fetches, and counts each draw the plugin makes while a frame is measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ShaderInstrument.h"

namespace cost {

// One draw (or a blit or clear) as counted. A pass is a program drawing
// into a target of one size; draws of the same pass add up.
struct DrawCount {
    std::string program;  // the program's label, or a name from its fragment text; "blit", "clear"
    unsigned programId = 0;  // the GL program drawn with (0 for a blit or a clear)
    std::vector<unsigned> formats;  // the internal format of each colour output drawn to, by location
    int width = 0, height = 0;  // the target's size (its first colour attachment)
    double draws = 0;
    double fragments = 0;      // fragments shaded (counted by the instrumented shader; else the invocations)
    double invocations = 0;    // fragment shader invocations as the driver counts them (pipeline
                               // statistics: lanes of partly covered blocks and helpers included)
    double texels = 0;         // texels fetched by the fragments
    double bytesWritten = 0;   // samples that passed, times the bytes of the colour attachments
    bool texelsCounted = true; // false when the program could not be instrumented
    bool pointsOrLines = false;  // drawn as points or lines (whose fragments the driver counts otherwise)
    // Per loop of the fragment shader (as ProgramInfo::loops lists them):
    // the trips all fragments made, and the fewest and most one fragment made.
    std::vector<double> loopTrips, loopMin, loopMax;
};

// A stage of a program as the plugin gave its text.
struct StageText {
    unsigned type = 0;  // GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, ...
    std::string text;
};



struct ProgramInfo {
    unsigned id = 0;
    std::string name;
    bool instrumented = false;
    std::string note;  // why not, when not
    std::vector<StageText> stages;  // the texts linked, fragment stage last
    std::vector<LoopSite> loops;
};

// A program the plugin linked, or one whose build a call of the plugin
// waited for: it asked for the link's outcome (or drew with it) before the
// driver had said the build was complete (GL_COMPLETION_STATUS_KHR), so the
// call held the thread until the compile ended.
struct ProgramEvent {
    enum class Kind { Linked, Waited };
    Kind kind = Kind::Linked;
    unsigned id = 0;
    std::string name;
};

struct MemoryCount {
    uint64_t textureBytes = 0, renderbufferBytes = 0, bufferBytes = 0;
    int textures = 0, renderbuffers = 0, buffers = 0;
};

class CostApi {
public:
    // While true, the calls come from the plugin: its fragment shaders are
    // instrumented and what it allocates is its own.
    virtual void SetInPlugin(bool on) = 0;
    // While true (and in the plugin), each draw is counted.
    virtual void SetMeasuring(bool on) = 0;
    // The draws counted since the last call, in the order they came.
    virtual std::vector<DrawCount> TakeDraws() = 0;
    // What the plugin's objects alive now hold.
    virtual MemoryCount Memory() const = 0;
    // Every program the plugin linked.
    virtual std::vector<ProgramInfo> Programs() const = 0;
    // The programs the plugin linked and waited for since the last call,
    // in the order they came.
    virtual std::vector<ProgramEvent> TakeProgramEvents() = 0;
    // Whether the driver counts fragment invocations; empty when it does.
    virtual std::string Limitation() const = 0;

protected:
    ~CostApi() = default;
};

}  // namespace cost

// Exported by the interposer; found with dlsym(RTLD_DEFAULT, ...).
extern "C" cost::CostApi* kyrcost_api();
