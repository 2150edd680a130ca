/*
 * Gives the later passes their input picture and draws the motion reveal trail. Each frame
 * Stabilise draws a new output into the input pair's Next, from the host's picture and the pair's
 * Current, then swaps the two; RunRevealTrail compares both outputs after that swap. Two block
 * maps, indexed by current, follow the pair and let StabiliseByTiles skip empty tiles once both
 * are known. When the stabiliser is not wanted or cannot draw, the host's picture goes through as
 * it is.
 */
#include "InputPasses.h"

#include <string>

#include "FieldRegions.h"
#include "ReachMap.h"
#include "TargetSizes.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"
#include "shaders/SharedNumbers.h"

namespace {

// One fragment text gives four programs (plain, resampling, keyed, keyed and resampling);
// Stabilise picks among them by the same two flags.
gl::ProgramDesc StabDesc(bool resample, bool keyed = false) {
    std::string defines = resample ? "#define FX_RESAMPLE\n" : "";
    if (keyed) defines += "#define FX_MATTE\n";
    return {{kFieldVS}, {}, {kInputStabFS, defines}};
}

gl::ProgramDesc RevealDesc() { return {{kFieldVS}, {}, {kRevealMotionFS}}; }

}  // namespace

void InputStabiliserPass::Declare(FrameResources& resources) {
    resources.Reads(record::kMatte);
    resources.Writes(record::kInput);
    resources.Writes(record::kInputBlocks);
    resources.Writes(record::kReveal);
    resources.Build(BuildStep::InputStabiliser, stabProgram, StabDesc(false));
    resources.Build(BuildStep::InputStabiliser, blocksProgram, {{kFieldVS}, {}, {kReachBlocksFS}});
    resources.Build(BuildStep::InputStabiliser, drawnBlocksProgram, {{kFieldVS}, {}, {kReachBlocksFS, "#define FX_STABILISED\n"}});
    resources.Build(BuildStep::InputStabiliser, tilesProgram, {{kFieldVS}, {}, {kStabTilesFS}});
    resources.Build(BuildStep::InputStabiliser, tiledStabProgram, FieldRegionProgram(kInputStabFS));
    resources.ReleaseOnClean(resampleProgram);
    for (gl::Program& p : matteProgram) resources.ReleaseOnClean(p);
    resources.ReleaseOnClean(revealProgram);
    // The pair and the trail sit in separate groups, so that the trail can be made later and
    // released without touching the stabiliser's targets.
    pairs = &resources.Group();
    pairs->Pair(input, GL_RGBA8, false);
    // The trail, made on its first frame at the stabiliser's size.
    trail = &resources.Group();
    trail->Pair(reveal, GL_RGBA8, true);
    resources.ReleaseOnClean(hostBlocks);
    for (gl::RenderTarget& b : outBlocks) resources.ReleaseOnClean(b);
    resources.ReleaseOnClean(stabTiles);
    resources.ReleaseOnClean([this] {
        // current is left as it is: with both flags down only its alternation with the pair
        // matters, not the slot it starts on.
        outBlocksKnown[0] = outBlocksKnown[1] = false;
        active = false;
        revealWanted = false;
    });
}

void InputStabiliserPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    const std::optional<TextureRef> stabilised =
        Stabilise(in, record.Read(record::kMatte), context.fast, context.quad);
    if (stabilised && outBlocksKnown[current] && context.fast.stabTiles)
        record.Write(record::kInputBlocks) = RefOf(outBlocks[current]);
    record.Write(record::kInput) = stabilised ? WholePicture(*stabilised) : HostPicture(in);
    // The trail moves on only from a stabilised frame.
    if (stabilised && in.revealWanted) RunRevealTrail(in, context.quad);
    if (reveal.IsPresent()) record.Write(record::kReveal) = RefOf(reveal.Current());
}

