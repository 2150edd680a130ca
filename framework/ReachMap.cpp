/*
 * Marks which tiles of the destination the effect may have to draw, by flagging blocks of the
 * picture and then testing each tile's reach against them, one texel a tile. Run also has Learn
 * read the previous tiles back through a buffer and a fence, so that a later frame can ask whether
 * the whole grid was reached. That answer lags behind the drawing, so the grid travels with it:
 * drawnGrid goes with the tiles, readGrid with the pending read and everywhereGrid with a finished
 * one.
 */
#include "ReachMap.h"

#include <algorithm>

#include "PhysicsPasses.h"
#include "gl/HostGLState.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"
#include "shaders/SharedNumbers.h"

void ReachMap::Declare(FrameResources& resources) {
    resources.Build(BuildStep::Main, blocksProgram, {{kFieldVS}, {}, {kReachBlocksFS}});
    resources.Build(BuildStep::Main, tilesProgram, {{kFieldVS}, {}, {kReachTilesFS}});
    resources.ReleaseOnClean(blocks);
    resources.ReleaseOnClean(tiles);
    // The raw GL objects are deleted by hand. The flags go with them: a pending read or an old
    // answer must not outlive the tiles it came from.
    resources.ReleaseOnClean([this] {
        if (readFence) glDeleteSync(readFence);
        readFence = nullptr;
        if (readBuffer) glDeleteBuffers(1, &readBuffer);
        readBuffer = 0;
        drawn = false;
        everywhereGrid.reset();
    });
}

namespace {
// Every field counts, as an answer learned on one layout of tiles says nothing about another, for
// instance after the destination changes size.
bool SameGrid(const gl::TileGrid& a, const gl::TileGrid& b) {
    return a.pixels == b.pixels && a.columns == b.columns && a.rows == b.rows && a.cut == b.cut &&
           a.perColumn == b.perColumn && a.perRow == b.perRow;
}
}  // namespace

// False also while no read has finished, or when the last one found an unreached tile or failed.
bool ReachMap::ReachedEverywhereLately(const gl::TileGrid& grid) const {
    return everywhereGrid && SameGrid(*everywhereGrid, grid);
}

