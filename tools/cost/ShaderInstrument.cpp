#include "ShaderInstrument.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace cost {

namespace {

// Texels one call of a lookup function fetches.
int TexelsPerCall(const std::string& name) {
    static const std::map<std::string, int> kLookups = {
        {"texture", 1},           {"textureOffset", 1},         {"textureProj", 1},
        {"textureProjOffset", 1}, {"textureLod", 1},            {"textureLodOffset", 1},
        {"textureProjLod", 1},    {"textureProjLodOffset", 1},  {"textureGrad", 1},
        {"textureGradOffset", 1}, {"textureProjGrad", 1},       {"textureProjGradOffset", 1},
        {"texelFetch", 1},        {"texelFetchOffset", 1},      {"textureGather", 4},
        {"textureGatherOffset", 4}, {"textureGatherOffsets", 4},
    };
    const auto it = kLookups.find(name);
    return it == kLookups.end() ? 0 : it->second;
}

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Edit {
    size_t at;
    size_t erase;
    std::string text;
    size_t order = 0;  // of edits at one place, the first made comes first in the text
};

bool Keyword(const std::string& s, size_t at, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    return s.compare(at, n, word) == 0 && (at + n >= s.size() || !IdentChar(s[at + n]));
}

// A walk over GLSL text that knows comments, directive lines and tokens.
class Scanner {
public:
    explicit Scanner(const std::string& text) : s(text) {}

    // Skips spaces and comments from `i` (not past the end of a directive
    // line when `inDirective`); the index of the next character.
    size_t SkipBlank(size_t i, bool inDirective) const {
        while (i < s.size()) {
            if (s[i] == '\n') {
                // The newline is handed back unskipped, since it is what tells the caller that the
                // directive is over.
                if (inDirective) return i;
                ++i;
            } else if (std::isspace(static_cast<unsigned char>(s[i]))) {
                ++i;
            } else if (s.compare(i, 2, "//") == 0) {
                i = s.find('\n', i);
                if (i == std::string::npos) return s.size();
            } else if (s.compare(i, 2, "/*") == 0) {
                const size_t end = s.find("*/", i + 2);
                i = end == std::string::npos ? s.size() : end + 2;
            } else {
                return i;
            }
        }
        return i;
    }

    // The index just after the ')' that closes the '(' at `open`, or npos.
    size_t Closing(size_t open, bool inDirective) const { return Matching(open, '(', ')', inDirective); }
    // The index just after the '}' that closes the '{' at `open`, or npos.
    size_t BlockEnd(size_t open) const { return Matching(open, '{', '}', false); }

    // The index just after the statement that starts at `at` (a block, a
    // loop, an if with its else, or a plain statement), or npos.
    size_t StatementSpanEnd(size_t at) const {
        at = SkipBlank(at, false);
        if (at >= s.size()) return std::string::npos;
        if (s[at] == '{') return BlockEnd(at);
        const bool isFor = Keyword(s, at, "for"), isWhile = Keyword(s, at, "while"), isIf = Keyword(s, at, "if");
        if (isFor || isWhile || isIf) {
            const size_t open = SkipBlank(at + (isFor ? 3 : isWhile ? 5 : 2), false);
            const size_t close = open < s.size() && s[open] == '(' ? Closing(open, false) : std::string::npos;
            const size_t end = close == std::string::npos ? close : StatementSpanEnd(close);
            if (!isIf || end == std::string::npos) return end;
            const size_t next = SkipBlank(end, false);
            return Keyword(s, next, "else") ? StatementSpanEnd(next + 4) : end;
        }
        if (Keyword(s, at, "do")) {
            const size_t body = StatementSpanEnd(at + 2);
            const size_t tail = body == std::string::npos ? body : SkipBlank(body, false);
            if (tail >= s.size() || !Keyword(s, tail, "while")) return std::string::npos;
            const size_t open = SkipBlank(tail + 5, false);
            const size_t close = open < s.size() && s[open] == '(' ? Closing(open, false) : std::string::npos;
            const size_t semicolon = close == std::string::npos ? close : SkipBlank(close, false);
            return semicolon < s.size() && s[semicolon] == ';' ? semicolon + 1 : std::string::npos;
        }
        return StatementEnd(at);
    }

