/*
 * Finds which parts of a field hold anything but zeros and limits later draws to them. Flag first
 * reduces the source fields to one texel per block, then reduces the blocks to a small grid with a
 * flag for each of two passes; Draw binds that grid and draws the regions its channel marks. The
 * flags last until the next Flag call, which overwrites both channels, so the draws that rely on
 * them must come between the two.
 */
#include "FieldRegions.h"

#include <string>

#include "Scratch.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"

gl::ProgramDesc FieldRegionProgram(const char* fragment) {
    return {{kFieldVS, "#define FX_REGIONS\n"}, {kRegionsGS, "#define FX_REGION_OUT uv\n"}, {fragment}};
}

void FieldRegionFlags::Declare(FrameResources& resources) {
    resources.Build(BuildStep::RegionFlags, blocksProgram, {{kFieldVS}, {}, {kFieldBlocksFS}});
    resources.Build(BuildStep::RegionFlags, blocks3Program, {{kFieldVS}, {}, {kFieldBlocksFS, "#define FX_THREE_SOURCES\n"}});
    resources.Build(BuildStep::RegionFlags, regionsProgram, {{kFieldVS}, {}, {kFieldRegionsFS}});
    // The field divided by kFieldBlock and rounded up, so a partial block at the edge keeps a
    // texel: a 480x270 field gives 120x68.
    resources.Field().Scratch(blocks, scratch::kFlagBlocks, GL_RGBA8, {0, kFieldBlock, 0});
    // Fixed at 8x8 whatever the field's size, one texel per region.
    resources.Field().Scratch(regions, scratch::kFlagRegions, GL_RGBA8, {kFieldRegionGrid, 1, 0});
}

void FieldRegionFlags::Flag(gl::TargetSize field, const std::vector<GLuint>& sources, const FieldReach& r,
                            const FieldReach& g, gl::ScreenQuad& quad) {
    static const gl::UniformName* const kSources[3] = {&uniforms::blockSource, &uniforms::blockSource1,
                                                       &uniforms::blockSource2};
    std::vector<gl::PassInput> inputs;
    for (size_t i = 0; i < sources.size() && i < 3; ++i)
        inputs.push_back({kSources[i], sources[i]});
    // Callers pass one source or three; the three-source program is taken only at exactly three.
    gl::ShaderProgram& program = sources.size() == 3 ? blocks3Program.Get() : blocksProgram.Get();
    gl::DrawPass(gl::Whole(*blocks.Target()), program, quad, inputs,
             [&](gl::ShaderProgram& p) { p.SetInt(uniforms::blockSize, kFieldBlock); });
    gl::DrawPass(gl::Whole(*regions.Target()), regionsProgram.Get(), quad, {{&uniforms::blockFlags, blocks.Target()->Texture()}},
             [&](gl::ShaderProgram& p) {
                 p.SetInt(uniforms::blockSize, kFieldBlock);
                 p.SetInt(uniforms::regionGrid, kFieldRegionGrid);
                 p.SetVec2(uniforms::fieldSize, static_cast<float>(field.width), static_cast<float>(field.height));
                 p.SetVec2(uniforms::targetR, static_cast<float>(r.size.width), static_cast<float>(r.size.height));
                 p.SetVec2(uniforms::targetG, static_cast<float>(g.size.width), static_cast<float>(g.size.height));
                 p.SetFloat(uniforms::originR, static_cast<float>(r.origin));
                 p.SetFloat(uniforms::originG, static_cast<float>(g.origin));
                 p.SetVec2(uniforms::reachR, r.across, r.down);
                 p.SetVec2(uniforms::reachG, g.across, g.down);
             });
}

void FieldRegionFlags::Draw(const gl::PassTarget& target, gl::ShaderProgram& program, std::vector<gl::PassInput> inputs,
                            const gl::UniformSetter& uniforms, FlagChannel channel, bool fast, gl::ScreenQuad& quad) {
    inputs.push_back({&uniforms::regionFlags, regions.Target()->Texture()});
    // With no channel every flag reads 0: wanting 0 then draws every region.
    const float on = fast ? 1.0f : 0.0f;
    gl::DrawRegionPass(target, program, quad, inputs,
                   [&](gl::ShaderProgram& p) {
                       // The parameter does not hide the namespace of the same name: before a ::
                       // C++ looks up only namespaces and types.
                       uniforms(p);
                       // With fast on, channel G gives (0, 1, 0, 0) and a wanted value of 1; with
                       // it off, both channels give all zeros and a wanted value of 0.
                       p.SetVec4(uniforms::regionChannel, channel == FlagChannel::R ? on : 0.0f,
                                 channel == FlagChannel::G ? on : 0.0f, 0.0f, 0.0f);
                       p.SetFloat(uniforms::regionWant, on);
                   },
                   kFieldRegionGrid, gl::Undrawn::Cleared, uniforms::regionBase);
}