// Keeps at most one read in flight: it first collects the pending one, then starts another if
// tiles were drawn since.
void ReachMap::Learn() {
    const auto collect = [&]() {
        if (!readFence) return;
        // A timeout of zero only polls. While the read is pending, the fence and the previous
        // answer both stay for the next call.
        const GLenum status = glClientWaitSync(readFence, 0, 0);
        if (status == GL_TIMEOUT_EXPIRED) return;
        glDeleteSync(readFence);
        readFence = nullptr;
        // Forgotten before the outcome is known, so a failed wait or a failed map leaves no answer
        // rather than an outdated one.
        everywhereGrid.reset();
        if (status == GL_WAIT_FAILED) return;
        // A tile of the grid is unreached where its texel is (0, 0, 0, 1);
        // a piece past a region's last has alpha 0.
        const size_t bytes = static_cast<size_t>(readGrid.columns) * static_cast<size_t>(readGrid.rows) * 4;
        glBindBuffer(GL_PIXEL_PACK_BUFFER, readBuffer);
        const auto* texels = static_cast<const unsigned char*>(
            glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT));
        if (texels) {
            // A texel of bytes (0, 0, 0, 255) is an unreached tile and ends the loop with false;
            // (255, 0, 0, 255) is reached, and (0, 0, 0, 0) is a piece without a tile, which does
            // not count against the grid.
            bool all = true;
            for (size_t i = 0; i < bytes && all; i += 4)
                all = !(texels[i + 3] >= 128 && texels[i] < 128 && texels[i + 1] < 128);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            if (all) everywhereGrid = readGrid;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    };
    collect();
    // The buffer still belongs to a pending read, so tiles drawn meanwhile are passed over.
    if (readFence || !drawn) return;
    // The read goes into a buffer and the fence says when it is there: no wait.
    const size_t bytes = static_cast<size_t>(drawnGrid.columns) * static_cast<size_t>(drawnGrid.rows) * 4;
    if (!readBuffer) glGenBuffers(1, &readBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, readBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    const gl::FramebufferBindings previous = gl::BindFramebuffer(tiles.Framebuffer());
    // With a pack buffer bound, the null pointer is an offset into it. Rows of four-byte texels
    // need no padding under the default pack alignment, so they fill exactly the bytes computed
    // above.
    glReadPixels(0, 0, drawnGrid.columns, drawnGrid.rows, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::RestoreFramebuffers(previous);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    readFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Copied because drawnGrid may change with later frames before this read is collected.
    readGrid = drawnGrid;
    drawn = false;
    // A renderer that reads at once has it now.
    collect();
}

// The picture comes first in the inputs, and the caller's own follow it in their order.
void DrawReachBlocks(gl::RenderTarget& blocks, gl::ShaderProgram& program, const PictureRef& picture, gl::ScreenQuad& quad,
                     const std::vector<gl::PassInput>& more) {
    std::vector<gl::PassInput> inputs = {{&uniforms::inputTexture, picture.texture.name}};
    inputs.insert(inputs.end(), more.begin(), more.end());
    gl::DrawPass(gl::Whole(blocks), program, quad, inputs,
             [&](gl::ShaderProgram& p) { p.SetIVec2(uniforms::pictureTexels, picture.size.width, picture.size.height); });
}

// No result means that no tile can be ruled out. The checks are written as negations so that a
// NaN, which fails every comparison, is turned away too.
std::optional<ReachTiles> ReachMap::Run(const FrameIn& in, const PictureRef& input,
                                         const std::optional<TextureRef>& inputBlocks, gl::TargetSize destination,
                                         LookReach reach, const std::optional<TextureRef>& loudRegions,
                                         gl::ScreenQuad& quad) {
    // The inertia moves a pixel's reads by up to its limit times the amount
    // (a region's share of the limit, where the regions say), and by the
    // rounding of the length the wrapper limits.
    const float moved =
        in.inertia > 0.0f ? static_cast<float>(FX_INERTIA_LIMIT) * in.inertia * 1.001f + 1e-6f : 0.0f;
    // A reach of the whole picture (or a value no test holds) leaves every tile to draw.
    for (const float r : {reach.left, reach.right, reach.down, reach.up})
        if (!(r + moved >= 0.0f && r + moved < 1.0f)) return std::nullopt;
    // Without rows the bands are not looked at; with rows there must be at least one band.
    if (reach.rows < 0 || reach.rows > FX_REACH_ROWS || (reach.rows > 0 && !(reach.bands >= 1.0f))) return std::nullopt;
    for (int k = 0; k < reach.rows; ++k)
        if (!(reach.rowReach[k] >= 0.0f && reach.rowReach[k] < 1.0f)) return std::nullopt;
    const int pictureW = input.size.width;
    const int pictureH = input.size.height;
    if (pictureW <= 0 || pictureH <= 0 || destination.IsEmpty()) return std::nullopt;
    // What the last frame's tiles said, before this frame draws them again.
    Learn();
    // With the regions, no tile lies in two: each is drawn by its region's program.
    const gl::TileGrid grid = loudRegions ? gl::TilesInRegions(destination.width, destination.height, kReachTilePixels,
                                                       kInertiaRegionGrid)
                                      : gl::TilesOf(destination.width, destination.height, kReachTilePixels);
    // Learn has to come before this, since a changed grid may remake the target and lose the tiles
    // it reads.
    if (!tiles.Ensure({grid.columns, grid.rows}, GL_RGBA8)) return std::nullopt;
    GLuint blockFlags = inputBlocks ? inputBlocks->name : 0;
    // Flags that the caller already has for this picture save drawing them here.
    if (!inputBlocks) {
        if (!blocks.Ensure(ReachBlocksOf({pictureW, pictureH}), GL_R8)) return std::nullopt;
        DrawReachBlocks(blocks, blocksProgram.Get(), input, quad);
        blockFlags = blocks.Texture();
    }
    std::vector<gl::PassInput> inputs = {{&uniforms::blockFlags, blockFlags}};
    if (loudRegions) inputs.push_back({&uniforms::loudRegions, loudRegions->name});
    gl::DrawPass(gl::Whole(tiles), tilesProgram.Get(), quad, inputs, [&](gl::ShaderProgram& p) {
        // The sampler is given its unit even when no regions are bound; useRegions is then 0.
        p.SetSampler(uniforms::loudRegions, 1);
        p.SetFloat(uniforms::useRegions, loudRegions ? 1.0f : 0.0f);
        p.SetInt(uniforms::regionGrid, kInertiaRegionGrid);
        p.SetIVec2(uniforms::perRegion, grid.perColumn, grid.perRow);
        p.SetVec2(uniforms::destination, static_cast<float>(destination.width), static_cast<float>(destination.height));
        p.SetVec2(uniforms::picture, static_cast<float>(pictureW), static_cast<float>(pictureH));
        p.SetFloat(uniforms::tilePixels, static_cast<float>(kReachTilePixels));
        p.SetVec4(uniforms::reach, reach.left, reach.right, reach.down, reach.up);
        p.SetFloat(uniforms::moved, moved);
        p.SetVec4(uniforms::rowBands, reach.bands, static_cast<float>(reach.firstRow),
                  static_cast<float>(reach.rows), 0.0f);
        p.SetFloats(uniforms::rowReach, reach.rowReach, reach.rows);
    });
    // Leaves these tiles for the Learn of a later call to read.
    drawn = true;
    drawnGrid = grid;
    return ReachTiles{RefOf(tiles), grid};
}
