/*
 * Gets a static cost estimate of shader programs by passing their texts to an external tool
 * through a temporary folder. CompileForFamilies writes a subfolder per unit and a units.json,
 * runs the tool's translate step once, then its compile step once per family, with the family
 * chosen by an environment variable. Results are matched by position: a unit's place in the input
 * is its place in the tool's lists and in each family's units, on failure too. The process's own
 * environment changes during the run, so other threads must not use it meanwhile.
 */
#include "Arithmetic.h"

#include <GL/glcorearb.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/HostPlatform.h"

namespace cost {

const char* const kDefaultFamilies = "vangogh,navi23,gfx1100,renoir";
const char* const kShortFamily = "navi23";

namespace {
// The families Mesa's RADV takes by name (its amd_family names, lower case).
const char* const kFamilies[] = {"tahiti",    "pitcairn", "verde",     "oland",    "hainan",    "bonaire",  "kabini",
                                 "kaveri",    "hawaii",   "tonga",     "iceland",  "carrizo",   "fiji",     "stoney",
                                 "polaris10", "polaris11", "polaris12", "vegam",   "vega10",    "vega12",   "vega20",
                                 "raven",     "raven2",   "renoir",    "arcturus", "aldebaran", "navi10",   "navi12",
                                 "navi14",    "navi21",   "navi22",    "navi23",   "navi24",    "vangogh",  "rembrandt",
                                 "gfx1036",   "gfx1037",  "gfx1100",   "gfx1101",  "gfx1102",   "gfx1103"};
}  // namespace

// The match is exact and case-sensitive: "navi23" is known, "NAVI23" is not.
bool IsKnownFamily(const std::string& name) {
    for (const char* f : kFamilies)
        if (name == f) return true;
    return false;
}

std::string KnownFamilies() {
    std::string text;
    for (const char* f : kFamilies) text += (text.empty() ? "" : ", ") + std::string(f);
    return text;
}

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The name serves both as the extension of the stage's file and as its entry in units.json. Null,
// as for a compute shader, makes the caller mark the unit as skipped.
const char* StageName(unsigned type) {
    switch (type) {
    case GL_VERTEX_SHADER: return "vert";
    case GL_TESS_CONTROL_SHADER: return "tesc";
    case GL_TESS_EVALUATION_SHADER: return "tese";
    case GL_GEOMETRY_SHADER: return "geom";
    case GL_FRAGMENT_SHADER: return "frag";
    default: return nullptr;
    }
}

// Walks PATH colon by colon and ignores empty entries, so "/usr/bin::/bin" tests two folders. An
// unset PATH gives false. The test is that the name exists there, not that it can be run.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    for (size_t start = 0; start <= rest.size();) {
        const size_t colon = rest.find(':', start);
        const std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::error_code ec;
        if (!dir.empty() && fs::exists(fs::path(dir) / program, ec)) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

// Runs kyrshaderstats; its JSON, or a null with *error set.
json RunTool(const std::vector<std::string>& argv, std::string* error) {
    platform::ChildProcess child;
    if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutput, false, error)) return nullptr;
    std::string text;
    char buffer[8192];
    // The pipe is drained before Finish: a child whose report outgrows the pipe would block on its
    // write while this process waited for its exit.
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    const int status = child.Finish();
    if (!child.AbnormalEnd().empty()) {
        *error = "the driver stopped with " + child.AbnormalEnd() + " (it may not know this family, or fail on it)";
        return nullptr;
    }
    try {
        json j = json::parse(text);
        // A failing tool may still have written a report, and its own error text says more than
        // the bare exit status. Output that does not parse as JSON ends in the catch below,
        // whatever the status.
        if (status != 0 && j.is_object() && j.contains("error")) *error = j["error"].get<std::string>();
        else if (status != 0) *error = "kyrshaderstats exited with " + std::to_string(status);
        return status == 0 ? j : json(nullptr);
    } catch (const std::exception&) {
        *error = "kyrshaderstats exited with " + std::to_string(status) + " and no report";
        return nullptr;
    }
}

StageStats ReadStats(const json& unit) {
    StageStats s;
    s.ok = unit.value("ok", false);
    s.error = unit.value("error", "");
    if (!s.ok) return s;
    const json& v = unit["stats"];
    s.instructions = v.value("Instructions", 0.0);
    s.vgprs = v.value("VGPRs", 0.0);
    s.sgprs = v.value("SGPRs", 0.0);
    s.wavesPerSimd = v.value("Subgroups per SIMD", 0.0);
    s.inverseThroughput = v.value("Inverse Throughput", 0.0);
    s.latency = v.value("Latency", 0.0);
    s.codeBytes = v.value("Code size", 0.0);
    s.spilledVgprs = v.value("Spilled VGPRs", 0.0);
    s.waveSize = unit.value("subgroup_size", 64.0);
    // The cycle figures are built on the inverse throughput, so a report without it becomes a
    // failure; the default of 0 would pass for a shader that costs nothing.
    if (!v.contains("Inverse Throughput")) {
        s.ok = false;
        s.error = "the driver gave no throughput estimate (is its compiler ACO?)";
    }
    return s;
}

