#include "EffectPasses.h"

#include "PhysicsPasses.h"
#include "Uniforms.h"

void EffectPass::Declare(FrameResources& resources) {
    resources.Reads(record::kFeatures);
    resources.Reads(record::kLook);
    resources.Reads(record::kDestination);
    ReadsAnalysis(resources);
    ReadsMemory(resources);
    resources.Build(BuildStep::Main, full, {{sources.vertex.c_str()}, {}, {sources.fullFragment.c_str()}, "main"});
    reach.Declare(resources);
    resources.ReleaseOnClean([this] { variants.Release(); });
    resources.ReleaseOnClean(warmTarget);
    resources.ReleaseOnClean([this] { drawn.reset(); });
}

void EffectPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    const OutputDestination& destination = record.Read(record::kDestination);
    Draw(in, ReadAnalysis(record), ReadMemory(record), destination.target, destination.offscreen,
         record.Read(record::kFeatures), context.fast, record.Read(record::kLook), context.quad);
}

gl::ShaderProgram* EffectPass::VariantOf(const MainFeatures& features) {
    return variants.Get(features, sources.main, gl::ShaderProgram::SupportsBackgroundCompile());
}

void EffectPass::Start(const FrameRecord& first) { VariantOf(first.Read(record::kFeatures)); }

std::vector<MainFeatures> EffectPass::ChangesFrom(const MainFeatures& features) {
    MainFeatures lit = features;
    lit.studio3D = lit.volume = true;
    MainFeatures revealed = features;
    revealed.reveal = true;
    return {lit, revealed};
}

bool EffectPass::BuildAhead(const FrameRecord& record) {
    const MainFeatures& features = record.Read(record::kFeatures);
    std::vector<MainFeatures> next;
    const auto add = [&](MainFeatures f) {
        next.push_back(f);
        // The drawing by regions: the variant with the region stage, and the same without inertia.
        f.regions = true;
        next.push_back(f);
        f.inertia = false;
        next.push_back(f);
    };
    add(features);
    for (const MainFeatures& change : ChangesFrom(features)) add(change);
    return variants.BuildAhead(next, sources.main, gl::ShaderProgram::SupportsBackgroundCompile());
}

namespace {
// The warm-up's output: not a power of two either way, as a show's outputs.
constexpr gl::TargetSize kWarmUpSize{224, 168};
}  // namespace

void EffectPass::WarmUp(const FrameIn& in, const FrameRecord& record, PassContext& context) {
    const FastPaths& fast = context.fast;
    if (!fast.mainVariants) return;
    const Analysis analysis = ReadAnalysis(record);
    const MainFeatures& features = record.Read(record::kFeatures);
    for (const MainFeatures& change : ChangesFrom(features)) {
        if (drawn[static_cast<size_t>(change.Index())]) continue;
        MainFeatures loud = change;
        loud.regions = true;
        MainFeatures still = loud;
        still.inertia = false;
        if (!variants.IsReady(change) || !variants.IsReady(loud) || !variants.IsReady(still)) continue;
        if (!warmTarget.IsPresent() && !warmTarget.Initialise(kWarmUpSize.width, kWarmUpSize.height, GL_RGBA8)) return;
        // As a frame of the change would draw, but the reach (which keeps
        // its verdicts from frame to frame); a trail not made yet is stood
        // in for by the stabilised input, a picture of the same kind.
        Analysis a = analysis;
        if (change.reveal && !a.reveal) a.reveal = a.input.texture;
        FastPaths warm = fast;
        warm.mainReach = false;
        const EffectPassCounts kept = counts;
        Draw(in, a, ReadMemory(record), gl::Whole(warmTarget), true, change, warm, std::nullopt, context.quad);
        counts = kept;
        drawn[static_cast<size_t>(change.Index())] = true;
        return;
    }
}

