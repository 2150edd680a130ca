// The reach of the look: which tiles of the main pass's destination the
// effect's text can put anything into this frame. The effect says how far
// from a pixel it reads its input (LookReach); with the inertia's longest
// displacement added, a tile whose reads all land on input texels that are
// exactly zero draws exactly (0, 0, 0, 0), and the effect pass leaves it
// cleared. Two small passes work it out: one texel per block of the input
// (reach_blocks.frag), then one per tile (reach_tiles.frag), which also
// says which of the main pass's two programs draws the tile when it draws
// by the inertia's regions.
#pragma once

#include <optional>

#include "Frame.h"
#include "FrameRecord.h"
#include "FrameResources.h"
#include "gl/PassDraw.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "shaders/SharedNumbers.h"

// The main pass's tiles: a texel each, r where the first program draws the
// tile, g where the second does, neither where it stays cleared.
struct ReachTiles {
    TextureRef classes;
    gl::TileGrid grid;
};

constexpr int kReachTilePixels = 32;

// The alpha blocks (reach_blocks.frag) of a picture of `size` texels.
inline gl::TargetSize ReachBlocksOf(gl::TargetSize size) {
    return {(size.width + FX_REACH_BLOCK - 1) / FX_REACH_BLOCK, (size.height + FX_REACH_BLOCK - 1) / FX_REACH_BLOCK};
}
// Draws the alpha blocks of `picture` into `blocks` (ReachBlocksOf its
// size) with a reach_blocks.frag program; `more` are the inputs a
// program of FX_STABILISED also reads.
void DrawReachBlocks(gl::RenderTarget& blocks, gl::ShaderProgram& program, const PictureRef& picture, gl::ScreenQuad& quad,
                     const std::vector<gl::PassInput>& more = {});

// The effect pass's helper that works the tiles out (not a pass of the
// frame's list: the effect pass runs it when its draw takes the tiles).
class ReachMap {
public:
    // Its programs, targets and read back.
    void Declare(FrameResources& resources);
    // The tiles of `destination` (the picture `input` read, whose alpha
    // blocks `inputBlocks` holds when they are made already), the look reading `reach` around each pixel beside the
    // inertia's displacement; with `loudRegions`, the tiles lie within the
    // inertia's regions, and those of a region flagged loud go to the first
    // program. None when it cannot say (a reach of the whole picture, no
    // targets).
    std::optional<ReachTiles> Run(const FrameIn& in, const PictureRef& input, const std::optional<TextureRef>& inputBlocks,
                                  gl::TargetSize destination, LookReach reach,
                                  const std::optional<TextureRef>& loudRegions, gl::ScreenQuad& quad);
    // Whether the tiles of a recent frame (read back without waiting, a
    // frame or two old) were every one reached, on this grid: then the
    // effect pass draws every pixel, as it would without the reach, and
    // spares the clear, since drawing every pixel is right whatever the
    // reach.
    bool ReachedEverywhereLately(const gl::TileGrid& grid) const;

private:
    // Starts a read of the tiles the last Run drew, and takes in the
    // verdict of the read before once the GPU has made it.
    void Learn();
    gl::Program blocksProgram;  // reach_blocks.frag
    gl::Program tilesProgram;   // reach_tiles.frag
    gl::RenderTarget blocks;        // a texel per block of the input
    gl::RenderTarget tiles;         // a texel per tile of the destination
    gl::TileGrid drawnGrid;         // the grid `tiles` holds, when `drawn`
    bool drawn = false;
    // The read back: a pixel-pack buffer and the fence after it.
    GLuint readBuffer = 0;
    GLsync readFence = nullptr;
    gl::TileGrid readGrid;
    // The last verdict: every tile of this grid was reached.
    std::optional<gl::TileGrid> everywhereGrid;
};
