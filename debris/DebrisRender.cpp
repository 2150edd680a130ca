/*
 * Draws a frame's debris over the effect in a chain of GPU passes: the piece state goes into a
 * table, the table into a grid of classed tiles, and the effect is laid down everywhere before the
 * touched tiles are redrawn by class. Cloud-shaped pieces can go through two half-size layers and
 * a composite instead. Declare has to run first, since it hands out the target groups; Ensure and
 * EnsureTargets must then both answer true before Draw.
 */
#include "DebrisRender.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "DebrisUniforms.h"
#include "framework/shaders/Shaders.h"

namespace debris {

// Reached with shape 4 gives DEBRIS_TILE_CLASS 2 and DEBRIS_SHAPE 4, a line each. A negative shape
// leaves DEBRIS_SHAPE undefined, and `first` must bring its own closing newline.
std::string DebrisRender::Defines(TileClass c, int shape, const std::string& first) {
    std::string defines = first + "#define DEBRIS_TILE_CLASS " + std::to_string(static_cast<int>(c)) + "\n";
    if (shape >= 0) defines += "#define DEBRIS_SHAPE " + std::to_string(shape) + "\n";
    return defines;
}

std::string DebrisRender::Text(const char* render, TileClass c, int shape) {
    return gl::WithDefines(render, Defines(c, shape));
}

// The tiles that pieces touch are drawn by regions: the region stage passes
// each wanted tile's triangles on, and its index as `region`.
gl::ProgramDesc DebrisRender::TileProgram(const std::string& defines) const {
    return {{kFieldVS, "#define FX_REGIONS\n"},
            {kRegionsGS, "#define FX_REGION_OUT uv\n#define FX_REGION_CLASSES\n"},
            {renderText, defines}};
}

bool DebrisRender::AnyFailed() const {
    for (const gl::Program* p : {&tableProgram, &binProgram, &effectProgram, &shadowTilesProgram, &layerShadowProgram,
                                 &layerCloudProgram, &compositeProgram})
        if (p->GetState() == gl::Program::State::Failed) return true;
    for (const gl::Program& p : shapeTilesPrograms)
        if (p.GetState() == gl::Program::State::Failed) return true;
    return false;
}

namespace {
constexpr const char* kLayers = "#define DEBRIS_LAYERS\n";
}  // namespace

// In the order they are built ahead: the four every frame draws with, the
// shapes, the clouds' layers and composite.
std::vector<std::pair<gl::Program*, gl::ProgramDesc>> DebrisRender::EveryFramePrograms() {
    return {{&tableProgram, {{kFieldVS}, {}, {kDebrisTableFS}}},
            {&binProgram, {{kFieldVS}, {}, {binText}}},
            {&effectProgram, {{kFieldVS}, {}, {renderText, Defines(TileClass::None)}}},
            {&shadowTilesProgram, TileProgram(Defines(TileClass::Shadow))}};
}

std::vector<std::pair<gl::Program*, gl::ProgramDesc>> DebrisRender::Programs() {
    std::vector<std::pair<gl::Program*, gl::ProgramDesc>> all = EveryFramePrograms();
    for (int shape = 0; shape < kShapePrograms; ++shape) all.push_back({&shapeTilesPrograms[shape], ShapeDesc(shape)});
    if (cloudsAtHalfResolution)
        for (int layer = 0; layer < 3; ++layer) all.push_back({CloudProgram(layer), CloudDesc(layer)});
    return all;
}

gl::ProgramDesc DebrisRender::ShapeDesc(int shape) const { return TileProgram(Defines(TileClass::Reached, shape)); }

gl::Program* DebrisRender::CloudProgram(int which) {
    return which == 0 ? &layerShadowProgram : which == 1 ? &layerCloudProgram : &compositeProgram;
}

gl::ProgramDesc DebrisRender::CloudDesc(int which) const {
    if (which == 0) return TileProgram(Defines(TileClass::Shadow, -1, kLayers));
    if (which == 1) return TileProgram(Defines(TileClass::Reached, kCloudShape, kLayers));
    return TileProgram(Defines(TileClass::Reached, -1, "#define DEBRIS_COMPOSITE\n"));
}

bool DebrisRender::Ensure(int shape) {
    if (AnyFailed()) return false;
    if (ReadyFor(shape)) return true;  // no texts to make
    std::vector<std::pair<gl::Program*, gl::ProgramDesc>> wanted = EveryFramePrograms();
    const int slot = ShapeSlot(shape);
    // Clouds need their full-resolution program as well: Draw falls back to it when the half-size
    // layers cannot be made.
    wanted.push_back({&shapeTilesPrograms[slot], ShapeDesc(slot)});
    if (shape == kCloudShape && cloudsAtHalfResolution)
        for (int layer = 0; layer < 3; ++layer) wanted.push_back({CloudProgram(layer), CloudDesc(layer)});
    // Each asked for in the same frame, so that they build side by side;
    // the first failure ends it.
    bool ready = true;
    for (auto& [program, desc] : wanted) {
        const gl::Program::State state = program->BuildInBackground(desc);
        if (state == gl::Program::State::Failed) return false;
        // A program still building clears `ready` but must not end the loop, or the ones after it
        // would not be started this frame.
        ready = ready && state == gl::Program::State::Ready;
    }
    return ready;
}

bool DebrisRender::EveryFrameReady() const {
    return tableProgram.IsReady() && binProgram.IsReady() && effectProgram.IsReady() && shadowTilesProgram.IsReady();
}

// Keeps the index inside shapeTilesPrograms: 4 stays 4, while -1 and 12 both become 8.
int DebrisRender::ShapeSlot(int shape) { return shape >= 0 && shape < kShapePrograms ? shape : kShapePrograms - 1; }

bool DebrisRender::ReadyFor(int shape) const {
    // Has to name the same programs Ensure asks for: Ensure returns early on a yes from here, and
    // Draw then calls Get on most of them without another test.
    bool ready = EveryFrameReady() && shapeTilesPrograms[ShapeSlot(shape)].IsReady();
    if (shape == kCloudShape && cloudsAtHalfResolution)
        ready = ready && layerShadowProgram.IsReady() && layerCloudProgram.IsReady() && compositeProgram.IsReady();
    return ready;
}

bool DebrisRender::BuildAhead() {
    for (auto& [program, desc] : Programs())
        if (program->BuildAhead(desc)) return true;
    return false;
}

// Null until ready (a Draw without Ensure's yes) or after a failed
// compile. The table's shapes are 0 to 8; any other draws as 8 does.
gl::ShaderProgram* DebrisRender::ShapeTilesProgram(int shape) {
    const int slot = ShapeSlot(shape);
    gl::Program& p = shapeTilesPrograms[slot];
    return p.Need(ShapeDesc(slot)) ? &p.Get() : nullptr;
}

// Each pass reads what the one before wrote, so their order is fixed. `in.material` must not be
// null, and `output` must have the size last given to EnsureTargets, because the grid worked out
// here has to match the tile texture made there.
void DebrisRender::Draw(const gl::PassTarget& output, const RenderInputs& in, gl::ScreenQuad& quad) {
    const DebrisMaterial& material = *in.material;
    const gl::TileGrid grid = gl::TilesOf(output.width, output.height, kTilePixels);
    // The uploads are nested: the table pass takes the look alone, the drawing passes add shading
    // and the clock, and clouds add their atlas level. All of them thus share one look.
    auto uploadLook = [&](gl::ShaderProgram& p) {
        p.SetFloat(uniforms::aspect, in.aspect);
        p.SetFloat(uniforms::lastDt, in.dt);
        UploadFields(p, kShapeFields, material);
        p.SetInt(uniforms::mShape, material.mShape);
    };
    auto uploadRender = [&](gl::ShaderProgram& p) {
        uploadLook(p);
        for (const MaterialField& f : kShadeFields) p.SetFloat(f.name, material.*(f.value));
        p.SetFloat(uniforms::ptime, in.clock);
    };
    const bool clouds = material.mShape == kCloudShape;
    // Only clouds read the atlas's coarser levels.
    auto uploadCloudRender = [&](gl::ShaderProgram& p) {
        uploadRender(p);
        // This is 2, the coarsest of the three levels, where an atlas cell is 8 texels wide.
        if (clouds) p.SetFloat(uniforms::cloudAtlasLevel, static_cast<float>(kCloudAtlasLevels - 1));
    };
    // Clouds read the atlas's mipmaps through a trilinear sampler of their own.
    const GLuint cloudFilter = clouds ? PrepareCloudAtlas(in.atlas) : 0;
    // Without both targets there is no telling which pieces touch a tile, so the output gets the
    // effect alone.
    if (!tiles.IsPresent() || !table.IsPresent()) {
        std::vector<gl::PassInput> effectOnly = {{&uniforms::fxTex, in.effect}};
        if (clouds) effectOnly.push_back({&uniforms::cloudAtlasTex, in.atlas, cloudFilter});
        gl::DrawPass(output, effectProgram.Get(), quad, effectOnly, uploadCloudRender);
        return;
    }
    gl::DrawPass(gl::Whole(table), tableProgram.Get(), quad,
             {{&uniforms::s0Tex, in.state[0]},
              {&uniforms::s1Tex, in.state[1]},
              {&uniforms::s2Tex, in.state[2]},
              {&uniforms::s3Tex, in.state[3]}},
             uploadLook);
    // The binning reads the pieces from the table: of the look, only the aspect.
    gl::DrawPass(gl::Whole(tiles), binProgram.Get(), quad, {{&uniforms::tableTex, table.Texture()}},
             [&](gl::ShaderProgram& p) {
                 p.SetFloat(uniforms::aspect, in.aspect);
                 // This pass draws one texel per tile, so its own target cannot give the exact
                 // output size; a width of 1000, for one, does not divide evenly by 32.
                 p.SetVec2(uniforms::outSize, static_cast<float>(output.width), static_cast<float>(output.height));
                 p.SetFloat(uniforms::tilePixels, static_cast<float>(kTilePixels));
             });

    // The effect alone everywhere; then, by regions, the tiles pieces
    // touch, each by the program of its class.
    std::vector<gl::PassInput> inputs = {{&uniforms::fxTex, in.effect},
                                           {&uniforms::atlasTex, in.atlas},
                                           {&uniforms::s0Tex, in.state[0]},
                                           {&uniforms::s1Tex, in.state[1]},
                                           {&uniforms::s2Tex, in.state[2]},
                                           {&uniforms::s3Tex, in.state[3]},
                                           {&uniforms::binTex, tiles.Texture()},
                                           {&uniforms::regionFlags, tiles.Texture()},
                                           {&uniforms::tableTex, table.Texture()}};
    // The atlas is bound a second time here. A sampler object overrides the texture's own
    // filtering on its unit alone, so reads through atlasTex keep the plain filter.
    if (clouds) inputs.push_back({&uniforms::cloudAtlasTex, in.atlas, cloudFilter});
    // Every effect pixel passes the class-0 program unchanged (the effect's
    // output is valid premultiplied colour), so at the output's size a copy
    // draws the same.
    if (in.effectTarget.width == output.width && in.effectTarget.height == output.height) {
        gl::CopyPass(in.effectTarget, output);
    } else {
        // The class-0 program draws every pixel: it has no region stage to flag.
        std::vector<gl::PassInput> everywhere = inputs;
        // Inputs are told apart by the address of their sampler constant. The list is copied first
        // because the tile passes below still need regionFlags.
        everywhere.erase(std::remove_if(everywhere.begin(), everywhere.end(),
                                        [](const gl::PassInput& p) { return p.sampler == &uniforms::regionFlags; }),
                         everywhere.end());
        gl::DrawPass(output, effectProgram.Get(), quad, everywhere, uploadCloudRender);
    }
    // A tile has one class, so no tile is drawn in both rounds, and tiles of class None keep the
    // effect laid down above.
    for (TileClass c : {TileClass::Shadow, TileClass::Reached}) {
        const gl::UniformSetter upload = [&, c](gl::ShaderProgram& p) {
            uploadCloudRender(p);
            p.SetFloat(uniforms::regionWant, static_cast<float>(c));
        };
        // A cloud's shadow tiles still use the full-resolution program; its reached tiles go
        // through the layers, and a false answer falls through to the full-resolution shape
        // program below.
        if (c == TileClass::Reached && cloudsAtHalfResolution && clouds &&
            DrawCloudTiles(output, grid, inputs, uploadCloudRender, quad))
            continue;
        gl::ShaderProgram* const program = c == TileClass::Shadow ? &shadowTilesProgram.Get() : ShapeTilesProgram(material.mShape);
        if (!program) continue;
        gl::DrawTilePass(output, *program, quad, inputs, upload, grid, uniforms::regionBase);
    }
}

// Has to run in every frame that draws clouds, since a newly written atlas has no matching mipmaps
// yet. The sampler returned belongs to this object, so the caller must not delete it.
GLuint DebrisRender::PrepareCloudAtlas(GLuint atlas) {
    if (!cloudSampler) {
        glGenSamplers(1, &cloudSampler);
        glSamplerParameteri(cloudSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(cloudSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(cloudSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(cloudSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // The atlas's own filter reads its first level alone, as every other shape does.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kCloudAtlasLevels - 1);
    // Must come after the level limit is set: generation then stops at level 2 instead of
    // shrinking on down to a single texel.
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return cloudSampler;
}

// Everything that is tested for failure comes before the first draw, so a false answer leaves the
// output as it was.
bool DebrisRender::DrawCloudTiles(const gl::PassTarget& output, gl::TileGrid grid, const std::vector<gl::PassInput>& inputs,
                                  const gl::UniformSetter& upload, gl::ScreenQuad& quad) {
    for (int layer = 0; layer < 3; ++layer)
        if (!CloudProgram(layer)->Need(CloudDesc(layer))) return false;
    // Half the output each way, rounded up: tile k of the output's grid is
    // tile k of the layers' grid of half-size tiles.
    const gl::TargetSize half{(output.width + 1) / 2, (output.height + 1) / 2};
    // An output of 1921 by 1081 gets layers of 961 by 541, so the odd last column and row are
    // still covered.
    const TargetGroup::Result made = layersGroup->Ensure(half);
    if (made == TargetGroup::Result::Failed) return false;
    // New textures have to be attached to the pair before it is drawn to; if nothing was remade,
    // the earlier attachments still hold.
    if (made == TargetGroup::Result::Made) layers.Attach(behindLayer, frontLayer);
    // Columns and rows stay the same and the tile side halves, 32 to 16: the tile at output pixels
    // 64 to 95 lies at layer texels 32 to 47.
    const gl::TileGrid halfGrid{grid.pixels / 2, grid.columns, grid.rows};
    // Tiles of class None are not drawn into the layers, so without the clear they would keep an
    // older frame's pieces, which filtered reads next to them could pick up.
    gl::ClearPass(gl::Whole(layers));
    // The shadow-only tiles too: a reached tile's filtered reads see its neighbours.
    for (TileClass c : {TileClass::Shadow, TileClass::Reached}) {
        gl::DrawTilePass(gl::Whole(layers), c == TileClass::Shadow ? layerShadowProgram.Get() : layerCloudProgram.Get(), quad,
                     inputs,
                     [&, c](gl::ShaderProgram& p) {
                         upload(p);
                         p.SetFloat(uniforms::regionWant, static_cast<float>(c));
                     },
                     halfGrid, uniforms::regionBase);
    }
    std::vector<gl::PassInput> withLayers = inputs;
    withLayers.push_back({&uniforms::behindTex, behindLayer.Texture()});
    withLayers.push_back({&uniforms::frontTex, frontLayer.Texture()});
    // Takes the reached tiles alone, because Draw's first round has already drawn the shadow tiles
    // at full resolution.
    gl::DrawTilePass(output, compositeProgram.Get(), quad, withLayers,
                 [&](gl::ShaderProgram& p) {
                     upload(p);
                     p.SetFloat(uniforms::regionWant, static_cast<float>(TileClass::Reached));
                 },
                 grid, uniforms::regionBase);
    return true;
}

// Has to run before EnsureTargets or Draw, as the three group pointers are null until then. The
// callback holds `this`, so the object must stay in place while `resources` may call it.
void DebrisRender::Declare(FrameResources& resources) {
    for (gl::Program* p : {&tableProgram, &binProgram, &effectProgram, &shadowTilesProgram, &layerShadowProgram,
                           &layerCloudProgram, &compositeProgram})
        resources.ReleaseOnClean(*p);
    for (gl::Program& p : shapeTilesPrograms) resources.ReleaseOnClean(p);
    layersGroup = &resources.Group();
    layersGroup->Single(behindLayer, GL_RGBA16F);
    layersGroup->Single(frontLayer, GL_RGBA16F);
    layersGroup->Outputs(layers);
    resources.ReleaseOnClean([this] {
        if (cloudSampler) glDeleteSamplers(1, &cloudSampler);
        cloudSampler = 0;
    });
    tilesGroup = &resources.Group();
    // Of the four 32-bit channels alpha holds the class, which leaves 96 bits, so a tile can mark
    // at most 96 pieces.
    tilesGroup->Single(tiles, GL_RGBA32UI);
    tableGroup = &resources.Group();
    tableGroup->Single(table, GL_RGBA32F);
}

bool DebrisRender::EnsureTargets(gl::TargetSize output) {
    const gl::TileGrid grid = gl::TilesOf(output.width, output.height, kTilePixels);
    if (tilesGroup->Ensure({grid.columns, grid.rows}) != TargetGroup::Result::Failed &&
        tableGroup->Ensure({kDebrisPieces, kTableRows}) != TargetGroup::Result::Failed)
        return true;
    // Either failure drops both, even one left from an earlier frame, so that a table is not kept
    // without its tiles.
    tilesGroup->Release();
    tableGroup->Release();
    return false;
}

}  // namespace debris
