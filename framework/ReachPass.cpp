/*
 * Turns the reach of a look into a small picture of the destination's tiles, in two draws. Init
 * builds both programs and has to succeed before Run, which widens the reach by the inertia, draws
 * the block target from the input, then samples that target to draw the tiles. The two targets are
 * kept between calls and remade when their size changes.
 */
#include "ReachPass.h"

#include <algorithm>
#include <cmath>

#include "PhysicsPasses.h"
#include "Uniforms.h"
#include "shaders/AnalysisShaders.h"
#include "shaders/SharedNumbers.h"

namespace {

// Makes `target` at `size` (again, when its size changed); false when GL cannot.
bool Ensure(RenderTarget& target, TargetSize size, GLenum format) {
    if (target.IsPresent() && target.Width() == size.width && target.Height() == size.height) return true;
    // A new size loses the old contents, which costs nothing here: Run redraws both targets whole
    // on every call. The format is not compared above, so a target must be asked for in one format
    // throughout.
    target.Release();
    return target.Initialise(size.width, size.height, format);
}

}  // namespace

// Stops at the first program that fails to build. The targets wait for Run, which knows their
// sizes.
bool ReachPass::Init() {
    return blocksProgram.Build({{kFieldVS}, {}, {kReachBlocksFS}}) &&
           tilesProgram.Build({{kFieldVS}, {}, {kReachTilesFS}});
}

void ReachPass::Release() {
    blocksProgram.Release();
    tilesProgram.Release();
    blocks.Release();
    tiles.Release();
}

std::optional<ReachTiles> ReachPass::Run(const FrameIn& in, TextureRef input, TargetSize destination,
                                         LookReach reach, const std::optional<TextureRef>& loudRegions,
                                         gl::ScreenQuad& quad) {
    // The inertia moves a pixel's reads by up to its limit times the amount.
    const float moved = in.inertia > 0.0f ? static_cast<float>(FX_INERTIA_LIMIT) * in.inertia * 1.001f : 0.0f;
    // The displacement can point any way, so it widens all four sides alike.
    const float left = reach.left + moved, right = reach.right + moved, down = reach.down + moved,
                up = reach.up + moved;
    // A reach of the whole picture (or a value no test holds) leaves every tile to draw.
    for (const float r : {left, right, down, up})
        if (!(r >= 0.0f && r < 1.0f)) return std::nullopt;
    // Only the part of the texture up to maxU and maxV counts: 0.9375 of a 2048 texel wide texture
    // is a picture 1920 wide.
    const int pictureW = static_cast<int>(std::lround(in.maxU * static_cast<float>(input.size.width)));
    const int pictureH = static_cast<int>(std::lround(in.maxV * static_cast<float>(input.size.height)));
    if (pictureW <= 0 || pictureH <= 0 || destination.IsEmpty()) return std::nullopt;
    // Rounded up, so a picture one texel wider than a block takes two and its last column is still
    // covered.
    const TargetSize blockSize{(pictureW + FX_REACH_BLOCK - 1) / FX_REACH_BLOCK,
                               (pictureH + FX_REACH_BLOCK - 1) / FX_REACH_BLOCK};
    const TileGrid grid = TilesOf(destination.width, destination.height, kReachTilePixels);
    if (!Ensure(blocks, blockSize, GL_R8) || !Ensure(tiles, {grid.columns, grid.rows}, GL_RGBA8)) return std::nullopt;

    // Has to come before the tile draw, which samples this target as blockFlags.
    DrawPass(Whole(blocks), blocksProgram.Get(), quad, {{&uniforms::inputTexture, input.name, 0}}, {});
    std::vector<PassInput> inputs = {{&uniforms::blockFlags, blocks.Texture(), 0}};
    if (loudRegions) inputs.push_back({&uniforms::loudRegions, loudRegions->name, 1});
    DrawPass(Whole(tiles), tilesProgram.Get(), quad, inputs, [&](ShaderProgram& p) {
        p.SetSampler(uniforms::loudRegions, 1);
        p.SetFloat(uniforms::useRegions, loudRegions ? 1.0f : 0.0f);
        p.SetInt(uniforms::regionGrid, kInertiaRegionGrid);
        p.SetVec2(uniforms::destination, static_cast<float>(destination.width), static_cast<float>(destination.height));
        p.SetVec2(uniforms::picture, static_cast<float>(pictureW), static_cast<float>(pictureH));
        p.SetFloat(uniforms::tilePixels, static_cast<float>(kReachTilePixels));
        p.SetVec4(uniforms::reach, left, right, down, up);
    });
    // Refers to the member target, so the next Run overwrites what the caller holds and Release
    // ends it.
    return ReachTiles{RefOf(tiles), grid};
}
