/*
 * Builds shader sources by plain string edits, with no GLSL parsing, so a name inside a comment
 * matches just as one in code does. Both Assemble functions copy the effect, rename its entry
 * point, join it to the common library and a closing main, and run RewriteSafeMath over that body
 * alone. The prelude and the safe-math block are put in front afterwards, which leaves their
 * built-in calls as written. The two bool queries only read the effect's text, and no call leaves
 * state behind for the next.
 */
#include "ProgramAssembly.h"

#include <cstring>

#include "library/CommonLibrary.h"

namespace assembly {

namespace {

// In a #line directive the first number is the line and the second the source string. The
// wrapper's directive starts with a newline because the effect may end without one, and a
// directive needs a line of its own.
const char* const kEffectLine = "#line 1 1\n";
const char* const kWrapperLine = "\n#line 1 2\n";

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

std::string SwitchLine(const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); }

}  // namespace

bool WantsGenericInertia(const std::string& effectSource) {
    return effectSource.find("bodyVel") == std::string::npos && effectSource.find("inertia") == std::string::npos;
}

namespace {
// Offset of the next call of `name` at or after `from` (the rule of
// ReplaceCall), and of its opening parenthesis; npos when there is none.
size_t NextCall(const std::string& text, const std::string& name, size_t from, size_t* open) {
    // A rejected match resumes one character on, so an overlapping or later occurrence is still
    // tried.
    for (size_t pos = text.find(name, from); pos != std::string::npos; pos = text.find(name, pos + 1)) {
        if (pos > 0) {
            const char before = text[pos - 1];
            if (IsAsciiAlnum(before) || before == '.' || before == '_') continue;
        }
        size_t after = pos + name.size();
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        if (after < text.size() && text[after] == '(') {
            *open = after;
            return pos;
        }
    }
    return std::string::npos;
}

std::string Trimmed(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}
}  // namespace

// The argument is compared as text, so an equal value spelled differently, such as "(k)" for "k",
// gives false. An effect without any such call gives true. Both names are searched because "vol3D"
// does not match "vol3DPM(": the character after the name is 'P', not a parenthesis.
bool VolumeAmountIsAlways(const std::string& effectSource, const std::string& amount) {
    for (const char* name : {"vol3D", "vol3DPM"}) {
        size_t open = 0;
        // Resuming just inside the parenthesis, not after the closing one, also checks calls
        // nested in the arguments.
        for (size_t at = NextCall(effectSource, name, 0, &open); at != std::string::npos;
             at = NextCall(effectSource, name, open + 1, &open)) {
            // The last argument: after the last comma at the call's own depth.
            int depth = 0;
            // In "vol3D(f(a, b), k)" the comma after a lies at depth 1 and is passed over, the one
            // after f's parenthesis is kept, and the last parenthesis, met at depth 0, closes the
            // call, leaving "k" once trimmed. lastComma still equal to open means no comma was
            // found.
            size_t lastComma = open, close = std::string::npos;
            for (size_t i = open + 1; i < effectSource.size() && close == std::string::npos; ++i) {
                const char c = effectSource[i];
                if (c == '(') ++depth;
                else if (c == ')' && depth == 0) close = i;
                else if (c == ')') --depth;
                else if (c == ',' && depth == 0) lastComma = i;
            }
            if (close == std::string::npos || lastComma == open) return false;
            if (Trimmed(effectSource.substr(lastComma + 1, close - lastComma - 1)) != amount) return false;
        }
    }
    return true;
}

void ReplaceCall(std::string& text, const char* builtin, const char* replacement) {
    const size_t nameLength = std::strlen(builtin);
    const size_t replacementLength = std::strlen(replacement);
    size_t pos = text.find(builtin, 0);
    while (pos != std::string::npos) {
        bool isCall = true;
        if (pos > 0) {
            const char before = text[pos - 1];
            if (IsAsciiAlnum(before) || before == '.' || before == '_') isCall = false;
        }
        if (isCall) {
            size_t after = pos + nameLength;
            while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
            isCall = after < text.size() && text[after] == '(';
        }
        if (isCall) {
            text.replace(pos, nameLength, replacement);
            // Continuing after the inserted text keeps a replacement that contains the built-in's
            // name from being matched again.
            pos = text.find(builtin, pos + replacementLength);
        } else {
            pos = text.find(builtin, pos + 1);
        }
    }
}

// No row disturbs another: "log" fails on "log2(" because a '2' follows it, and the inserted names
// are capitalised after "fx", so later lowercase searches miss them.
std::string RewriteSafeMath(std::string text) {
    ReplaceCall(text, "smoothstep", "fxSmoothstep");
    ReplaceCall(text, "normalize", "fxNormalize");
    ReplaceCall(text, "sqrt", "fxSqrt");
    ReplaceCall(text, "pow", "fxPow");
    ReplaceCall(text, "atan", "fxAtan");
    ReplaceCall(text, "log2", "fxLog2");
    ReplaceCall(text, "log", "fxLog");
    return text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (from.empty()) return;
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos = text.find(from, pos + to.size());
    }
}

// The brand overlay is for effects built with the brand kit; no effect of
// this framework is, and the switch stays off in every main text.
const char* const kNoBrand = "#define FX_BRAND 0\n";

std::string AssembleMainSource(const std::string& effectSource, const Switches& switches) {
    std::string effect = effectSource;
    ReplaceFirst(effect, "void main()", "void fxMainKyr()");
    // This happens before the library and wrapper are joined, so only the effect's text changes.
    // It is a substring match: "i_uv2" becomes "fxUV2".
    ReplaceAll(effect, "i_uv", "fxUV");

    // The switches come first so that preprocessor tests in all the text after them can see the
    // values.
    std::string head = SwitchLine("FX_GENERIC_INERTIA", switches.genericInertia) +
                       SwitchLine("FX_MAKE_3D", switches.make3D) +
                       SwitchLine("FX_MOTION_REVEAL", switches.motionReveal) + kNoBrand +
                       "#define FX_INERTIA_ROUTE " + std::to_string(static_cast<int>(switches.inertiaRoute)) + "\n" +
                       SwitchLine("FX_VOLUME_LIGHT", switches.volumeLight);
    head += kMainPrelude;

    // Compile messages about the effect's own text name its own lines, in
    // source string 1; the wrapper that follows is string 2.
    std::string body = std::string(kCommonLibrary) + kEffectLine + effect + kWrapperLine + kWrapperMain;
    return head + kSafeMathBlock + RewriteSafeMath(std::move(body));
}

std::string AssemblePassSource(const std::string& effectSource, PassKind kind) {
    std::string effect = effectSource;
    // The pass brings its own main, and two functions of that signature would not compile
    // together. Unlike the main program, i_uv stays as written and no #line markers are added.
    ReplaceFirst(effect, "void main()", "void fxUnusedMainKyr()");
    const bool pre = kind == PassKind::Pre;
    std::string body = std::string(kCommonLibrary) + effect + (pre ? kPreMain : kStateMain);
    return std::string(pre ? kPrePrelude : kStatePrelude) + kSafeMathBlock + RewriteSafeMath(std::move(body));
}

}  // namespace assembly
