#include "ProgramAssembly.h"

#include <cstring>

#include "library/CommonLibrary.h"

namespace assembly {

namespace {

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
            pos = text.find(builtin, pos + replacementLength);
        } else {
            pos = text.find(builtin, pos + 1);
        }
    }
}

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
    if (from.empty()) return;
    size_t pos = text.find(from);
    while (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos = text.find(from, pos + to.size());
    }
}

std::string AssembleMainSource(const std::string& effectSource, const Switches& switches) {
    std::string effect = effectSource;
    ReplaceFirst(effect, "void main()", "void fxMainKyr()");
    ReplaceAll(effect, "i_uv", "fxUV");

    std::string head = SwitchLine("FX_GENERIC_INERTIA", switches.genericInertia) +
                       SwitchLine("FX_MAKE_3D", switches.make3D) +
                       SwitchLine("FX_MOTION_REVEAL", switches.motionReveal) + SwitchLine("FX_BRAND", switches.brand) +
                       "#define FX_INERTIA_ROUTE " + std::to_string(static_cast<int>(switches.inertiaRoute)) + "\n";
    head += kMainPrelude;

    // Compile messages about the effect's own text name its own lines, in
    // source string 1; the wrapper that follows is string 2.
    std::string body = std::string(kCommonLibrary) + kEffectLine + effect + kWrapperLine + kWrapperMain;
    return head + kSafeMathBlock + RewriteSafeMath(std::move(body));
}

std::string AssemblePassSource(const std::string& effectSource, PassKind kind) {
    std::string effect = effectSource;
    ReplaceFirst(effect, "void main()", "void fxUnusedMainKyr()");
    const bool pre = kind == PassKind::Pre;
    std::string body = std::string(kCommonLibrary) + effect + (pre ? kPreMain : kStateMain);
    return std::string(pre ? kPrePrelude : kStatePrelude) + kSafeMathBlock + RewriteSafeMath(std::move(body));
}

}  // namespace assembly
