// A planned network drawn on the GPU: one fragment pass a stage (Plan.h),
// each into a float target of the tensor's tiles, weights and biases read
// from uniform blocks of one buffer that every instance in a GL context
// shares. Prepare works without GL; Initialise, Run and Release are GL.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Plan.h"
#include "gl/PassDraw.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

namespace net {

// The picture the first stage reads, and where the model's input lies on
// it: model texel centre p (row 0 at the top) reads picture uv
// (p + 0.5) * map.xy + map.zw (v up, 0..1 over the picture); outside the
// picture the model sees black.
struct ImageInput {
    GLuint texture = 0;
    float maxU = 1.0f, maxV = 1.0f;  // the picture's share of its texture
    float map[4] = {0, 0, 0, 0};
};

// Model pixels of an image of `width` x `height` fitted into the model's
// `modelW` x `modelH` with its aspect kept (centred, black bars), as the
// map ImageInput takes; `cover` gives the model pixels the picture covers
// (x0, y0, x1, y1, row 0 at the top).
void LetterboxMap(int width, int height, int modelW, int modelH, float map[4], float cover[4]);

struct WeightBufferEntry;

class GpuNetwork {
public:
    GpuNetwork() = default;
    GpuNetwork(const GpuNetwork&) = delete;
    GpuNetwork& operator=(const GpuNetwork&) = delete;

    // Lays out the weights and describes each stage's program; `key`
    // names the model for the buffer the instances share. No GL.
    // The output target is R8 (a one-channel result in 0..1, as a matte
    // is kept) unless `floatOutput` keeps it RGBA32F.
    bool Prepare(const Graph& graph, const Plan& plan, const void* key, std::string& error,
                 bool floatOutput = false);
    bool IsPrepared() const { return !stages.empty(); }

    // The distinct programs, for building ahead.
    size_t ProgramCount() const { return programs.size(); }
    gl::Program& ProgramAt(size_t i) { return programs[i]->program; }
    const gl::ProgramDesc& DescAt(size_t i) const { return programs[i]->desc; }

    // GL: the weight buffer (shared) and the limits checked. False with
    // `error` when the context cannot draw the network.
    bool Initialise(std::string& error);

    enum class Result {
        Drawn,     // the output holds this image's result
        NotReady,  // a program is still building; nothing drawn
        Failed,    // a program failed or a target could not be made; nothing usable drawn
    };
    // Draws every stage. Programs not yet built start building in the
    // background; the run then waits for none of them.
    Result Run(const ImageInput& image, gl::ScreenQuad& quad);
    // The last stage's target (its first channel the result), valid after
    // Drawn until the end of the render call.
    GLuint OutputTexture() const;
    Shape OutputShape() const;
    Shape InputShape() const { return input; }

    // The stage that failed or is pending, for the log.
    const std::string& Problem() const { return problem; }
    size_t StageCount() const { return stages.size(); }
    const std::string& StageLabel(size_t i) const { return stages[i]->label; }

    void Release();

private:
    struct ProgramEntry {
        gl::ProgramDesc desc;
        std::string fragment;  // the text desc's fragment stage points at
        gl::Program program;
        bool blocksBound = false;
    };
    struct Block {
        size_t floatOffset = 0;  // into `weights`
        size_t floats = 0;
        GLintptr byteOffset = 0;  // into the buffer, once laid out
    };
    struct StageDraw {
        Stage stage;
        int program = -1;
        std::vector<Block> blocks;  // bound to points 0.. in order
        GLenum format = GL_RGBA32F;
        int lane = 0;
        std::string label;
        gl::PoolSlot slot;
    };
    bool BindBlocks(ProgramEntry& entry);

    std::vector<std::unique_ptr<ProgramEntry>> programs;
    std::vector<std::unique_ptr<StageDraw>> stages;
    std::vector<float> weights;
    const void* key = nullptr;
    WeightBufferEntry* buffer = nullptr;
    int outputStage = -1;
    Shape input;
    std::string problem;
};

namespace testing {
// Makes every stage program prepared from now on fail to compile, as a
// driver that rejects them would. For tests of the failure path.
void BreakPrograms(bool broken);
}  // namespace testing

}  // namespace net