std::optional<TextureRef> InputStabiliserPass::Stabilise(const FrameIn& in, const PersonMatte& matte,
                                                         const FastPaths& fast, gl::ScreenQuad& quad) {
    // A person matte keys the picture here, a pending one keys out all of it.
    const bool keyed = matte.state == PersonMatte::State::Drawn;
    // A pending matte clears the output below, while a failed one sets neither flag, so the host's
    // own alpha stands.
    const bool keyedOut = matte.state == PersonMatte::State::Pending;
    const bool wanted = (in.scopeOn && in.edgeSmooth > kOffGate) || in.revealWanted || keyed || keyedOut;
    if (!wanted) {
        active = false;
        revealWanted = false;
        return std::nullopt;
    }
    // After frames without the stabiliser the pair holds an old picture, which must not count as
    // the previous frame.
    if (!active) {
        input.MarkCold();
        reveal.MarkCold();
    }
    // The stabiliser may have kept running for edge smoothing alone, so the trail needs a restart
    // of its own.
    if (in.revealWanted && !revealWanted) reveal.MarkCold();
    active = true;
    revealWanted = in.revealWanted;

    const gl::TargetSize size =
        sizes::StabiliserSize(in.picture.width, in.picture.height, in.scale < sizes::kFullScaleBelow, in.scaled);
    const TargetGroup::Result made = pairs->Ensure(size);
    // This runs for a failed Ensure too, ahead of the return below, so that blocks of the old
    // targets are never taken for those of new ones.
    if (made != TargetGroup::Result::Kept) {
        // The reveal trail is kept at the stabiliser's size: it starts again.
        trail->Release();
        reveal.MarkCold();
        outBlocksKnown[0] = outBlocksKnown[1] = false;
    }
    if (made == TargetGroup::Result::Failed) return std::nullopt;

    // The target is the picture, texel for texel, or the picture resampled.
    const bool resample = size != in.picture;
    gl::Program& keyedProgram = matteProgram[resample ? 1 : 0];
    // Without its program the frame falls back to the host's picture, with nothing drawn or
    // swapped.
    if (keyed && !keyedProgram.Need(StabDesc(resample, true))) return std::nullopt;
    if (resample && !keyed && !resampleProgram.Need(StabDesc(true))) return std::nullopt;
    gl::ShaderProgram& program = keyed ? keyedProgram.Get() : resample ? resampleProgram.Get() : stabProgram.Get();
    std::vector<gl::PassInput> inputs = {{&uniforms::inputTexture, in.inputTexture},
                                     {&uniforms::prevTex, input.Current().Texture()}};
    if (keyed) inputs.push_back({&uniforms::matte, matte.texture});
    // Shared by the whole draw and the tile draw, so both work from the same values.
    const gl::UniformSetter uniforms = [&](gl::ShaderProgram& p) {
        if (resample) p.SetVec2(uniforms::maxUV, in.maxU, in.maxV);
        if (keyed) p.SetVec4(uniforms::matteMap, matte.map[0], matte.map[1], matte.map[2], matte.map[3]);
        p.SetFloat(uniforms::amin, in.amin);
        p.SetFloat(uniforms::warm, input.Warm());
    };
    // The host's alpha blocks do not bound a keyed picture: it is drawn whole.
    const bool tiled = fast.stabTiles && !resample && !keyed && !keyedOut && StabiliseByTiles(in, inputs, uniforms, quad);
    if (keyedOut)
        gl::ClearPass(gl::Whole(input.Next()));
    else if (!tiled)
        gl::DrawPass(gl::Whole(input.Next()), program, quad, inputs, uniforms);
    input.Advance();
    // Must flip with each Advance, or outBlocks[current] would describe the wrong target of the
    // pair.
    current ^= 1;
    // The new output's blocks, for the next frames' tiles and the main
    // pass's reach. A resampled output is drawn whole every frame.
    outBlocksKnown[current] = false;
    // Tiles need two whole draws first. From current 0 with no flag set, the first frame sets flag
    // 1, the second sets flag 0, and the third finds both and can draw by tiles.
    if (fast.stabTiles && !resample) OutputBlocks(tiled, quad);
    return RefOf(input.Current());
}

