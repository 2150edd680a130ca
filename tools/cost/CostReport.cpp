/*
 * Turns the counted passes of a frame and the compiler's static figures into JSON, printed tables,
 * a modelled frame time and a verdict against a stored baseline. Counts stay whole-frame totals
 * through the sums and are divided by the output pixels mainly where they are shown or stored. A
 * pass's unit is its index into each family's units, and a negative one marks a pass with no
 * compiled program. Passes without statistics add nothing to cycle sums, so those sums can be
 * partial, and the output marks such gaps with a dash or a note.
 */
#include "CostReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

// The extern is needed: a const pointer at namespace scope has internal linkage otherwise, and the
// definition elsewhere would not be found.
extern const char* const kGpuModels;  // gpu_models.json, embedded

namespace cost {

using nlohmann::json;

// The unit is chosen before rounding: 1536 gives "1.5 KiB", while 1048575, one byte short of a
// MiB, gives "1024.0 KiB".
std::string Bytes(double b) {
    char text[32];
    if (b >= 1024.0 * 1024.0) std::snprintf(text, sizeof text, "%.1f MiB", b / (1024.0 * 1024.0));
    else if (b >= 1024.0) std::snprintf(text, sizeof text, "%.1f KiB", b / 1024.0);
    else std::snprintf(text, sizeof text, "%.0f B", b);
    return text;
}

// Draws, fragments, texels and bytes are written as totals; the cycle figures named per output
// pixel are the ones divided by pixels, which must therefore not be zero.
json PassJson(const Pass& p, const Arithmetic& a, double pixels) {
    json j{{"program", p.program}, {"target", p.target}, {"draws", p.draws},
           {"fragments", p.fragments}, {"invocations", p.invocations}, {"texels", p.texels}, {"bytes_written", p.bytesWritten},
           {"texels_counted", p.texelsCounted}};
    if (p.unit >= 0) j["formats"] = p.formats;  // GL internal formats of the outputs, by location
    if (p.unit >= 0 && !a.families.empty()) {
        json per = json::object();
        for (size_t f = 0; f < a.families.size(); ++f) {
            const StageStats& s = a.families[f].units[static_cast<size_t>(p.unit)];
            // A family that could not compile the program keeps its entry, with the error in place
            // of the figures, so a reader can tell a failure from a family that was not asked for.
            if (!s.ok) {
                per[a.families[f].family] = {{"error", s.error}};
                continue;
            }
            per[a.families[f].family] = {{"instructions", s.instructions}, {"vgprs", s.vgprs}, {"sgprs", s.sgprs},
                                         {"waves_per_simd", s.wavesPerSimd},
                                         {"inverse_throughput", s.inverseThroughput}, {"latency", s.latency},
                                         {"wave_size", s.waveSize}, {"code_bytes", s.codeBytes},
                                         {"spilled_vgprs", s.spilledVgprs},
                                         {"cycles_per_output_pixel", Arithmetic::Cycles(p, s) / pixels}};
            // Weighted succeeds when the trips can be applied to this pass, and gives a
            // replacement for the inverse throughput, in cycles per wave. Dividing by the wave
            // size makes it cycles per fragment: with one fragment per output pixel, 320 cycles in
            // a wave of 64 come to 5 cycles per pixel.
            double weighted = 0;
            if (a.Weighted(f, p, &weighted))
                per[a.families[f].family]["trip_weighted"] = {
                    {"inverse_throughput", weighted},
                    {"cycles_per_output_pixel", p.fragments * weighted / s.waveSize / pixels}};
        }
        j["arithmetic"] = per;
    }
    if (!p.loops.empty()) {
        json loops = json::array();
        for (const Loop& l : p.loops) {
            json loop{{"line", l.site.line}, {"header", l.site.header},
                      {"mean_trips", Arithmetic::Trips(p, l)}, {"fewest", l.fewest}, {"most", l.most}};
            // Families for which no body cost can be derived are left out, and the key is missing
            // altogether when that leaves none.
            json body = json::object();
            for (size_t f = 0; f < a.families.size(); ++f)
                if (double cycles = 0; a.Body(f, p, l, &cycles)) body[a.families[f].family] = cycles;
            if (!body.empty()) loop["body_cycles_per_trip"] = body;  // per wave
            loops.push_back(loop);
        }
        j["loops"] = loops;
    }
    return j;
}

// The model: each pass takes the longest of its four demands.
json Model(const std::vector<Pass>& passes, const Arithmetic& arithmetic, bool print) {
    const json data = json::parse(kGpuModels);
    const double readBytes = data.value("read_bytes_per_texel", 1.0);
    json out = json::array();
    if (print) std::printf("\nmodel (not a measurement; see tools/cost/gpu_models.json):\n");
    for (const json& g : data["gpus"]) {
        // The three rates are required in the model data, while the fields read with value() may
        // be missing. They are scaled here to units per second.
        const double texelRate = g["texel_rate_gtexels"].get<double>() * 1e9;
        const double pixelRate = g["pixel_rate_gpixels"].get<double>() * 1e9;
        const double bandwidth = g["bandwidth_gbytes"].get<double>() * 1e9;
        const std::string family = g.value("family", "");
        // For example 8 compute units of 2 SIMDs at 1600 MHz give 2.56e10. If one factor is
        // missing the rate is 0, and the arithmetic demand below is then taken as 0 instead of
        // dividing by it.
        const double simdRate = g.value("compute_units", 0.0) * g.value("simds_per_compute_unit", 0.0) *
                                g.value("clock_mhz", 0.0) * 1e6;  // SIMD cycles a second
        const int f = arithmetic.Family(family);
        json rows = json::array();
        double total = 0;
        bool arithmeticKnown = f >= 0;
        std::map<std::string, double> byBound;
        for (const Pass& p : passes) {
            // Each demand is in seconds: 1e8 texels at 1e11 a second take 0.001. Bandwidth carries
            // the written bytes and an assumed number of bytes for each texel read.
            const double t = p.texels / texelRate, fill = p.fragments / pixelRate,
                         b = (p.bytesWritten + p.texels * readBytes) / bandwidth;
            const StageStats* s = f >= 0 ? arithmetic.Of(static_cast<size_t>(f), p) : nullptr;
            // A pass that has a compiled unit but no statistics makes the total a lower estimate,
            // which the flag reports. Passes without a unit, such as blits, do not set it.
            if (f >= 0 && p.unit >= 0 && !s) arithmeticKnown = false;
            const double c = s && simdRate > 0 ? Arithmetic::Cycles(p, *s) / simdRate : 0.0;
            // The maximum, not the sum, because the model lets the four kinds of work of a pass
            // overlap fully.
            const double ms = std::max({t, fill, b, c}) * 1e3;
            // On a tie the earlier name wins: arithmetic, texels, fill, bandwidth. Arithmetic also
            // needs a demand above 0, so a pass with no work at all is labelled "texels" with 0
            // ms.
            const char* bound = c >= t && c >= fill && c >= b && c > 0 ? "arithmetic"
                                : t >= fill && t >= b                 ? "texels"
                                : fill >= b                           ? "fill"
                                                                      : "bandwidth";
            // Passes are added as if they ran one after another, so the shares in byBound sum to
            // the same total.
            total += ms;
            byBound[bound] += ms;
            rows.push_back({{"program", p.program}, {"target", p.target}, {"ms", ms}, {"bound", bound}});
        }
        const std::string cls = g["class"], name = g["name"];
        out.push_back({{"class", cls}, {"name", name}, {"family", family}, {"frame_ms", total},
                       {"arithmetic_known", arithmeticKnown}, {"passes", rows}});
        if (!print) continue;
        std::printf("  %s (%s, %s): %.3f ms a frame", cls.c_str(), name.c_str(), family.c_str(), total);
        for (const auto& [bound, ms] : byBound) std::printf("; %s-bound %.3f ms", bound.c_str(), ms);
        if (!arithmeticKnown) std::printf(" (arithmetic not known for every pass: left out where not)");
        std::printf("\n");
        for (const json& r : rows)
            std::printf("    %-44s %-10s %8.3f ms  %s\n", r["program"].get<std::string>().c_str(),
                        r["target"].get<std::string>().c_str(), r["ms"].get<double>(),
                        r["bound"].get<std::string>().c_str());
    }
    return out;
}

// The result is for the whole frame, not per pixel. A pass without statistics for this family is
// left out of it.
double FrameCycles(const std::vector<Pass>& passes, const Arithmetic& a, size_t family) {
    double sum = 0;
    for (const Pass& p : passes)
        if (const StageStats* s = a.Of(family, p)) sum += Arithmetic::Cycles(p, *s);
    return sum;
}

// The same with the split loops weighed by their trips; false when no loop splits.
bool WeightedFrameCycles(const std::vector<Pass>& passes, const Arithmetic& a, size_t family, double* cycles) {
    double sum = 0;
    bool any = false;
    for (const Pass& p : passes) {
        const StageStats* s = a.Of(family, p);
        if (!s) continue;
        // A pass whose loops cannot be weighed keeps its static inverse throughput, so the sum
        // covers the same passes as FrameCycles and the two can be compared.
        double weighted = 0;
        const bool split = a.Weighted(family, p, &weighted);
        any = any || split;
        sum += s->waveSize > 0 ? p.fragments * (split ? weighted : s->inverseThroughput) / s->waveSize : 0.0;
    }
    *cycles = sum;
    // The sum has been stored even when this is false; the frame row in PrintArithmetic relies on
    // that for families where no loop splits.
    return any;
}

// Cycles per output pixel of each pass for each family, then each
// family's statistics of each program, the loops' measured trips and what
// did not compile.
void PrintArithmetic(const std::vector<Pass>& passes, const Arithmetic& a, double pixels) {
    // With no families the measured loop trips at the end are not printed either.
    if (a.families.empty()) return;
    std::printf("\narithmetic, cycles per output pixel (fragments x inverse throughput / wave size), %s:\n",
                kStaticNote);
    std::printf("%-44s %-10s", "pass (program)", "target");
    for (const FamilyStats& f : a.families) std::printf(" %9s", f.family.c_str());
    std::printf("\n");
    for (const Pass& p : passes) {
        if (p.unit < 0) continue;
        std::printf("%-44s %-10s", p.program.c_str(), p.target.c_str());
        for (size_t f = 0; f < a.families.size(); ++f) {
            // A dash marks a program this family did not compile; the frame row below leaves its
            // cycles out.
            const StageStats* s = a.Of(f, p);
            if (s) std::printf(" %9.3f", Arithmetic::Cycles(p, *s) / pixels);
            else std::printf(" %9s", "-");
        }
        std::printf("\n");
    }
    std::printf("%-44s %-10s", "the frame", "");
    for (size_t f = 0; f < a.families.size(); ++f)
        if (a.families[f].ok) std::printf(" %9.3f", FrameCycles(passes, a, f) / pixels);
        else std::printf(" %9s", "failed");
    std::printf("\n");
    // The second table appears when at least one loop in one pass splits for some family;
    // otherwise it would repeat the first.
    bool anySplit = false;
    for (size_t f = 0; f < a.families.size(); ++f)
        if (double c = 0; WeightedFrameCycles(passes, a, f, &c)) anySplit = true;
    if (anySplit) {
        std::printf("with the loops weighed by their trips: %s:\n", kWeightedNote);
        for (const Pass& p : passes) {
            // A row is shown if the pass splits for at least one family. Its other columns then
            // fall back to the static figure, so the row stays comparable across families.
            bool split = false;
            for (size_t f = 0; f < a.families.size(); ++f)
                if (double w = 0; a.Weighted(f, p, &w)) split = true;
            if (!split) continue;
            std::printf("%-44s %-10s", p.program.c_str(), p.target.c_str());
            for (size_t f = 0; f < a.families.size(); ++f) {
                double w = 0;
                const StageStats* s = a.Of(f, p);
                if (s && a.Weighted(f, p, &w)) std::printf(" %9.3f", p.fragments * w / s->waveSize / pixels);
                else if (s) std::printf(" %9.3f", Arithmetic::Cycles(p, *s) / pixels);
                else std::printf(" %9s", "-");
            }
            std::printf("\n");
        }
        std::printf("%-44s %-10s", "the frame, loops by their trips", "");
        // The comma expression calls WeightedFrameCycles for the sum it stores in c and ignores
        // its answer, so a family without split loops prints its static total, not "failed".
        for (size_t f = 0; f < a.families.size(); ++f)
            if (double c = 0; a.families[f].ok && (WeightedFrameCycles(passes, a, f, &c), true))
                std::printf(" %9.3f", c / pixels);
            else std::printf(" %9s", "failed");
        std::printf("\n");
    }
    for (size_t f = 0; f < a.families.size(); ++f) {
        const FamilyStats& fam = a.families[f];
        if (!fam.ok) {
            std::printf("%s: not compiled: %s\n", fam.family.c_str(), fam.error.c_str());
            continue;
        }
        std::printf("%s (%s, %s): instructions, VGPRs, waves per SIMD, inverse throughput and latency (cycles per wave)\n",
                    fam.family.c_str(), fam.device.c_str(), fam.driver.c_str());
        // Passes can share a unit, for instance one program drawn at two sizes, and the statistics
        // belong to the unit. Each unit is printed once, under the name of the first pass that
        // uses it.
        std::vector<int> shown;
        for (const Pass& p : passes) {
            if (p.unit < 0 || std::find(shown.begin(), shown.end(), p.unit) != shown.end()) continue;
            shown.push_back(p.unit);
            const StageStats& s = fam.units[static_cast<size_t>(p.unit)];
            if (!s.ok) {
                std::printf("  %-44s not compiled: %s\n", p.program.c_str(), s.error.c_str());
                continue;
            }
            std::printf("  %-44s %6.0f %4.0f %3.0f %7.0f %7.0f  wave%.0f%s\n", p.program.c_str(), s.instructions, s.vgprs,
                        s.wavesPerSimd, s.inverseThroughput, s.latency, s.waveSize,
                        s.spilledVgprs > 0 ? "  (spills)" : "");
        }
    }
    // The heading waits for the first loop, so a frame without loops prints neither.
    bool header = false;
    for (const Pass& p : passes)
        for (const Loop& l : p.loops) {
            if (!header) std::printf("loops, measured trips per fragment (the static estimate takes 8 a loop, or unrolls it):\n");
            header = true;
            std::printf("  %s on %s, line %d, %s: mean %.3f, fewest %.0f, most %.0f", p.program.c_str(),
                        p.target.c_str(), l.site.line, l.site.header.c_str(), Arithmetic::Trips(p, l), l.fewest,
                        l.most);
            for (size_t f = 0; f < a.families.size(); ++f)
                if (double body = 0; a.Body(f, p, l, &body)) {
                    std::printf("; body %.0f cycles a trip per wave (%s)", body, a.families[f].family.c_str());
                    // One family is enough to give an idea of the body's cost; the first that has
                    // a figure is shown, which keeps each loop on one line.
                    break;
                }
            std::printf("\n");
        }
}

// Each figure of each pass against the baseline's; false when one rose
// beyond the tolerance (or a pass is new), after naming it.
bool CheckBaseline(const std::string& path, const std::vector<Pass>& passes, const Totals& perPixel, double pixels,
                   double tolerance, const Arithmetic& arithmetic) {
    std::ifstream in(path);
    json base;
    // A file that cannot be opened also ends here, since parsing a failed stream throws. A missing
    // baseline therefore fails the check.
    try {
        base = json::parse(in);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyrhost cost: cannot read the baseline %s: %s\n", path.c_str(), e.what());
        return false;
    }
    bool ok = true;
    int lower = 0;
    // A rise counts when it is beyond the tolerance and more than a
    // thousandth of a unit per output pixel.
    auto compare = [&](const std::string& what, const char* figure, double was, double now) {
        // With 1000000 pixels and a tolerance of 2, a figure of 3000000 may rise by 60000, so
        // 3050000 passes. A figure that was 0 has no percentage to lean on and may rise by 1000, a
        // thousandth per pixel.
        const double slack = std::max(std::abs(was) * tolerance / 100.0, pixels * 1e-3);
        if (now > was + slack) {
            // The values are totals and are divided here for the message. A rise from 0 is shown
            // as 100%, as the ratio does not exist.
            std::printf("cost: %s: %s %.4g -> %.4g per output pixel (%+.1f%%), above the baseline\n", what.c_str(),
                        figure, was / pixels, now / pixels, was > 0 ? (now / was - 1.0) * 100.0 : 100.0);
            ok = false;
        } else if (now < was - slack) {
            ++lower;
        }
    };
    // Passes are matched by program and target text, in the same form as the key built in the loop
    // below. A pass whose target text changes counts as one gone and one new.
    std::map<std::string, json> before;
    for (const json& p : base.value("passes", json::array()))
        before[p.value("program", "") + " on " + p.value("target", "")] = p;
    // Cycles are held for one family, where the compiler is the baseline's.
    const int family = arithmetic.Family(kBaselineFamily);
    const json baseArithmetic = base.value("arithmetic", json::object());
    std::string baseDriver;
    for (const json& f : baseArithmetic.value("families", json::array()))
        if (f.value("family", "") == kBaselineFamily && f.value("ok", false)) baseDriver = f.value("driver", "");
    const std::string driver = family >= 0 ? arithmetic.families[static_cast<size_t>(family)].driver : "";
    // The cycles are a compiler's estimate, so another driver version can move them with the
    // shader unchanged. They are compared when both driver texts are equal; otherwise a line says
    // why not and the counts alone decide.
    const bool checkCycles = family >= 0 && !baseDriver.empty() && driver == baseDriver;
    if (!checkCycles) {
        const std::string why =
            baseDriver.empty() ? "the baseline holds none for " + std::string(kBaselineFamily)
            : family < 0       ? "no compile for " + std::string(kBaselineFamily) + " in this run"
                               : "the baseline's cycles are from " + baseDriver + ", this compiler is " + driver;
        std::printf("cost: cycles not checked: %s (the counts are still checked)\n", why.c_str());
    }
    double cyclesNow = 0;
    for (const Pass& p : passes) {
        const std::string key = p.program + " on " + p.target;
        const auto it = before.find(key);
        if (it == before.end()) {
            // A new pass fails the check once one of its counts exceeds a thousandth per output
            // pixel. At 1920x1080 the limit is 2073.6, so 500 fragments that read no texels and
            // write 2000 bytes are let by.
            if (p.fragments > pixels * 1e-3 || p.texels > pixels * 1e-3 || p.bytesWritten > pixels * 1e-3) {
                std::printf("cost: pass '%s' is new: %.4g fragments, %.4g texels, %.4g bytes written per output pixel\n",
                            key.c_str(), p.fragments / pixels, p.texels / pixels, p.bytesWritten / pixels);
                ok = false;
            }
            continue;
        }
        const json& b = it->second;
        // These are compared as stored, as totals, so the baseline must come from a run with the
        // same output size.
        compare("pass '" + key + "'", "fragments", b.value("fragments", 0.0), p.fragments);
        compare("pass '" + key + "'", "texels", b.value("texels", 0.0), p.texels);
        compare("pass '" + key + "'", "bytes written", b.value("bytes_written", 0.0), p.bytesWritten);
        if (checkCycles) {
            const StageStats* st = arithmetic.Of(static_cast<size_t>(family), p);
            const json was = b.value("arithmetic", json::object()).value(kBaselineFamily, json::object());
            const double now = st ? Arithmetic::Cycles(p, *st) : 0.0;
            cyclesNow += now;
            // A baseline entry that holds an error has no cycles, and the comparison is left out.
            // The stored figure is per output pixel and is scaled back to a total, which is what
            // compare expects.
            if (was.contains("cycles_per_output_pixel"))
                compare("pass '" + key + "'", (std::string(kBaselineFamily) + " cycles").c_str(),
                        was["cycles_per_output_pixel"].get<double>() * pixels, now);
        }
        // What is left in the map after the loop is the passes that are gone. The erase has to
        // come last, because b refers into this entry.
        before.erase(it);
    }
    // The frame is checked as well as its passes, since many rises that each stay within their own
    // slack can add up to one that does not.
    const json total = base.value("per_output_pixel", json::object());
    compare("the frame", "fragments", total.value("fragments", 0.0) * pixels, perPixel.fragments * pixels);
    compare("the frame", "texels", total.value("texels", 0.0) * pixels, perPixel.texels * pixels);
    compare("the frame", "bytes written", total.value("bytes_written", 0.0) * pixels, perPixel.bytesWritten * pixels);
    if (checkCycles && total.contains("cycles") && total["cycles"].contains(kBaselineFamily))
        compare("the frame", (std::string(kBaselineFamily) + " cycles").c_str(),
                total["cycles"][kBaselineFamily].get<double>() * pixels, cyclesNow);
    // Passes that are gone and figures that fell do not fail the check; they are reported as a
    // sign that the baseline can be renewed.
    if (!before.empty() || lower > 0)
        std::printf("cost: %zu pass(es) gone and %d figure(s) below the baseline %s: scripts/update-cost-baselines.sh "
                    "writes the new counts\n", before.size(), lower, path.c_str());
    std::printf("cost: %s the baseline %s (tolerance %.3g%%)\n", ok ? "within" : "ABOVE", path.c_str(), tolerance);
    return ok;
}

}  // namespace cost
