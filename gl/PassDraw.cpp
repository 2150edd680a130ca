#include "PassDraw.h"

#include <algorithm>
#include <array>

#include "DrawCheck.h"
#include "HostGLState.h"

namespace gl {

namespace {

// The checked build's look at a draw's bindings: every sampler the program
// uses is bound.
void CheckBindings(ShaderProgram& program, const std::vector<PassInput>& inputs) {
    for (const std::string& sampler : program.ActiveSamplers()) {
        const auto bound = std::find_if(inputs.begin(), inputs.end(),
                                        [&](const PassInput& in) { return sampler == in.sampler->Text(); });
        if (bound == inputs.end()) gl::ReportDrawFault({gl::DrawError::MissingBinding, program.Name(), sampler});
    }
}

// The first input the program reads that is absent, if any.
const PassInput* AbsentRead(ShaderProgram& program, const std::vector<PassInput>& inputs) {
    for (const PassInput& in : inputs) {
        if (in.texture) continue;
        const std::vector<std::string>& used = program.ActiveSamplers();
        if (std::find(used.begin(), used.end(), in.sampler->Text()) != used.end()) return &in;
    }
    return nullptr;
}

}  // namespace

void DrawPass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
              const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
              const std::function<void()>& draw) {
    // A draw with a program that is not ready, or into nothing, is dropped.
    if (!program.IsReady() || target.width <= 0 || target.height <= 0) {
        if (gl::DrawChecksEnabled())
            gl::ReportDrawFault({gl::DrawError::DroppedDraw, program.Name(),
                                 program.IsReady() ? "an empty target" : "a program not ready"});
        return;
    }
    if (gl::DrawChecksEnabled()) CheckBindings(program, inputs);
    // A read of an absent input would read whatever unit 0 holds: the draw is dropped.
    if (const PassInput* absent = AbsentRead(program, inputs)) {
        if (gl::DrawChecksEnabled())
            gl::ReportDrawFault({gl::DrawError::AbsentTexture, program.Name(), absent->sampler->Text()});
        return;
    }
    const gl::FramebufferBindings previous = gl::BindFramebuffer(target.framebuffer);
    glViewport(target.x, target.y, target.width, target.height);
    glUseProgram(program.GetGLID());
    for (size_t k = 0; k < inputs.size(); ++k) {
        const PassInput& in = inputs[k];
        const GLuint unit = static_cast<GLuint>(k);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, in.texture.value_or(0));
        if (in.samplerObject) glBindSampler(unit, in.samplerObject);
        program.SetSampler(*in.sampler, static_cast<int>(unit));
    }
    if (uniforms) uniforms(program);
    if (draw)
        draw();
    else
        quad.Draw();
    for (size_t k = 0; k < inputs.size(); ++k) {
        const GLuint unit = static_cast<GLuint>(k);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (inputs[k].samplerObject) glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    gl::RestoreFramebuffers(previous);
}