    // The index just after the ';' that ends the plain statement at
    // `from` (outside parentheses), or npos.
    size_t StatementEnd(size_t from) const {
        int depth = 0;
        for (size_t i = from; i < s.size();) {
            const size_t next = SkipBlank(i, false);
            if (next != i) {
                i = next;
                continue;
            }
            if (s[i] == '(') ++depth;
            if (s[i] == ')') --depth;
            if (s[i] == '{' || s[i] == '}') return std::string::npos;
            if (s[i] == ';' && depth == 0) return i + 1;
            ++i;
        }
        return std::string::npos;
    }

private:
    // The index just after the `close` that matches the `opening` at
    // `open` (not past a directive line's end when `inDirective`), or npos.
    size_t Matching(size_t open, char opening, char close, bool inDirective) const {
        int depth = 0;
        for (size_t i = open; i < s.size();) {
            const size_t next = SkipBlank(i, inDirective);
            if (next != i) {
                i = next;
                continue;
            }
            if (s[i] == '\n') return std::string::npos;
            if (s[i] == opening) ++depth;
            if (s[i] == close && --depth == 0) return i + 1;
            ++i;
        }
        return std::string::npos;
    }

    // A reference, so the text must outlive the scanner.
    const std::string& s;
};

// A loop header on one line with its spaces collapsed, for the reports.
std::string Header(const std::string& s, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && out.size() < 72; ++i) {
        const bool space = std::isspace(static_cast<unsigned char>(s[i])) != 0;
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : s[i];
    }
    return out;
}

}  // namespace