std::vector<FamilyStats> AllFail(const std::vector<std::string>& families, size_t units, const std::string& why) {
    std::vector<FamilyStats> out;
    for (const std::string& f : families) {
        FamilyStats fs;
        fs.family = f;
        fs.error = why;
        // Default StageStats have ok false. Giving a failed family its full count of them lets
        // callers index units by position without looking at the family's state first; the reason
        // stays on the family.
        fs.units.assign(units, StageStats{});
        out.push_back(fs);
    }
    return out;
}

}  // namespace

// Empty entries are dropped, so "navi23,,vega10" gives two names and an empty text none. Names are
// not checked here; IsKnownFamily does that.
std::vector<std::string> ParseFamilies(const std::string& text) {
    std::vector<std::string> out;
    if (text == "none") return out;
    for (size_t start = 0; start <= text.size();) {
        const size_t comma = text.find(',', start);
        const std::string f = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!f.empty()) out.push_back(f);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::vector<FamilyStats> CompileForFamilies(const std::vector<CompileUnit>& units,
                                            const std::vector<std::string>& families) {
    if (families.empty()) return {};
    const fs::path tool = fs::path(platform::ExecutablePath()).parent_path() / "kyrshaderstats";
    std::error_code ec;
    if (!fs::exists(tool, ec)) return AllFail(families, units.size(), "no " + tool.string());
    if (!OnPath("glslangValidator"))
        return AllFail(families, units.size(), "no glslangValidator on the PATH (Debian's glslang-tools)");

    // mkdtemp overwrites the six X's in place, so the string holds the real folder name once the
    // call succeeds.
    std::string pattern = (fs::temp_directory_path(ec) / "kyrcost-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return AllFail(families, units.size(), "cannot make a folder for the compile");
    const fs::path dir = pattern;
    json list = json::array();
    // A unit with an unusable stage is remembered here and still listed in units.json with its
    // other stages. Dropping it would shift the units after it against the tool's answers.
    std::vector<std::string> skipped(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const std::string name = "u" + std::to_string(i);
        fs::create_directories(dir / name, ec);
        json stages = json::array();
        for (const StageText& s : units[i].stages) {
            const char* stage = StageName(s.type);
            if (!stage) {
                skipped[i] = "a stage of a kind no draw compiles";
                continue;
            }
            std::ofstream(dir / name / (std::string("s.") + stage), std::ios::binary) << s.text;
            stages.push_back(stage);
        }
        list.push_back({{"dir", name}, {"stages", stages}, {"formats", units[i].formats}});
    }
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the tool starts.
    std::ofstream(dir / "units.json") << json{{"units", list}}.dump();

    // The children see the system's GL and Vulkan, not the counting interposer.
    const char* preload = std::getenv("LD_PRELOAD");
    // Copied before the variable is unset, because the pointer from getenv may not outlive a
    // change of the environment.
    const std::string savedPreload = preload ? preload : "";
    platform::UnsetEnvironment("LD_PRELOAD");
    platform::SetEnvironment("MESA_SHADER_CACHE_DISABLE", "true");
    const fs::path radv = "/usr/share/vulkan/icd.d/radeon_icd.x86_64.json";
    if (fs::exists(radv, ec)) platform::SetEnvironment("VK_ICD_FILENAMES", radv.c_str());

    std::vector<FamilyStats> out;
    std::string error;
    // The translation does not depend on the GPU family, so one run serves all the compiles below.
    const json translated = RunTool({tool.string(), "translate", dir.string()}, &error);
    if (translated.is_null()) {
        out = AllFail(families, units.size(), "the translation to SPIR-V failed: " + error);
    } else {
        for (const std::string& family : families) {
            FamilyStats f;
            f.family = family;
            // Set before the child starts, since the driver reads it in that process; each pass of
            // the loop replaces the last family.
            platform::SetEnvironment("RADV_FORCE_FAMILY", family.c_str());
            const json compiled = RunTool({tool.string(), "compile", dir.string()}, &f.error);
            f.ok = !compiled.is_null();
            if (f.ok) {
                f.device = compiled.value("device", "");
                f.driver = compiled.value("driver", "");
            }
            for (size_t i = 0; i < units.size(); ++i) {
                StageStats s;
                // The earliest cause wins: a skipped stage, then a failed translation, then the
                // unit's own compile, and the family's error when its whole run failed. Both
                // reports must hold an entry per unit in the order of units.json, as indexing a
                // const json array does not check the range.
                const json& t = translated["units"][i];
                if (!skipped[i].empty()) s.error = skipped[i];
                else if (!t.value("ok", false)) s.error = t.value("error", "not translated");
                else if (f.ok) s = ReadStats(compiled["units"][i]);
                else s.error = f.error;
                f.units.push_back(s);
            }
            out.push_back(f);
        }
    }
    platform::UnsetEnvironment("RADV_FORCE_FAMILY");
    if (!savedPreload.empty()) platform::SetEnvironment("LD_PRELOAD", savedPreload.c_str());
    fs::remove_all(dir, ec);
    return out;
}

}  // namespace cost
