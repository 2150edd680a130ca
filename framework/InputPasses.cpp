// Input passes: the stabiliser that smooths the input's alpha over time,
// and the motion reveal trail computed from two stabilised frames.
#include <string>

#include "FXBase.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

std::string WithDefines(const char* source, const char* defines) {
    std::string s = source;
    s.insert(s.find('\n') + 1, defines);
    return s;
}

const char* InputStabResampleFS() {
    static const std::string source = WithDefines(kInputStabFS, "#define FX_RESAMPLE\n");
    return source.c_str();
}

void FXBase::RunInputStabiliser(Frame& frame) {
    InputStabiliser& s = stabiliser;
    const bool wanted = (frame.scopeOn && frame.edgeSmooth > kOffGate) || frame.revealWanted;
    if (!wanted) {
        s.active = false;
        s.revealWanted = false;
        return;
    }
    if (!s.active) {
        s.input.MarkCold();
        s.reveal.MarkCold();
    }
    if (frame.revealWanted && !s.revealWanted) s.reveal.MarkCold();
    s.active = true;
    s.revealWanted = frame.revealWanted;

    const TargetSize size = sizes::StabiliserSize(frame.allocWidth, frame.allocHeight,
                                                  frame.scale < sizes::kFullScaleBelow, frame.scaled);
    if (!s.input.IsPresent() || s.input.Size() != size) {
        // The reveal trail is kept at the stabiliser's size: it starts again.
        s.reveal.Release();
        s.reveal.MarkCold();
        if (!s.input.Ensure(size, GL_RGBA8)) return;
    }

    const bool resample = size.width != frame.allocWidth || size.height != frame.allocHeight;
    if (resample && !programs.inputStabResample.Ensure(kFieldVS, InputStabResampleFS())) return;
    ShaderProgram& program = resample ? programs.inputStabResample.Program() : programs.inputStab;
    const float amin = frame.amin;
    DrawPass(Whole(s.input.Next()), program, quad,
             {{&uniforms::inputTexture, frame.inputTexture, 0}, {&uniforms::prevTex, s.input.Current().Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetFloat(uniforms::amin, amin);
                 p.SetFloat(uniforms::warm, s.input.Warm());
             });
    s.input.Swap();
    s.input.CountDown();
    frame.currentInput = s.input.Current().Texture();
    frame.stabilised = true;
}

void FXBase::RunRevealTrail(const Frame& frame) {
    InputStabiliser& s = stabiliser;
    if (!frame.revealWanted || !frame.stabilised) return;
    if (!programs.reveal.Ensure(kFieldVS, kRevealMotionFS)) return;
    const bool fresh = !s.reveal.IsPresent();
    if (!s.reveal.Ensure(s.input.Size(), GL_RGBA8)) return;
    // New video memory holds anything: the trail starts from nothing.
    if (fresh) s.reveal.Clear();

    const TargetSize size = s.input.Size();
    const float thr = 0.14f - 0.11f * Param(params.motionSens, 0.6f);
    const float decay = DecayFactor(params.motionDecay, 0.92f);
    const float warm = s.reveal.IsWarm() && s.input.IsWarm() ? 1.0f : 0.0f;
    // After the stabiliser's swap, Next holds the previous stabilised frame.
    DrawPass(Whole(s.reveal.Next()), programs.reveal.Program(), quad,
             {{&uniforms::curTex, s.input.Current().Texture(), 0},
              {&uniforms::prevTex, s.input.Next().Texture(), 1},
              {&uniforms::histTex, s.reveal.Current().Texture(), 2}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::texel, 1.0f / static_cast<float>(size.width),
                           1.0f / static_cast<float>(size.height));
                 p.SetFloat(uniforms::thr, thr);
                 p.SetFloat(uniforms::decay, decay);
                 p.SetFloat(uniforms::warm, warm);
             });
    s.reveal.Swap();
    s.reveal.CountDown();
}