Instrumented InstrumentFragmentShader(const std::string& source) {
    Instrumented out;
    const std::string& s = source;
    Scanner scan(s);
    std::vector<Edit> edits;
    size_t insertAfter = std::string::npos;  // end of the last #version / #extension line before any code
    bool seenVersion = false, seenCode = false, inDirective = false, lineStart = true;
    std::string lastIdent;
    int mains = 0;
    std::vector<std::pair<size_t, size_t>> mainBodies;  // [from, to) of each main's block
    // The text's structure, for what the compiler will make one loop of
    // another: every loop, every function and every call.
    struct Span {
        std::string name;
        size_t from, to;
    };
    std::vector<Span> loopSpans, functions, calls;
    int braces = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t next = scan.SkipBlank(i, inDirective);
        if (next != i) {
            // A newline is where a directive ends; a comment or space keeps the line.
            for (size_t k = i; k < next; ++k)
                if (s[k] == '\n') lineStart = true;
            i = next;
            continue;
        }
        const char c = s[i];
        if (c == '\n') {  // the end of a directive line
            inDirective = false;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            inDirective = true;
            lineStart = false;
            const size_t nameAt = scan.SkipBlank(i + 1, true);
            size_t nameEnd = nameAt;
            while (nameEnd < s.size() && IdentChar(s[nameEnd])) ++nameEnd;
            const std::string directive = s.substr(nameAt, nameEnd - nameAt);
            if (directive == "version" || directive == "extension") {
                if (directive == "version") seenVersion = true;
                const size_t eol = s.find('\n', nameEnd);
                if (!seenCode) insertAfter = eol == std::string::npos ? s.size() : eol + 1;
                i = eol == std::string::npos ? s.size() : eol;
                continue;
            }
            i = nameEnd;
            continue;
        }
        lineStart = false;
        if (!inDirective) seenCode = true;
        if (std::isdigit(static_cast<unsigned char>(c))) {  // a number, suffixes and exponents included
            while (i < s.size() && (IdentChar(s[i]) || s[i] == '.')) ++i;
            continue;
        }
        if (!IdentStart(c)) {
            if (!inDirective && c == '{') ++braces;
            if (!inDirective && c == '}') --braces;
            lastIdent.clear();
            ++i;
            continue;
        }
        size_t end = i;
        while (end < s.size() && IdentChar(s[end])) ++end;
        const std::string ident = s.substr(i, end - i);
        const size_t after = scan.SkipBlank(end, inDirective);
        const bool call = after < s.size() && s[after] == '(';
        if (!inDirective && (ident == "for" || ident == "while" || ident == "do")) {
            loopSpans.push_back({ident, i, scan.StatementSpanEnd(i)});
        } else if (!inDirective && call && braces == 0) {
            const size_t close = scan.Closing(after, false);
            const size_t open = close == std::string::npos ? close : scan.SkipBlank(close, false);
            if (open < s.size() && s[open] == '{') functions.push_back({ident, open, scan.BlockEnd(open)});
        } else if (!inDirective && call) {
            calls.push_back({ident, i, i});
        }
        if (const int texels = TexelsPerCall(ident); texels > 0 && call) {
            const size_t close = scan.Closing(after, inDirective);
            if (close != std::string::npos) {
                edits.push_back({i, 0, "(kyrcost_n += " + std::to_string(texels) + "u, "});
                edits.push_back({close, 0, ")"});
                ++out.lookups;
            }
        } else if (ident == "discard" && !inDirective) {
            const size_t semicolon = s.find(';', end);
            if (semicolon == std::string::npos) {
                out.why = "a discard without its ';'";
                return out;
            }
            edits.push_back({i, semicolon + 1 - i, "{ kyrcost_flush(); discard; }"});
            ++out.discards;
            i = semicolon + 1;
            lastIdent.clear();
            continue;
        } else if ((ident == "for" || ident == "while" || ident == "do") && !inDirective &&
                   (call || ident == "do") && out.loops.size() < static_cast<size_t>(kMaxCountedLoops)) {
            const size_t headerEnd = ident == "do" ? end : scan.Closing(after, false);
            const size_t body = headerEnd == std::string::npos ? std::string::npos : scan.SkipBlank(headerEnd, false);
            std::string open, close;
            size_t closeAt = std::string::npos;
            const std::string counter = "kyrcost_l" + std::to_string(out.loops.size());
            if (body == std::string::npos || body >= s.size() || s[body] == ';') {
                // a do-while's tail, or an empty body
            } else if (s[body] == '{') {
                open = " " + counter + " += 1u;";
            } else if (ident != "do" && !Keyword(s, body, "for") && !Keyword(s, body, "while") &&
                       !Keyword(s, body, "do") && !Keyword(s, body, "if") && !Keyword(s, body, "switch")) {
                closeAt = scan.StatementEnd(body);
                if (closeAt != std::string::npos) {
                    open = "{ " + counter + " += 1u; ";
                    close = " }";
                }
            }
            if (!open.empty()) {
                const long line = 1 + std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(i), '\n');
                LoopSite site;
                site.line = static_cast<int>(line);
                site.header = Header(s, i, headerEnd);
                site.begin = i;
                site.headerEnd = headerEnd;
                site.bodyBegin = body;
                site.bodyEnd = s[body] == '{' ? scan.BlockEnd(body) : closeAt;
                for (const auto& m : mainBodies) site.inMain = site.inMain || (i > m.first && i < m.second);
                out.loops.push_back(site);
                edits.push_back({s[body] == '{' ? body + 1 : body, 0, open});
                if (closeAt != std::string::npos) edits.push_back({closeAt, 0, close});
            }
        } else if (ident == "main" && call && lastIdent == "void" && !inDirective) {
            edits.push_back({i, 4, "kyrcost_main"});
            ++mains;
            const size_t close = scan.Closing(after, false);
            const size_t open = close == std::string::npos ? close : scan.SkipBlank(close, false);
            if (open < s.size() && s[open] == '{') {
                const size_t to = scan.BlockEnd(open);
                if (to != std::string::npos) mainBodies.push_back({open, to});
            }
        }
        lastIdent = ident;
        i = end;
    }
    // A loop is nested when another loop lies in it or it lies in another,
    // or when it calls a function that loops (directly or through calls).
    const auto within = [](size_t at, size_t from, size_t to) { return at > from && at < to; };
    std::vector<bool> looping(functions.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t f = 0; f < functions.size(); ++f) {
            if (looping[f]) continue;
            bool has = false;
            for (const Span& l : loopSpans) has = has || within(l.from, functions[f].from, functions[f].to);
            for (const Span& c : calls)
                for (size_t g = 0; g < functions.size(); ++g)
                    has = has || (looping[g] && c.name == functions[g].name && within(c.from, functions[f].from, functions[f].to));
            if (has) changed = looping[f] = true;
        }
    }
    for (LoopSite& site : out.loops) {
        for (const Span& l : loopSpans)
            if (l.from != site.begin && (within(l.from, site.begin, site.bodyEnd) || within(site.begin, l.from, l.to)))
                site.nested = true;
        for (const Span& c : calls)
            for (size_t g = 0; g < functions.size(); ++g)
                if (looping[g] && c.name == functions[g].name && within(c.from, site.begin, site.bodyEnd)) site.nested = true;
    }
    if (!seenVersion || insertAfter == std::string::npos) {
        out.why = "no #version line";
        return out;
    }
    // Several are renamed when the preprocessor keeps one of them (#if ... #else).
    if (mains == 0) {
        out.why = "no main()";
        return out;
    }
    // Line numbers of the original text stay as they were for the compiler's messages.
    const long nextLine = 1 + std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(insertAfter), '\n');
    std::string head = (insertAfter > 0 && s[insertAfter - 1] != '\n') ? "\n" : "";
    const size_t loops = out.loops.size();
    std::string counters, flush;
    for (size_t k = 0; k < loops; ++k) {
        const std::string l = "kyrcost_l" + std::to_string(k), at = std::to_string(3 * k);
        counters += "uint " + l + " = 0u;\n";
        flush += "    atomicAdd(kyrcost_loops[" + at + "], " + l + ");\n"
                 "    atomicMin(kyrcost_loops[" + at + " + 1], " + l + ");\n"
                 "    atomicMax(kyrcost_loops[" + at + " + 2], " + l + ");\n";
    }
    head +=
        "#extension GL_ARB_shader_storage_buffer_object : require\n"
        "layout(std430) buffer " + std::string(kCounterBlock) + " { uint kyrcost_texels; uint kyrcost_fragments;" +
        (loops ? " uint kyrcost_loops[" + std::to_string(3 * loops) + "];" : std::string()) + " };\n"
        "uint kyrcost_n = 0u;\n" + counters +
        "void kyrcost_flush() {\n"
        "    if (kyrcost_n != 0u) atomicAdd(kyrcost_texels, kyrcost_n);\n"
        "    atomicAdd(kyrcost_fragments, 1u);\n" + flush +
        "}\n"
        "#line " + std::to_string(nextLine) + "\n";
    edits.push_back({insertAfter, 0, head});
    for (size_t k = 0; k < edits.size(); ++k) edits[k].order = k;
    // From the end of the text back, so that every place still holds; at
    // one place the edit made first is applied last, to stand first.
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.at != b.at ? a.at > b.at : a.order > b.order; });
    std::string text = s;
    for (const Edit& e : edits) text.replace(e.at, e.erase, e.text);
    text += "\nvoid main() { kyrcost_main(); kyrcost_flush(); }\n";
    out.ok = true;
    out.text = std::move(text);
    return out;
}

