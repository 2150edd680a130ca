// The one drawing discipline every pass follows: bind the target (keeping
// the previous draw and read framebuffers), set the viewport, make the
// program current, bind each input on the next unit and point its sampler
// there, set the remaining uniforms, draw the full-screen quad once, then
// unbind the inputs, make unit 0 active, make no program current and put
// the framebuffers back.
#pragma once

#include <GL/glew.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "PingPong.h"
#include "RegionBatch.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"
#include "Uniform.h"
#include "ScreenQuad.h"

namespace gl {

struct PassTarget {
    GLuint framebuffer = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole of an offscreen target.
inline PassTarget Whole(const RenderTarget& target) {
    return PassTarget{target.Framebuffer(), 0, 0, target.Width(), target.Height()};
}

// Both targets of an output pair.
inline PassTarget Whole(const gl::OutputPair& pair) {
    return PassTarget{pair.Framebuffer(), 0, 0, pair.Width(), pair.Height()};
}

// A texture a draw reads, by the sampler uniform that reads it. The draw
// puts the k-th input on texture unit k; a sampler object of its own
// (filtering the texture otherwise than its parameters do) goes on the same.
// A texture name 0 makes the input absent: a draw whose program reads an
// absent input is dropped, in every build (the checked build names it).
struct PassInput {
    PassInput(const gl::UniformName* samplerName, GLuint name, GLuint object = 0)
        : sampler(samplerName), texture(name ? std::optional<GLuint>(name) : std::nullopt), samplerObject(object) {}
    const gl::UniformName* sampler;
    std::optional<GLuint> texture;  // none: absent
    GLuint samplerObject = 0;
};

using UniformSetter = std::function<void(ShaderProgram&)>;

// `draw` replaces the plain quad draw (the effect pass wraps it in hooks).
void DrawPass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
              const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
              const std::function<void()>& draw = {});

// Copies `source` onto `target`, which must be of the same size, pixel
// for pixel and without the fragment stage (a blit; only the scissor test
// and sRGB writes would act on it, and the host's state is set aside
// while a pass draws). The framebuffers are put back afterwards.
void CopyPass(const PassTarget& source, const PassTarget& target);

// Clears every attachment `target`'s framebuffer draws to, to transparent
// black (the viewport is left at the target, as after DrawPass).
void ClearPass(const PassTarget& target);

// A pass drawn by regions covers its target with a grid of `grid` x `grid`
// regions and draws them kRegionBatch to a draw through the region stage:
// region base + r of a batch on viewport r, whose scissor box is that
// region. Region k is column k % grid, row k / grid; its rectangle is
// [size * column / grid, size * (column + 1) / grid) on each axis.
constexpr int kRegionBatch = FX_REGION_BATCH;
static_assert(FX_REGION_BATCH_VERTICES == 3 * kRegionBatch, "the region stage emits a triangle per region");

// What a pass drawn by regions leaves in the regions it does not draw.
enum class Undrawn {
    Kept,     // whatever the target held (another pass draws them)
    Cleared,  // transparent black, cleared before the first batch
};

// A pass drawn by regions as one pass: the target is bound once for every
// batch (each rebinding would make the renderer finish the batches so far
// on their own). Each batch sets the region stage's `regionBase` uniform
// to its first region, with the scissor test on and a scissor box per
// region, then draws (the quad, or `draw`); the test is off afterwards.
void DrawRegionPass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
                    const std::vector<PassInput>& inputs, const UniformSetter& uniforms, int grid, Undrawn undrawn,
                    const gl::UniformName& regionBase, const std::function<void()>& draw = {});

// Square tiles of `pixels` from a target's lower left corner, the last
// column and row cut by its edges: region k is tile (k % columns,
// k / columns). Renderers raster in such squares, so a tile whose side is
// theirs costs no more than the pixels it holds.
//
// Or those squares cut by the regions of a cut x cut grid (as
// DrawRegionPass cuts the target), so that no tile lies in two regions and
// each edge is a square's or a region's: `perColumn` x `perRow` pieces a
// region (enough for the one that touches the most squares), column c and
// row r of the grid being piece (c % perColumn, r % perRow) of region
// (c / perColumn, r / perRow); a piece past a region's last is empty.
struct TileGrid {
    int pixels = 64;
    int columns = 0;
    int rows = 0;
    int cut = 0;  // 0: from the target's corner
    int perColumn = 0, perRow = 0;
};
TileGrid TilesOf(int width, int height, int tilePixels);
TileGrid TilesInRegions(int width, int height, int tilePixels, int cut);
// Tile k's rectangle in a target of width x height: x0, y0, x1, y1.
std::array<int, 4> TileRect(const TileGrid& tiles, int k, int width, int height);

// A pass drawn by tiles, as DrawRegionPass draws by regions, over what the
// target holds (Undrawn::Kept).
void DrawTilePass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
                  const std::vector<PassInput>& inputs, const UniformSetter& uniforms, TileGrid tiles,
                  const gl::UniformName& regionBase);

}  // namespace gl
