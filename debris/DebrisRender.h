// The debris render: the frame's output with debris on, drawn from the
// effect, the piece state and the atlas. A pixel pays only for the pieces
// that can touch it. A table pass first works out, once per piece, its
// reach, support and floor shadow (a column of RGBA32F texels); a binning
// pass then cuts the output into tiles of
// kTilePixels square and writes for each the set of pieces that can touch it
// and its class (one RGBA32UI texel: a bit per piece, the class in alpha).
// The render then puts the effect alone over the whole output (copied
// where it has the output's size, else resampled), and over the tiles that
// pieces touch, drawn by regions, those tiles' pieces.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DebrisMaterials.h"
#include "gl/PassDraw.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "gl/Program.h"
#include "gl/ShaderProgram.h"
#include "framework/FrameResources.h"
#include "shaders/DebrisNumbers.h"
#include "debris/shaders/Shaders.h"

namespace debris {

constexpr int kDebrisPieces = FX_DEBRIS_PIECES;
constexpr int kTableRows = 4;       // rows of the piece table, one per use (debris_footprint.glsl)
constexpr int kTilePixels = 32;     // side of a binning tile, output pixels
constexpr int kShapePrograms = 9;   // shapes 0..8; the render draws any other as 8
constexpr int kCloudShape = 4;      // soft clouds: shaded at half resolution (see debris_render.frag)
constexpr int kCloudAtlasLevels = 3;    // the atlas's levels clouds have made: cells of 32, 16 and 8 texels

// A tile's class, in its texel's alpha; each has its render program.
enum class TileClass {
    None = 0,     // no piece touches the tile: the effect alone (drawn everywhere first)
    Shadow = 1,   // only floor shadows touch it
    Reached = 2,  // a piece can show in it
};

// What the render reads.
struct RenderInputs {
    GLuint effect = 0;        // the effect of this frame, premultiplied
    gl::PassTarget effectTarget;  // its target, whole
    GLuint atlas = 0;         // the atlas just written
    GLuint state[4] = {};     // the state just written
    float aspect = 1.0f;      // the effect's width / height
    float clock = 0.0f;       // the debris clock, s
    float dt = 1.0f / 60.0f;  // this frame's frame time
    const DebrisMaterial* material = nullptr;
};

class DebrisRender {
public:
    // With `halfResolutionClouds` off, clouds are shaded at full resolution
    // like every other shape (the picture the half-resolution one is held to).
    explicit DebrisRender(const char* render = kDebrisRenderFS, const char* bin = kDebrisBinFS,
                          bool halfResolutionClouds = true)
        : renderText(render), binText(bin), cloudsAtHalfResolution(halfResolutionClouds) {}

    // The programs a frame of pieces of `shape` draws with, asked for
    // without waiting (Program::Need): true when all are ready; false while
    // one builds, and once any failed, until Release.
    bool Ensure(int shape);
    // Its programs and target groups, which the frame releases.
    void Declare(FrameResources& resources);
    // The tiles of an output of `output` and the piece table, both or
    // neither: false while they cannot be made.
    bool EnsureTargets(gl::TargetSize output);
    // Draws the output into `output`, its whole size, which EnsureTargets
    // was given.
    void Draw(const gl::PassTarget& output, const RenderInputs& in, gl::ScreenQuad& quad);
    // Builds the next of its programs, the shapes' and the clouds' too,
    // that is not built yet; false when none is left.
    bool BuildAhead();
    // Whether every program a frame of pieces of `shape` draws with is built.
    bool ReadyFor(int shape) const;

    // The render's text for a class of tiles and, for shape tiles, a shape.
    static std::string Text(const char* render, TileClass c, int shape = -1);
    // The defines that make that text, after `first`.
    static std::string Defines(TileClass c, int shape = -1, const std::string& first = "");

private:
    // A program of the tiles of a class, through the region stage.
    gl::ProgramDesc TileProgram(const std::string& defines) const;
    bool AnyFailed() const;
    // Every program the render may draw with, and how it is built.
    std::vector<std::pair<gl::Program*, gl::ProgramDesc>> Programs();
    // The four of them every frame draws with.
    std::vector<std::pair<gl::Program*, gl::ProgramDesc>> EveryFramePrograms();
    bool EveryFrameReady() const;
    gl::ProgramDesc ShapeDesc(int shape) const;
    // The clouds' three: 0 the shadow layers, 1 the cloud layers, 2 the composite.
    gl::Program* CloudProgram(int which);
    gl::ProgramDesc CloudDesc(int which) const;
    gl::ShaderProgram* ShapeTilesProgram(int shape);
    // The program slot of a shape.
    static int ShapeSlot(int shape);
    // The cloud shape's reached tiles: both layers at half resolution, then
    // the output's reached tiles put the effect between them. False (the
    // caller draws them at full resolution) while the layers cannot be made.
    bool DrawCloudTiles(const gl::PassTarget& output, gl::TileGrid grid, const std::vector<gl::PassInput>& inputs,
                        const gl::UniformSetter& upload, gl::ScreenQuad& quad);
    // Clouds read the atlas filtered to their pixels: its mipmaps, made
    // for the frame, through a sampler on the clouds' own unit.
    // Makes the atlas's mipmaps and, once, the trilinear sampler clouds read them through.
    GLuint PrepareCloudAtlas(GLuint atlas);

    const char* renderText;
    const char* binText;
    gl::Program tableProgram;
    gl::Program binProgram;
    gl::Program effectProgram;
    gl::Program shadowTilesProgram;
    gl::Program shapeTilesPrograms[kShapePrograms];
    const bool cloudsAtHalfResolution;
    gl::Program layerShadowProgram;  // DEBRIS_LAYERS, shadow tiles
    gl::Program layerCloudProgram;   // DEBRIS_LAYERS, reached tiles of the cloud shape
    gl::Program compositeProgram;    // DEBRIS_COMPOSITE
    gl::RenderTarget behindLayer;  // half the output's size each way, RGBA16F
    gl::RenderTarget frontLayer;
    gl::OutputPair layers;     // both layers, drawn at once
    GLuint cloudSampler = 0;   // trilinear, for the atlas's mipmaps
    TargetGroup* layersGroup = nullptr;  // the two layers and the pair that draws them
    gl::RenderTarget table;  // kDebrisPieces x kTableRows, written whole each frame
    gl::RenderTarget tiles;  // a texel per tile of the output; the binning writes every texel each frame
    TargetGroup* tableGroup = nullptr;
    TargetGroup* tilesGroup = nullptr;
};

}  // namespace debris