void CopyPass(const PassTarget& source, const PassTarget& target) {
    const gl::FramebufferBindings previous = gl::BindFramebuffer(target.framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.framebuffer);
    glBlitFramebuffer(source.x, source.y, source.x + source.width, source.y + source.height, target.x, target.y,
                      target.x + target.width, target.y + target.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::RestoreFramebuffers(previous);
}

namespace {
// glClear ignores the viewport but obeys the scissor test, so with the test off it clears the
// whole framebuffer, even where the target is a smaller rectangle.
void ClearBound() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Sets the scissor boxes of each batch of `count` regions, region k at
// `rect(k)` = {x0, y0, x1, y1} within `target`, and calls `drawBatch` with
// the batch's first region, the scissor test enabled; a last batch's
// boxes past `count` are empty. Disables the test afterwards.
void ForEachRegionBatch(const PassTarget& target, int count, const std::function<std::array<int, 4>(int)>& rect,
                        const std::function<void(int base)>& drawBatch) {
    glEnable(GL_SCISSOR_TEST);
    for (int base = 0; base < count; base += kRegionBatch) {
        for (int r = 0; r < kRegionBatch; ++r) {
            const int k = base + r;
            // With count 20, the second batch has base 16: r 0 to 3 give regions 16 to 19, and r 4
            // to 15 get empty boxes. Without these, boxes left from the first batch would let
            // stray regions draw.
            const std::array<int, 4> b = k < count ? rect(k) : std::array<int, 4>{0, 0, 0, 0};
            glScissorIndexed(static_cast<GLuint>(r), target.x + b[0], target.y + b[1], b[2] - b[0], b[3] - b[1]);
        }
        drawBatch(base);
    }
    glDisable(GL_SCISSOR_TEST);
}

// The regions of a grid x grid cut: grid * grid is a multiple of kRegionBatch.
void ForEachRegionBatch(const PassTarget& target, int grid, const std::function<void(int base)>& drawBatch) {
    ForEachRegionBatch(
        target, grid * grid,
        [&](int k) {
            const int gx = k % grid, gy = k / grid;
            // Multiplying before dividing makes neighbours share an edge, with no gap or overlap:
            // width 100 and grid 8 give columns 0 to 12, 12 to 25 and so on up to 87 to 100.
            return std::array<int, 4>{target.width * gx / grid, target.height * gy / grid,
                                      target.width * (gx + 1) / grid, target.height * (gy + 1) / grid};
        },
        drawBatch);
}
}  // namespace

void ClearPass(const PassTarget& target) {
    const gl::FramebufferBindings previous = gl::BindFramebuffer(target.framebuffer);
    glViewport(target.x, target.y, target.width, target.height);
    // The target's rectangle only: a host's framebuffer may be larger.
    glEnable(GL_SCISSOR_TEST);
    glScissor(target.x, target.y, target.width, target.height);
    ClearBound();
    glDisable(GL_SCISSOR_TEST);
    gl::RestoreFramebuffers(previous);
}

TileGrid TilesOf(int width, int height, int tilePixels) {
    // Rounds up so that a partial tile counts: height 1080 with 64-pixel tiles gives 1143 / 64 =
    // 17 rows, the last cut to 56 pixels by the std::min in DrawTilePass. tilePixels must be
    // positive.
    return TileGrid{tilePixels, (width + tilePixels - 1) / tilePixels, (height + tilePixels - 1) / tilePixels};
}

namespace {
// The cells of `pixels` from 0 that the span [from, to) touches.
int CellsTouched(int from, int to, int pixels) { return (to + pixels - 1) / pixels - from / pixels; }
// Piece `piece` of region `index` (of `cut` across `size`) on one axis:
// the region cut by the cells of `pixels` from 0; empty past its last.
std::array<int, 2> PieceOf(int size, int cut, int index, int piece, int pixels) {
    const int from = size * index / cut, to = size * (index + 1) / cut;
    const int first = from / pixels + piece;
    const int lo = std::max(from, first * pixels), hi = std::min((first + 1) * pixels, to);
    return {lo, std::max(lo, hi)};
}
}  // namespace

TileGrid TilesInRegions(int width, int height, int tilePixels, int cut) {
    int perColumn = 1, perRow = 1;
    for (int r = 0; r < cut; ++r) {
        perColumn = std::max(perColumn, CellsTouched(width * r / cut, width * (r + 1) / cut, tilePixels));
        perRow = std::max(perRow, CellsTouched(height * r / cut, height * (r + 1) / cut, tilePixels));
    }
    return TileGrid{tilePixels, cut * perColumn, cut * perRow, cut, perColumn, perRow};
}

std::array<int, 4> TileRect(const TileGrid& tiles, int k, int width, int height) {
    const int column = k % tiles.columns, row = k / tiles.columns;
    if (tiles.cut <= 0) {
        const int x0 = column * tiles.pixels, y0 = row * tiles.pixels;
        return {x0, y0, std::min(x0 + tiles.pixels, width), std::min(y0 + tiles.pixels, height)};
    }
    const std::array<int, 2> x = PieceOf(width, tiles.cut, column / tiles.perColumn, column % tiles.perColumn, tiles.pixels);
    const std::array<int, 2> y = PieceOf(height, tiles.cut, row / tiles.perRow, row % tiles.perRow, tiles.pixels);
    if (x[1] == x[0] || y[1] == y[0]) return {x[0], y[0], x[0], y[0]};
    return {x[0], y[0], x[1], y[1]};
}

void DrawTilePass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
                  const std::vector<PassInput>& inputs, const UniformSetter& uniforms, TileGrid tiles,
                  const gl::UniformName& regionBase) {
    DrawPass(target, program, quad, inputs, uniforms, [&]() {
        ForEachRegionBatch(
            target, tiles.columns * tiles.rows,
            [&](int k) { return TileRect(tiles, k, target.width, target.height); },
            [&](int base) {
                program.SetInt(regionBase, base);
                quad.Draw();
            });
    });
}

void DrawRegionPass(const PassTarget& target, ShaderProgram& program, gl::ScreenQuad& quad,
                    const std::vector<PassInput>& inputs, const UniformSetter& uniforms, int grid, Undrawn undrawn,
                    const gl::UniformName& regionBase, const std::function<void()>& draw) {
    DrawPass(target, program, quad, inputs, uniforms, [&]() {
        // Done before the batches turn the scissor test on, or the clear would be confined to a
        // scissor box.
        if (undrawn == Undrawn::Cleared) ClearBound();
        ForEachRegionBatch(target, grid, [&](int base) {
            program.SetInt(regionBase, base);
            if (draw)
                draw();
            else
                quad.Draw();
        });
    });
}

}  // namespace gl
