#include "ProgramAssembly.h"

#include <cstring>

#include "library/CommonLibrary.h"

namespace assembly {

const char* const kMainPrelude =
    "\nvec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\n"
    "uniform float fxInertiaPre;\n";

const char* const kPrePrelude =
    "#define FX_PRE 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

const char* const kStatePrelude =
    "#define FX_STATE 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

// Entry of the main program: rides the body (generic inertia), runs the
// effect, lights it (studio 3D) and reveals it where the subject moves.
const char* const kWrapperMain = R"GLSL(
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            for (int k = 0; k < 9; ++k) {
                float angle = 2.39996 * float(k);
                float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 o = vec2(cos(angle) * radius * resolution.y / resolution.x, sin(angle) * radius);
                Dm += (k == 0 ? 2.0 : 1.0) * inertiaD(uv0 + o);
            }
            Dm /= 10.0;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainKyr();
#if FX_MAKE_3D
    if (Studio_3D > 0.001)
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
#if FX_BRAND
    // Brand overlay: drawn by effects built with the brand kit.
#endif
}
)GLSL";

const char* const kPreMain = R"GLSL(
void main()
{
    fragColor = clamp(fxPre(i_uv / maxUV), vec4(-65000.0), vec4(65000.0));
}
)GLSL";

const char* const kStateMain = R"GLSL(
void main()
{
    fragColor = clamp(fxState(i_uv / maxUV), vec4(0.0), vec4(65000.0));
}
)GLSL";

namespace {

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
                       SwitchLine("FX_MOTION_REVEAL", switches.motionReveal) + SwitchLine("FX_BRAND", switches.brand);
    head += kMainPrelude;

    std::string body = std::string(kCommonLibrary) + effect + kWrapperMain;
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
