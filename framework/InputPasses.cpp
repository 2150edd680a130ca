/*
 * Stabilises the input picture over time and, when wanted, keeps a motion trail built from it. Run
 * draws the stabilised frame first, then the trail, which reads the two textures of the
 * stabiliser's pair and so relies on the swap just made. If stabilising is off or fails, the
 * host's texture is handed on instead. Flags kept from the frame before show when a pause has made
 * the stored history stale.
 */
#include "InputPasses.h"

#include <string>

#include "TargetSizes.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"

namespace {

gl::ProgramDesc StabDesc(bool resample) {
    return {{kFieldVS}, {}, {kInputStabFS, resample ? "#define FX_RESAMPLE\n" : ""}};
}

}  // namespace

bool InputStabiliserPass::Init() { return stabProgram.Build(StabDesc(false)); }

void InputStabiliserPass::Release() {
    stabProgram.Release();
    resampleProgram.Release();
    revealProgram.Release();
    input.Release();
    reveal.Release();
    active = false;
    revealWanted = false;
}

InputSlice InputStabiliserPass::Run(const FrameIn& in, gl::ScreenQuad& quad) {
    InputSlice slice;
    const std::optional<TextureRef> stabilised = Stabilise(in, quad);
    slice.input = stabilised ? *stabilised : TextureRef{in.inputTexture, {in.allocWidth, in.allocHeight}};
    // The trail moves on only from a stabilised frame.
    if (stabilised && in.revealWanted) RunRevealTrail(in, quad);
    // Handed on whenever the pair exists, even on frames that did not advance it, so its presence
    // does not mean this frame wanted the reveal.
    if (reveal.IsPresent()) slice.reveal = RefOf(reveal.Current());
    return slice;
}

std::optional<TextureRef> InputStabiliserPass::Stabilise(const FrameIn& in, gl::ScreenQuad& quad) {
    // The reveal alone is enough to run the stabiliser, even with Scope off, because the trail
    // needs its frames.
    const bool wanted = (in.scopeOn && in.edgeSmooth > kOffGate) || in.revealWanted;
    if (!wanted) {
        active = false;
        revealWanted = false;
        return std::nullopt;
    }
    if (!active) {
        input.MarkCold();
        reveal.MarkCold();
    }
    // The stabiliser may have kept running for edge smoothing while the reveal was off; then only
    // the trail's history is stale.
    if (in.revealWanted && !revealWanted) reveal.MarkCold();
    active = true;
    revealWanted = in.revealWanted;

    const TargetSize size =
        sizes::StabiliserSize(in.allocWidth, in.allocHeight, in.scale < sizes::kFullScaleBelow, in.scaled);
    if (!input.IsPresent() || input.Size() != size) {
        // The reveal trail is kept at the stabiliser's size: it starts again.
        reveal.Release();
        reveal.MarkCold();
        if (!input.Ensure(size, GL_RGBA8)) return std::nullopt;
    }

    const bool resample = size.width != in.allocWidth || size.height != in.allocHeight;
    if (resample && !resampleProgram.Build(StabDesc(true))) return std::nullopt;
    ShaderProgram& program = resample ? resampleProgram.Get() : stabProgram.Get();
    // Draws into Next while sampling Current: GL leaves sampling the texture being drawn into
    // undefined.
    DrawPass(Whole(input.Next()), program, quad,
             {{&uniforms::inputTexture, in.inputTexture, 0}, {&uniforms::prevTex, input.Current().Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetFloat(uniforms::amin, in.amin);
                 p.SetFloat(uniforms::warm, input.Warm());
             });
    // Must come after the draw and before RefOf, so that Current is the frame just drawn.
    input.Swap();
    input.CountDown();
    return RefOf(input.Current());
}

void InputStabiliserPass::RunRevealTrail(const FrameIn& in, gl::ScreenQuad& quad) {
    if (!revealProgram.Build({{kFieldVS}, {}, {kRevealMotionFS}})) return;
    // Read before Ensure, after which the pair is present either way.
    const bool fresh = !reveal.IsPresent();
    if (!reveal.Ensure(input.Size(), GL_RGBA8)) return;
    // New video memory holds anything: the trail starts from nothing.
    if (fresh) reveal.Clear();

    const TargetSize size = input.Size();
    // Both pairs must be warm, since the draw reads the previous stabilised frame as well as the
    // trail's own history.
    const float warm = reveal.IsWarm() && input.IsWarm() ? 1.0f : 0.0f;
    // After the stabiliser's swap, Next holds the previous stabilised frame.
    DrawPass(Whole(reveal.Next()), revealProgram.Get(), quad,
             {{&uniforms::curTex, input.Current().Texture(), 0},
              {&uniforms::prevTex, input.Next().Texture(), 1},
              {&uniforms::histTex, reveal.Current().Texture(), 2}},
             [&](ShaderProgram& p) {
                 p.SetVec2(uniforms::texel, 1.0f / static_cast<float>(size.width),
                           1.0f / static_cast<float>(size.height));
                 p.SetFloat(uniforms::thr, in.revealThreshold);
                 p.SetFloat(uniforms::decay, in.revealDecay);
                 p.SetFloat(uniforms::warm, warm);
             });
    reveal.Swap();
    reveal.CountDown();
}
