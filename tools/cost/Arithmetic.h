// What a real GPU compiler makes of each program a plugin linked: the
// programs' own texts (not the counting copies) go through kyrshaderstats
// (beside kyrhost), which compiles them with AMD's production compiler on
// the null device of Mesa's RADV for each GPU family asked, a process per
// family. The figures are the compiler's static estimate, which weighs
// each block of a program by how often it guesses it runs: a loop it
// keeps kCompilerLoopTrips times (a loop in a loop 32), a side of a
// uniform branch half the time and of a divergent one three quarters.
#pragma once

#include <string>
#include <vector>

#include "CostApi.h"

namespace cost {

// The families compiled unless --families says otherwise.
extern const char* const kDefaultFamilies;
// The one family of the short report.
extern const char* const kShortFamily;
// Whether RADV knows the family by this name; the names, for a message.
bool IsKnownFamily(const std::string& name);
std::string KnownFamilies();
// The trips the compiler's estimate takes a loop at the top of a program
// to make (Mesa's ACO, every family).
constexpr double kCompilerLoopTrips = 8.0;
// The family the cost baselines keep their cycles for.
constexpr const char* kBaselineFamily = "navi23";

// One program as drawn into targets of one set of formats.
struct CompileUnit {
    std::vector<StageText> stages;
    std::vector<unsigned> formats;  // GL internal formats by output location
};

// The fragment stage's statistics, as the compiler gives them.
struct StageStats {
    bool ok = false;
    std::string error;  // why not, in the translator's or the driver's words
    double instructions = 0, vgprs = 0, sgprs = 0, wavesPerSimd = 0;
    double inverseThroughput = 0, latency = 0;  // cycles per wave, the compiler's own estimate
    double waveSize = 64;
    double codeBytes = 0, spilledVgprs = 0;
};

struct FamilyStats {
    std::string family;
    bool ok = false;
    std::string error;   // the whole family failed (the driver does not know it, or crashed)
    std::string device;  // "Null hardware (RADV NAVI23)"
    std::string driver;  // "Mesa 22.3.6"
    std::vector<StageStats> units;  // one per CompileUnit, in order
};

// Splits "a,b,c" (or "none": no family).
std::vector<std::string> ParseFamilies(const std::string& text);

// Compiles each unit for each family. When the tools are missing, every
// family fails with a message that says which.
std::vector<FamilyStats> CompileForFamilies(const std::vector<CompileUnit>& units,
                                            const std::vector<std::string>& families);

}  // namespace cost