void InputStabiliserPass::OutputBlocks(bool tiled, gl::ScreenQuad& quad) {
    // On failure the flag stays down, and the next frames are drawn whole until both maps are
    // known again.
    if (!outBlocks[current].Ensure(ReachBlocksOf(input.Size()), GL_R8)) return;
    std::vector<gl::PassInput> more;
    if (tiled) {
        more.push_back({&uniforms::blockSource, hostBlocks.Texture()});
        // current has flipped already, so the other slot is the previous output, the one the
        // stabiliser has just read.
        more.push_back({&uniforms::blockSource1, outBlocks[current ^ 1].Texture()});
    }
    DrawReachBlocks(outBlocks[current], tiled ? drawnBlocksProgram.Get() : blocksProgram.Get(),
                    WholePicture(RefOf(input.Current())), quad, more);
    outBlocksKnown[current] = true;
}

bool InputStabiliserPass::StabiliseByTiles(const FrameIn& in, const std::vector<gl::PassInput>& inputs,
                                           const gl::UniformSetter& uniforms, gl::ScreenQuad& quad) {
    // Next still holds the output of two frames ago. Its blocks count as well: a tile that held an
    // alpha then must be overwritten even where the new result is zero.
    const int next = current ^ 1;
    if (!outBlocksKnown[current] || !outBlocksKnown[next]) return false;
    const gl::TargetSize size = input.Size();
    const gl::TileGrid grid = gl::TilesOf(size.width, size.height, FX_REACH_BLOCK * FX_STAB_TILE_BLOCKS);
    // Both targets are ensured before the first draw, so returning false here leaves nothing half
    // done.
    if (!hostBlocks.Ensure(ReachBlocksOf(size), GL_R8) || !stabTiles.Ensure({grid.columns, grid.rows}, GL_RGBA8)) return false;
    DrawReachBlocks(hostBlocks, blocksProgram.Get(), HostPicture(in), quad);
    gl::DrawPass(gl::Whole(stabTiles), tilesProgram.Get(), quad,
             {{&uniforms::blockSource, hostBlocks.Texture()},
              {&uniforms::blockSource1, outBlocks[current].Texture()},
              {&uniforms::blockSource2, outBlocks[next].Texture()}},
             {});
    std::vector<gl::PassInput> tiledInputs = inputs;
    tiledInputs.push_back({&uniforms::regionFlags, stabTiles.Texture()});
    gl::DrawTilePass(gl::Whole(input.Next()), tiledStabProgram.Get(), quad, tiledInputs,
                 [&](gl::ShaderProgram& p) {
                     uniforms(p);
                     // Picks the red channel of a tile's flag and wants a 1 there, the mark of a
                     // tile to draw.
                     p.SetVec4(uniforms::regionChannel, 1.0f, 0.0f, 0.0f, 0.0f);
                     p.SetFloat(uniforms::regionWant, 1.0f);
                 },
                 grid, uniforms::regionBase);
    return true;
}

bool InputStabiliserPass::BuildAhead(const FrameRecord&) {
    // The || stops at the first program that reports work, so the reveal's turn comes only when
    // the resampling program has none left.
    return resampleProgram.BuildAhead(StabDesc(true)) || (hasReveal && revealProgram.BuildAhead(RevealDesc()));
}

void InputStabiliserPass::RunRevealTrail(const FrameIn& in, gl::ScreenQuad& quad) {
    if (!revealProgram.Need(RevealDesc())) return;
    // New video memory holds anything: a trail made anew starts from nothing.
    if (trail->Ensure(input.Size()) == TargetGroup::Result::Failed) return;

    const gl::TargetSize size = input.Size();
    // Both histories must hold. When the reveal is switched on while the stabiliser was already
    // running, the trail alone is cold, and that is enough to send 0.
    const float warm = reveal.IsWarm() && input.IsWarm() ? 1.0f : 0.0f;
    // After the stabiliser's swap, Next holds the previous stabilised frame.
    gl::DrawPass(gl::Whole(reveal.Next()), revealProgram.Get(), quad,
             {{&uniforms::curTex, input.Current().Texture()},
              {&uniforms::prevTex, input.Next().Texture()},
              {&uniforms::histTex, reveal.Current().Texture()}},
             [&](gl::ShaderProgram& p) {
                 p.SetVec2(uniforms::texel, 1.0f / static_cast<float>(size.width),
                           1.0f / static_cast<float>(size.height));
                 p.SetFloat(uniforms::thr, in.revealThreshold);
                 p.SetFloat(uniforms::decay, in.revealDecay);
                 p.SetFloat(uniforms::warm, warm);
             });
    reveal.Advance();
}