std::string SinglePass(const std::string& source, const LoopSite& loop) {
    const std::string& s = source;
    if (!loop.inMain || loop.nested || loop.bodyEnd == std::string::npos || loop.bodyEnd > s.size() ||
        loop.bodyBegin >= loop.bodyEnd || loop.headerEnd > loop.bodyBegin)
        return {};
    const bool isFor = Keyword(s, loop.begin, "for");
    if (!isFor && !Keyword(s, loop.begin, "while")) return {};
    const size_t open = s.find('(', loop.begin);
    if (open == std::string::npos || open + 1 >= loop.headerEnd) return {};
    const std::string inside = s.substr(open + 1, loop.headerEnd - 1 - (open + 1));
    std::string init, condition = inside;
    if (isFor) {
        // for (init; condition; step): the step is left out.
        std::vector<size_t> semicolons;
        int depth = 0;
        for (size_t i = 0; i < inside.size(); ++i) {
            if (inside[i] == '(') ++depth;
            if (inside[i] == ')') --depth;
            if (inside[i] == ';' && depth == 0) semicolons.push_back(i);
        }
        if (semicolons.size() != 2) return {};
        init = inside.substr(0, semicolons[0]);
        condition = inside.substr(semicolons[0] + 1, semicolons[1] - semicolons[0] - 1);
        if (condition.find_first_not_of(" \t\n") == std::string::npos) condition = "true";
    }
    // A continue leaves the single pass as a break does; written as one,
    // the compiler sees straight code with exits, not a loop that may come
    // back. (Not inside a switch, where a break means the switch's end.)
    std::string body = s.substr(loop.bodyBegin, loop.bodyEnd - loop.bodyBegin);
    if (body.find("switch") == std::string::npos)
        for (size_t at = body.find("continue"); at != std::string::npos; at = body.find("continue", at + 5)) {
            const bool alone = (at == 0 || !IdentChar(body[at - 1])) && (at + 8 >= body.size() || !IdentChar(body[at + 8]));
            if (alone) body.replace(at, 8, "break");
        }
    const std::string once = "{ " + init + "; bool kyrcost_once = (" + condition + "); do " + body + " while (false); }";
    return s.substr(0, loop.begin) + once + s.substr(loop.bodyEnd);
}

std::string FirstComment(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= text.size() || text[at] != '#') break;
        const size_t eol = std::min(text.find('\n', at), text.size());
        if (text.compare(at, 8, "#version") == 0) {
            const size_t comment = text.find("//", at);
            if (comment < eol) {
                at = comment;
                break;
            }
        }
        at = eol;
    }
    if (text.compare(at, 2, "//") != 0) return "";
    size_t from = at + 2;
    while (from < text.size() && text[from] == ' ') ++from;
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    // A separator line ("----- fragment shader start ----", "=====") names
    // nothing: the program goes by its hash.
    if (line.size() >= 3 && std::ispunct(static_cast<unsigned char>(line[0])) && line[1] == line[0] && line[2] == line[0])
        return "";
    const size_t cut = line.find_first_of(":;,(");
    if (cut != std::string::npos) line.resize(cut);
    if (line.size() > 48) {
        const size_t space = line.rfind(' ', 48);
        line.resize(space == std::string::npos || space < 16 ? 48 : space);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}


}  // namespace cost