void EffectPass::Draw(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory,
                      const gl::PassTarget& destination, bool offscreen, const MainFeatures& features,
                      const FastPaths& fast, const std::optional<LookReach>& look, gl::ScreenQuad& quad) {
    const std::optional<InertiaRead>& inertia = analysis.inertia;
    std::vector<gl::PassInput> inputs = EffectInputs(analysis);
    if (inertia && inertia->lowPass)
        inputs.push_back({&uniforms::inertiaField, inertia->field.name});
    if (inertia && !inertia->lowPass)
        inputs.push_back({&uniforms::inertiaTapField, inertia->field.name});
    if (analysis.reveal) inputs.push_back({&uniforms::revealField, analysis.reveal->name});
    AddMemoryInputs(inputs, memory);

    const gl::UniformSetter uniforms = [&](gl::ShaderProgram& p) {
        in.shared.Upload(p);
        p.SetVec2(uniforms::maxUV, analysis.input.maxU, analysis.input.maxV);
        p.SetVec2(uniforms::fieldTexel, analysis.FieldTexelX(), analysis.FieldTexelY());
        if (offscreen)
            p.SetVec2(uniforms::resolution, static_cast<float>(destination.width),
                      static_cast<float>(destination.height));
        p.SetFloat(uniforms::beatClock, in.beatClock);
        if (inertia) p.SetFloat(uniforms::fxInertiaPre, inertia->lowPass ? 1.0f : 0.0f);
        SetMemoryUniforms(p, memory);
    };

    variants.BeginFrame();
    gl::ShaderProgram* variant = fast.mainVariants ? VariantOf(features) : nullptr;
    if (variant) drawn[static_cast<size_t>(features.Index())] = true;
    if (variant) ++counts.variantFrames;
    // By regions: the taps are live on a small output, this frame's region
    // flags are drawn, and both programs are ready: the frame's variant
    // with the region stage, and the same without inertia.
    gl::ShaderProgram* taps = nullptr;
    gl::ShaderProgram* quiet = nullptr;
    if (variant && fast.mainRegions && inertia && inertia->loudRegions && features.inertia && !features.lowPass) {
        MainFeatures loud = features;
        loud.regions = true;
        MainFeatures still = loud;
        still.inertia = false;
        taps = VariantOf(loud);
        quiet = taps ? VariantOf(still) : nullptr;
    }
    // Only the tiles the look can reach: the tile's class picks the taps
    // program or the quiet one (a tile that touches a loud region takes the
    // taps, which move nothing in the quiet part), or the variant alone
    // with the region stage; the other tiles keep the clear. The look
    // reaches past its mask only through the studio 3D step's rim and
    // shadow, and everywhere on the whole frame.
    if (variant && fast.mainReach && look && in.scopeOn && !(in.studio3D > 0.001f)) {
        MainFeatures tiled = features;
        tiled.regions = true;
        gl::ShaderProgram* first = taps ? taps : VariantOf(tiled);
        gl::ShaderProgram* second = taps ? quiet : nullptr;
        const std::optional<TextureRef> loud = taps && quiet ? inertia->loudRegions : std::nullopt;
        const std::optional<ReachTiles> tiles =
            first && (!taps || quiet)
                ? reach.Run(in, analysis.input, analysis.inputBlocks, {destination.width, destination.height}, *look,
                            loud, quad)
                : std::nullopt;
        // Where the look reached every tile lately, every pixel is drawn as
        // without the reach, which spares the clear.
        const bool everywhere = tiles && reach.ReachedEverywhereLately(tiles->grid);
        if (everywhere) ++counts.everywhereFrames;
        if (tiles && !everywhere) {
            gl::ClearPass(destination);
            inputs.push_back({&uniforms::regionFlags, tiles->classes.name});
            for (gl::ShaderProgram* program : {first, second}) {
                if (!program) continue;
                const bool isFirst = program == first;
                gl::DrawTilePass(destination, *program, quad, inputs,
                             [&](gl::ShaderProgram& p) {
                                 uniforms(p);
                                 p.SetVec4(uniforms::regionChannel, isFirst ? 1.0f : 0.0f, isFirst ? 0.0f : 1.0f,
                                           0.0f, 0.0f);
                                 p.SetFloat(uniforms::regionWant, 1.0f);
                             },
                             tiles->grid, uniforms::regionBase);
            }
            ++counts.reachFrames;
            if (taps) ++counts.regionFrames;
            return;
        }
    }
    if (!taps || !quiet) {
        gl::ShaderProgram& program = variant ? *variant : full.Get();
        gl::DrawPass(destination, program, quad, inputs, uniforms);
        return;
    }
    // In batches of gl::kRegionBatch regions, one viewport and scissor box each:
    // the taps program draws the regions flagged loud, then the quiet
    // program the others. Each pixel is drawn once, by the full-screen
    // quad's own triangles, so it gets exactly the coordinate of a plain
    // draw; in a quiet region the taps would have moved nothing.
    inputs.push_back({&uniforms::regionFlags, inertia->loudRegions->name});
    for (gl::ShaderProgram* program : {taps, quiet}) {
        const float want = program == taps ? 1.0f : 0.0f;
        gl::DrawRegionPass(destination, *program, quad, inputs,
                       [&](gl::ShaderProgram& p) {
                           uniforms(p);
                           p.SetVec4(uniforms::regionChannel, 1.0f, 0.0f, 0.0f, 0.0f);
                           p.SetFloat(uniforms::regionWant, want);
                       },
                       kInertiaRegionGrid, gl::Undrawn::Kept, uniforms::regionBase);
    }
    ++counts.regionFrames;
}
