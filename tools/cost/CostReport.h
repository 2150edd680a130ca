// What `kyrhost cost` measured, and how it reports it: the passes of a
// frame with their counts and loops, the compilers' arithmetic for them,
// the model of a frame's time, the printed and JSON reports, and the
// check against a baseline.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Arithmetic.h"
#include "CostApi.h"

namespace cost {

struct Loop {
    LoopSite site;
    double trips = 0, fewest = 0, most = 0;
    int variant = -1;  // the compile unit with this loop made a single pass; -1 when not split
};

struct Pass {
    std::string program;
    std::string target;
    double draws = 0, fragments = 0, invocations = 0, texels = 0, bytesWritten = 0;
    bool texelsCounted = true;
    bool pointsOrLines = false;
    unsigned programId = 0;
    std::vector<unsigned> formats;
    std::vector<Loop> loops;
    int unit = -1;  // the compile unit of its program and formats; -1 for a blit or a clear
};

struct Totals {
    double fragments = 0, invocations = 0, texels = 0, bytesWritten = 0;
};

// What the compilers make of the passes: per family, per pass.
struct Arithmetic {
    std::vector<FamilyStats> families;
    // The stats of a pass for family `f`; null when it has none.
    const StageStats* Of(size_t f, const Pass& p) const {
        if (p.unit < 0 || f >= families.size()) return nullptr;
        const StageStats& s = families[f].units[static_cast<size_t>(p.unit)];
        return s.ok ? &s : nullptr;
    }
    // Cycles a frame of the pass takes on one SIMD, summed over its waves.
    static double Cycles(const Pass& p, const StageStats& s) {
        return s.waveSize > 0 ? p.fragments * s.inverseThroughput / s.waveSize : 0.0;
    }
    // The pass's inverse throughput with the body of each split loop
    // weighed by its measured mean trips per fragment in place of the
    // compiler's kCompilerLoopTrips; false when no loop of it splits.
    bool Weighted(size_t f, const Pass& p, double* inverseThroughput) const {
        const StageStats* s = Of(f, p);
        if (!s) return false;
        double it = s->inverseThroughput;
        bool any = false;
        for (const Loop& l : p.loops) {
            double body = 0;
            if (!Body(f, p, l, &body)) continue;
            it -= body * (kCompilerLoopTrips - Trips(p, l));
            any = true;
        }
        *inverseThroughput = std::max(it, 0.0);
        return any;
    }
    // A split loop's body: cycles per wave for one trip.
    bool Body(size_t f, const Pass& p, const Loop& l, double* cycles) const {
        const StageStats* s = Of(f, p);
        if (!s || l.variant < 0) return false;
        const StageStats& once = families[f].units[static_cast<size_t>(l.variant)];
        if (!once.ok || once.inverseThroughput >= s->inverseThroughput) return false;
        *cycles = (s->inverseThroughput - once.inverseThroughput) / (kCompilerLoopTrips - 1.0);
        return true;
    }
    static double Trips(const Pass& p, const Loop& l) { return p.fragments > 0 ? l.trips / p.fragments : 0.0; }
    int Family(const std::string& name) const {
        for (size_t i = 0; i < families.size(); ++i)
            if (families[i].family == name && families[i].ok) return static_cast<int>(i);
        return -1;
    }
};

inline constexpr const char* kStaticNote =
    "the compiler's static estimate, which takes each loop it keeps to run 8 times (one inside another 32) and each "
    "side of a branch to run half the time (uniform) or three quarters (divergent)";
inline constexpr const char* kWeightedNote =
    "the same with the body of each loop of main whose trips differ between fragments weighed by its measured "
    "mean trips per fragment (the body's cost split off by compiling the program with that loop made one pass; "
    "lanes of a wave that make unlike trips all wait for the most, so where they differ this is the low end)";

// A byte count for people: "1.2 MB".
std::string Bytes(double b);
// One pass's figures; per output pixel where `pixels` is above 0.
nlohmann::json PassJson(const Pass& p, const Arithmetic& a, double pixels);
// The model: each pass takes the longest of its four demands.
nlohmann::json Model(const std::vector<Pass>& passes, const Arithmetic& arithmetic, bool print);
double FrameCycles(const std::vector<Pass>& passes, const Arithmetic& a, size_t family);
// The same with the split loops weighed by their trips; false when no loop splits.
bool WeightedFrameCycles(const std::vector<Pass>& passes, const Arithmetic& a, size_t family, double* cycles);
// Cycles per output pixel of each pass for each family, then each
// family's statistics of each program, the loops' measured trips and what
// did not compile.
void PrintArithmetic(const std::vector<Pass>& passes, const Arithmetic& a, double pixels);
// Each figure of each pass against the baseline's; false when one rose
// beyond the tolerance (or a pass is new), after naming it.
bool CheckBaseline(const std::string& path, const std::vector<Pass>& passes, const Totals& perPixel, double pixels,
                   double tolerance, const Arithmetic& arithmetic);

}  // namespace cost
