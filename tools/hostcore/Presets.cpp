/*
 * Turns settings written as text into the index and value a plugin takes, and stores such settings
 * in files. ReadPreset splits the lines that ReadTextLines keeps; ResolveSetting finds the
 * parameter by name and converts the value by the parameter's type. Names and option labels are
 * tried exactly first, then loosely. A near miss is never accepted: it serves as a suggestion in
 * the error message.
 */
#include "Presets.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"

namespace hostcore {

// Keeps one row of the distance table: after round i, row[j] is the distance from the first i
// letters of `a` to the first j of `b`. From "ab" to "b" the row goes 0 1, then 1 1, then 2 1, so
// the answer is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as the next column needs the old value as its
            // diagonal.
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

namespace {

std::string Trimmed(const std::string& text) {
    const size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos) return "";
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

// A value as users quote it: "Full Frame" or 'Full Frame' is Full Frame.
std::string Unquoted(const std::string& text) {
    const std::string t = Trimmed(text);
    // The length test keeps a lone quote mark from counting as both its opening and closing quote.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        return t.substr(1, t.size() - 2);
    return t;
}

// A name as matched: any case, a space and an underscore alike.
std::string Folded(const std::string& text) {
    std::string out;
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (const char c : Unquoted(text))
        out += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The closest of `names` to `wanted`, when close enough to be a slip.
std::string Nearest(const std::string& wanted, const std::vector<std::string>& names) {
    std::string best;
    // The limit is one more than the distance allowed, because the test below is strict. A name of
    // 6 letters allows 2 edits, one of 12 allows 4. On a tie the earlier name stays.
    size_t bestDistance = std::max<size_t>(2, Folded(wanted).size() / 3) + 1;
    for (const std::string& n : names) {
        const size_t d = EditDistance(Folded(wanted), Folded(n));
        if (d < bestDistance) bestDistance = d, best = n;
    }
    return best;
}

std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

}  // namespace

int FindSettingParameter(const std::vector<ParameterInfo>& params, const std::string& name) {
    const std::string wanted = Trimmed(name);
    // A full pass for exact names comes first, so that an earlier parameter which matches only
    // loosely can't win over the exact one.
    for (const ParameterInfo& p : params)
        if (p.name == wanted) return static_cast<int>(p.index);
    for (const ParameterInfo& p : params)
        if (Folded(p.name) == Folded(wanted) || Folded(p.displayName) == Folded(wanted)) return static_cast<int>(p.index);
    return -1;
}

bool ResolveSetting(const PluginHost& host, const ParameterSetting& s, ResolvedSetting* out, std::string* error,
                    void* instance) {
    const std::vector<ParameterInfo> params = host.Parameters(instance);
    const int index = FindSettingParameter(params, s.name);
    if (index < 0) {
        std::vector<std::string> names;
        std::string known;
        for (const ParameterInfo& p : params) {
            names.push_back(p.name);
            if (!p.displayName.empty() && p.displayName != p.name) names.push_back(p.displayName);
            known += (known.empty() ? "" : ", ") + p.name;
        }
        const std::string nearest = Nearest(s.name, names);
        if (error)
            *error = "unknown parameter '" + Trimmed(s.name) + "'" +
                     (nearest.empty() ? "" : "; did you mean '" + nearest + "'?") + " (parameters: " + known + ")";
        return false;
    }
    const ParameterInfo& info = params[static_cast<size_t>(index)];
    out->index = static_cast<uint32_t>(index);
    // Clears what an earlier setting may have left when the caller uses the same result again.
    out->warning.clear();
    const std::string value = Unquoted(s.value);
    if (info.type == ffgl::kTypeText || info.type == ffgl::kTypeFile) {
        out->isText = true;
        out->text = value;
        return true;
    }
    if (info.type == ffgl::kTypeOption) {
        // The first pass wants the label exactly, the second folds both sides. Labels that differ
        // only in case can thus still be told apart.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t e = 0; e < info.elementNames.size() && e < info.elementValues.size(); ++e) {
                const bool same = pass == 0 ? info.elementNames[e] == value
                                            : Folded(info.elementNames[e]) == Folded(value);
                if (!same) continue;
                out->value = info.elementValues[e];
                return true;
            }
        }
        std::string labels;
        for (const std::string& l : info.elementNames) labels += (labels.empty() ? "\"" : ", \"") + l + "\"";
        const std::string nearest = Nearest(value, info.elementNames);
        if (error)
            *error = "unknown option '" + value + "' for " + info.name +
                     (nearest.empty() ? "" : "; did you mean \"" + nearest + "\"?") + " (options: " + labels + ")";
        return false;
    }
    char* end = nullptr;
    const float v = std::strtof(value.c_str(), &end);
    // The whole value must be a number: "0.5x" is refused, and so are "nan", "inf" and numbers too
    // large for a float.
    if (value.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
        if (error) *error = "'" + value + "' is not a number for " + info.name;
        return false;
    }
    out->value = v;
    // A plugin may give its range upside down; std::clamp needs the lower bound first.
    const float low = std::min(info.range.min, info.range.max), high = std::max(info.range.min, info.range.max);
    if (v < low || v > high) {
        // With a range of 0 .. 1, a value of 1.5 sends 1 and still succeeds; just the warning
        // tells of the change.
        out->value = std::clamp(v, low, high);
        out->warning = info.name + "=" + value + " is outside " + Number(low) + " .. " + Number(high) + ": " +
                       Number(out->value) + " is sent";
    }
    return true;
}

bool ReadTextLines(const std::string& path, std::vector<TextLine>* lines, std::string* error) {
    // Opened as binary, so line ends arrive unchanged and both \n and \r are stripped by hand.
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    char buffer[1024];
    int number = 0;
    while (std::fgets(buffer, sizeof buffer, f)) {
        ++number;
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Skipped lines have been counted too, so the numbers match the file. A '#' after a blank
        // does not start a comment.
        if (!text.empty() && text[0] != '#') lines->push_back({number, std::move(text)});
    }
    std::fclose(f);
    return true;
}

bool ReadPreset(const std::string& path, std::vector<ParameterSetting>* settings, std::string* error) {
    std::vector<TextLine> lines;
    if (!ReadTextLines(path, &lines, error)) return false;
    for (const TextLine& line : lines) {
        const size_t eq = line.text.find('=');
        // The first '=' splits the line, so "Title=a=b" has the value "a=b". An empty value
        // passes, an empty name does not. On an error, settings from earlier lines have already
        // been added.
        if (eq == std::string::npos || eq == 0) {
            if (error) *error = path + ":" + std::to_string(line.number) + ": expected NAME=VALUE";
            return false;
        }
        settings->push_back({line.text.substr(0, eq), line.text.substr(eq + 1)});
    }
    return true;
}

bool WritePreset(const std::string& path, const std::vector<ParameterSetting>& settings, std::string* error) {
    std::FILE* f = platform::OpenFile(path, "wb");
    if (!f) {
        if (error) *error = "cannot write the preset " + path;
        return false;
    }
    std::fputs("# kyrhost preset: one parameter per line, options by label\n", f);
    for (const ParameterSetting& s : settings) std::fprintf(f, "%s=%s\n", s.name.c_str(), s.value.c_str());
    // Buffered text may not be written until the file closes, so the result of fclose decides
    // success.
    const bool ok = std::fclose(f) == 0;
    if (!ok && error) *error = "cannot write the preset " + path;
    return ok;
}

}  // namespace hostcore
