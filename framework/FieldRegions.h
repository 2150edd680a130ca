// Region drawing for the field passes: the mask blurs and the physics
// passes cover the field with a grid of kFieldRegionGrid x kFieldRegionGrid
// regions and leave cleared the regions whose reach holds nothing but
// zeros. Which regions are live is found per block of kFieldBlock x
// kFieldBlock field texels, then per region of two passes at once (one in
// the flags' r channel, one in g).
#pragma once

#include <vector>

#include "FrameResources.h"
#include "Frame.h"
#include "gl/PassDraw.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

constexpr int kFieldRegionGrid = 8;
constexpr int kFieldBlock = 4;

// What a field pass drawn by regions reads: up to `across` and `down`
// texels beyond each texel of its target, of `size` texels, whose first
// texel is field texel (origin, origin).
struct FieldReach {
    float across = 0.0f;
    float down = 0.0f;
    gl::TargetSize size;
    int origin = 0;
};

enum class FlagChannel { R, G };

// Owns the block and region flag targets and the two programs that draw
// them; the passes that draw by regions share one.
class FieldRegionFlags {
public:
    // Its programs, and the block and region flag targets.
    void Declare(FrameResources& resources);

    // Flags the regions of two passes (channel r and g) live where some
    // block of `sources` (one, or three, of the field's size) lies within
    // the pass's reach.
    void Flag(gl::TargetSize field, const std::vector<GLuint>& sources, const FieldReach& r, const FieldReach& g,
              gl::ScreenQuad& quad);
    // Clears `target`, then draws `program` (a program with the region
    // stage) into the regions whose flag in `channel` is live; the others
    // keep the clear. With `fast` off every region is drawn.
    void Draw(const gl::PassTarget& target, gl::ShaderProgram& program, std::vector<gl::PassInput> inputs,
              const gl::UniformSetter& uniforms, FlagChannel channel, bool fast, gl::ScreenQuad& quad);

private:
    gl::Program blocksProgram;   // field_blocks.frag
    gl::Program blocks3Program;  // field_blocks.frag over three fields
    gl::Program regionsProgram;  // field_regions.frag
    gl::PoolSlot blocks;   // one texel per kFieldBlock block: 1 where a source is not all zero
    gl::PoolSlot regions;  // one texel per region: r live for the first pass, g for the second
};

// A field program that draws by regions (through the region stage).
gl::ProgramDesc FieldRegionProgram(const char* fragment);
