/*
 * Draws a planned network, one pass a stage. Prepare packs the weights into vec4 blocks of one
 * float array, picks a pool lane for each target and describes the programs, giving stages with
 * equal shader text and defines the same one. Initialise sets the blocks' byte offsets for the
 * context and uploads them, or joins the buffer of another instance with the same context and key.
 * Run draws the stages in plan order, each reading the image or earlier targets, and Release gives
 * back targets, programs and one buffer reference. The calls must come in that order.
 */
#include "GpuNetwork.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "NetUniforms.h"
#include "net/shaders/Shaders.h"
#include "platform/Platform.h"

namespace net {

// The weights of one model in one GL context, shared by every instance
// that draws it there.
struct WeightBufferEntry {
    platform::GLContextHandle context;
    const void* key = nullptr;
    GLuint buffer = 0;
    // Counts the GpuNetwork instances holding a pointer to this entry; the buffer is deleted when
    // it falls to 0.
    int references = 0;
};

namespace {

// The entries are held by pointer so that their addresses stay put while the vector changes, since
// each GpuNetwork keeps a raw pointer to its entry until Release.
std::vector<std::unique_ptr<WeightBufferEntry>>& WeightBuffers() {
    static std::vector<std::unique_ptr<WeightBufferEntry>> entries;
    return entries;
}

bool g_breakPrograms = false;

// Pool lanes of the network's tensors, clear of the frame's own.
constexpr int kLaneBase = 1 << 12;
// The most output slices a fragment computes all of (ALL_OUTPUTS).
constexpr int kAllOutputsSlices = 8;
// The size every uniform block may have in any GL 4.1 context.
constexpr size_t kBlockBytes = 16384;

// These numbers become the ACTIVATION defines. They must stay single digits, because Prepare later
// overwrites the define in place by a fixed length.
int ActivationCode(Activation a) {
    switch (a) {
    case Activation::None: return 0;
    case Activation::Relu: return 1;
    case Activation::Relu6: return 2;
    case Activation::HardSwish: return 3;
    case Activation::Logistic: return 4;
    }
    return 0;
}

std::string Define(const char* name, int value) {
    return std::string("#define ") + name + " " + std::to_string(value) + "\n";
}

Layout LayoutOf(const Stage& s) { return Layout{s.out}; }

// A stage's name in GPU tools and `kyrhost cost`: what it does, at what
// size, and the tensor it writes (of the first stage a program draws).
std::string StageName(const Stage& s) {
    std::string name = "net ";
    switch (s.kind) {
    case StageKind::Conv: name += "conv "; break;
    case StageKind::Depthwise: name += "depthwise "; break;
    case StageKind::TransposeConv: name += "transposed "; break;
    case StageKind::RowSums: name += "row sums "; break;
    case StageKind::Excite: name += "excite "; break;
    }
    if (s.kind == StageKind::Conv || s.kind == StageKind::Depthwise || s.kind == StageKind::TransposeConv) {
        name.append(std::to_string(s.kh)).append("x").append(std::to_string(s.kw));
        if (s.strideH > 1) name.append("/").append(std::to_string(s.strideH));
        name.append(" ").append(std::to_string(s.in.shape.c)).append(">");
    }
    name.append(std::to_string(s.out.c)).append(" at ").append(std::to_string(s.out.h)).append("x");
    name.append(std::to_string(s.out.w)).append(" (").append(s.label).append(")");
    return name;
}

}  // namespace

// Scales by the smaller of the two ratios so that the whole picture fits, then centres it. For
// 1920x1080 into 256x256 the scale is 256 / 1920, the picture covers 256x144 model pixels and y0
// is (256 - 144) / 2 = 56, so cover is 0, 56, 256, 200.
void LetterboxMap(int width, int height, int modelW, int modelH, float map[4], float cover[4]) {
    const double w = std::max(width, 1), h = std::max(height, 1);
    const double fit = std::min(modelW / w, modelH / h);
    const double cw = w * fit, ch = h * fit;  // model pixels the picture covers
    const double x0 = (modelW - cw) * 0.5, y0 = (modelH - ch) * 0.5;
    // u = (px - x0) / cw; v = 1 - (py - y0) / ch (row 0 at the top).
    map[0] = static_cast<float>(1.0 / cw);
    // Negative because model rows run down while v runs up. In the 1920x1080 example v is 1 +
    // 56/144 - py/144: 1 at row edge 56 and 0 at row edge 200.
    map[1] = static_cast<float>(-1.0 / ch);
    map[2] = static_cast<float>(-x0 / cw);
    map[3] = static_cast<float>(1.0 + y0 / ch);
    cover[0] = static_cast<float>(x0);
    cover[1] = static_cast<float>(y0);
    cover[2] = static_cast<float>(x0 + cw);
    cover[3] = static_cast<float>(y0 + ch);
}

bool GpuNetwork::Prepare(const Graph& graph, const Plan& plan, const void* modelKey, std::string& error,
                         bool floatOutput) {
    programs.clear();
    stages.clear();
    weights.clear();
    key = modelKey;
    input = plan.input;
    outputStage = plan.output;
    // Stages whose shader and defines match share one program, which is then built once and named
    // after the first of them.
    std::map<std::string, int> byDefines;  // kind and defines -> program

    auto values = [&](int tensor) -> const std::vector<float>& {
        return graph.tensors[static_cast<size_t>(tensor)].values;
    };
    // A block of vec4s: `count` vectors, vector k's lane j from at(k, j).
    auto addBlock = [&](StageDraw& d, size_t count, auto at) {
        Block b;
        b.floatOffset = weights.size();
        b.floats = count * 4;
        for (size_t k = 0; k < count; ++k)
            for (int j = 0; j < 4; ++j) weights.push_back(at(k, j));
        d.blocks.push_back(b);
        // A vec4 takes 16 bytes, so 1024 vectors fill a block. The block is appended even when it
        // is too large; the caller collects the result and Prepare refuses the stage.
        return b.floats * 4 <= kBlockBytes;
    };
    // Weights of a 1x1 layer or a convolution laid out as conv.frag reads
    // them: [os][ky][kx][is][j] -> the vector over the four input channels.
    auto denseBlock = [&](StageDraw& d, int kernel, int outC, int kh, int kw, int inC) {
        const std::vector<float>& k = values(kernel);
        const int os4 = (outC + 3) / 4, is4 = (inC + 3) / 4;
        return addBlock(d, static_cast<size_t>(os4 * kh * kw * is4 * 4), [&, os4, is4](size_t v, int lane) {
            // Takes the index apart from its fastest part to its slowest: j, input slice, kx, ky,
            // output slice. With 6 outputs, 5 inputs and a 1x1 kernel, v = 13 gives j = 1, is = 1
            // and os = 1, so o = 5, and lane 0 has i = 4 and reads element 5 * 5 + 4 = 29, the
            // last of 30.
            const int j = static_cast<int>(v % 4);
            int rest = static_cast<int>(v / 4);
            const int is = rest % is4;
            rest /= is4;
            const int kx = rest % kw;
            rest /= kw;
            const int ky = rest % kh;
            const int os = rest / kh;
            const int o = os * 4 + j, i = is * 4 + lane;
            (void)os4;
            // Channels that only fill up the last slice get weight 0 and so add nothing to a sum.
            if (o >= outC || i >= inC) return 0.0f;
            return k[static_cast<size_t>(((o * kh + ky) * kw + kx) * inC + i)];
        });
    };
    auto biasBlock = [&](StageDraw& d, int bias, int outC) {
        const std::vector<float>& b = values(bias);
        return addBlock(d, static_cast<size_t>((outC + 3) / 4), [&](size_t v, int lane) {
            const size_t c = v * 4 + static_cast<size_t>(lane);
            return c < static_cast<size_t>(outC) ? b[c] : 0.0f;
        });
    };

    // Each target's last reader, for sharing pool lanes between tensors
    // whose lives do not overlap.
    std::vector<int> lastRead(plan.stages.size(), -1);
    auto reads = [&](int stage, int by) {
        if (stage >= 0) lastRead[static_cast<size_t>(stage)] = std::max(lastRead[static_cast<size_t>(stage)], by);
    };
    // Runs over the whole plan before lanes are chosen, because a lane can be reused only once the
    // last reader of its tensor is known.
    for (size_t i = 0; i < plan.stages.size(); ++i) {
        const Stage& s = plan.stages[i];
        const int at = static_cast<int>(i);
        reads(s.in.source, at), reads(s.in.scale, at), reads(s.in.addend, at), reads(s.residual, at), reads(s.rows, at);
    }
    // One past the last stage, so no stage reuses the output's target before the caller reads it.
    lastRead[static_cast<size_t>(plan.output)] = static_cast<int>(plan.stages.size());
    struct LaneUse {
        int width, height;
        GLenum format;
        int lane;
        int freeAfter;
    };
    std::vector<LaneUse> lanes;

    for (size_t i = 0; i < plan.stages.size(); ++i) {
        const Stage& s = plan.stages[i];
        auto d = std::make_unique<StageDraw>();
        d->stage = s;
        d->label = s.label;
        const bool isOutput = static_cast<int>(i) == plan.output;
        d->format = isOutput && !floatOutput ? GL_R8 : GL_RGBA32F;
        if (d->format == GL_R8 && s.out.c != 1) {
            error = graph.file + ": the output has " + std::to_string(s.out.c) + " channels (one expected)";
            return false;
        }
        const Layout layout = LayoutOf(s);
        // The lowest lane of this size whose tensor nobody reads any more.
        int lane = 0;
        // A tensor last read by stage i still blocks its lane for stage i, which would otherwise
        // read and write one texture. In a chain of three stages of equal size and format, stage 0
        // takes lane 0, stage 1 takes lane 1 because it still reads stage 0, and stage 2 takes
        // lane 0 again.
        for (;; ++lane) {
            bool taken = false;
            for (const LaneUse& u : lanes)
                if (u.width == layout.Width() && u.height == layout.Height() && u.format == d->format &&
                    u.lane == lane && u.freeAfter >= static_cast<int>(i))
                    taken = true;
            if (!taken) break;
        }
        lanes.push_back({layout.Width(), layout.Height(), d->format, lane, lastRead[i]});
        d->lane = kLaneBase + lane;

        const Shape in = s.in.shape;
        std::string defines;
        defines += Define("READ_W", in.w) + Define("READ_H", in.h);
        if (s.in.source == Read::kImage) defines += "#define READ_IMAGE\n";
        if (s.in.resize) {
            defines += "#define READ_RESIZE\n" + Define("SRC_W", s.in.sourceShape.w) + Define("SRC_H", s.in.sourceShape.h);
            if (s.in.alignCorners) defines += "#define RESIZE_ALIGN_CORNERS\n";
            if (s.in.halfPixelCenters) defines += "#define RESIZE_HALF_PIXEL\n";
        }
        if (s.in.scale >= 0) defines += "#define READ_SCALE\n";
        if (s.in.addend >= 0) defines += "#define READ_ADD\n";
        defines += Define("ACTIVATION", ActivationCode(s.activation));
        const char* fragment = kConvFS;
        bool fits = true;
        switch (s.kind) {
        case StageKind::Conv:
        case StageKind::Depthwise:
        case StageKind::TransposeConv: {
            const int kind = s.kind == StageKind::Conv ? 0 : s.kind == StageKind::Depthwise ? 1 : 2;
            const int inC = graph.tensors[static_cast<size_t>(s.kernel)].dims[3];
            if (kind == 1) {
                // One weight per tap and channel, stored tap by tap. With 2 slices, v = 3 is tap
                // 1, slice 1 and holds channels 4 to 7; lanes past the last channel are 0.
                const std::vector<float>& k = values(s.kernel);
                const int c = s.out.c, slices = s.out.Slices();
                fits = addBlock(*d, static_cast<size_t>(s.kh * s.kw * slices), [&, c, slices](size_t v, int j) {
                    const int os = static_cast<int>(v) % slices, tap = static_cast<int>(v) / slices;
                    const int ch = os * 4 + j;
                    return ch < c ? k[static_cast<size_t>(tap * c + ch)] : 0.0f;
                });
            } else {
                fits = denseBlock(*d, s.kernel, s.out.c, s.kh, s.kw, inC);
            }
            // biasBlock stands before the && so that it runs even when the weights do not fit; the
            // bias is thus block 1 in either case, and an earlier failure is kept.
            fits = biasBlock(*d, s.bias, s.out.c) && fits;
            defines += Define("KIND", kind) + Define("KH", s.kh) + Define("KW", s.kw) + Define("STRIDE_Y", s.strideH) +
                       Define("STRIDE_X", s.strideW) + Define("DILATION_Y", s.dilationH) +
                       Define("DILATION_X", s.dilationW) + Define("PAD_Y", s.padY) + Define("PAD_X", s.padX) +
                       Define("IN_SLICES", (inC + 3) / 4) + Define("OUT_SLICES", s.out.Slices()) +
                       Define("OUT_W", s.out.w) +
                       Define("WEIGHT_VECTORS", static_cast<int>(d->blocks[0].floats / 4));
            if (s.residual >= 0) defines += "#define RESIDUAL\n";
            // Many input slices, few output ones: weight loads shared by the wave.
            if (kind == 0 && s.out.Slices() <= kAllOutputsSlices && (inC + 3) / 4 >= 2 * s.out.Slices())
                defines += "#define ALL_OUTPUTS\n";
            break;
        }
        case StageKind::RowSums: fragment = kRowsFS; break;
        case StageKind::Excite: {
            fragment = kExciteFS;
            const VectorLayer& first = s.layers.front();
            fits = denseBlock(*d, first.kernel, first.out, 1, 1, first.in) && biasBlock(*d, first.bias, first.out);
            defines += Define("IN_SLICES", (first.in + 3) / 4) + Define("OUT_SLICES", s.out.Slices()) +
                       Define("WEIGHT_VECTORS", static_cast<int>(d->blocks[0].floats / 4)) +
                       Define("BIAS_VECTORS", static_cast<int>(d->blocks[1].floats / 4));
            if (s.layers.size() == 2) {
                const VectorLayer& last = s.layers.back();
                if (last.in != first.out) {
                    error = graph.file + ": '" + s.label + "': the excitation's layers do not join";
                    return false;
                }
                fits = denseBlock(*d, last.kernel, last.out, 1, 1, last.in) && biasBlock(*d, last.bias, last.out) && fits;
                defines += "#define TWO_LAYERS\n" + Define("MID_SLICES", (first.out + 3) / 4) +
                           Define("WEIGHT2_VECTORS", static_cast<int>(d->blocks[2].floats / 4)) +
                           Define("ACTIVATION1", ActivationCode(first.activation));
                // Swaps the define written before the switch for that of the last layer, so
                // ACTIVATION is defined once. The length of the sample text holds for each
                // one-digit code, and the space in the search text keeps ACTIVATION1 from
                // matching.
                defines.replace(defines.find("#define ACTIVATION "), std::string("#define ACTIVATION 0\n").size(),
                                Define("ACTIVATION", ActivationCode(last.activation)));
            } else {
                defines.replace(defines.find("#define ACTIVATION "), std::string("#define ACTIVATION 0\n").size(),
                                Define("ACTIVATION", ActivationCode(first.activation)));
            }
            break;
        }
        }
        if (!fits) {
            error = graph.file + ": '" + s.label + "': weights beyond a uniform block's " +
                    std::to_string(kBlockBytes) + " bytes";
            return false;
        }
        if (g_breakPrograms) defines += "#error a program broken for a test\n";
        // The shader's name is part of the key, because two shaders could be given the same
        // defines.
        const std::string programKey = std::string(fragment == kConvFS ? "conv" : fragment == kRowsFS ? "rows" : "excite") +
                                       "\n" + defines;
        auto found = byDefines.find(programKey);
        if (found == byDefines.end()) {
            auto e = std::make_unique<ProgramEntry>();
            e->desc = gl::ProgramDesc(gl::Stage(kStageVS), gl::Stage(), gl::Stage(fragment, defines), StageName(s));
            programs.push_back(std::move(e));
            found = byDefines.emplace(programKey, static_cast<int>(programs.size()) - 1).first;
        }
        d->program = found->second;
        stages.push_back(std::move(d));
    }
    return true;
}

bool GpuNetwork::Initialise(std::string& error) {
    if (stages.empty()) {
        error = "the network is not prepared";
        return false;
    }
    GLint maxBlock = 0, alignment = 0, maxBlocks = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &maxBlocks);
    // Four blocks are the most a stage uses: weights and bias for each of two excitation layers.
    // The division below needs a positive alignment.
    if (maxBlock < static_cast<GLint>(kBlockBytes) || maxBlocks < 4 || alignment <= 0) {
        error = "the context's uniform blocks are too small for the network";
        return false;
    }
    // Each block at an offset the context can bind.
    GLintptr offset = 0;
    for (auto& d : stages)
        for (Block& b : d->blocks) {
            // Rounds up to the next multiple: with an alignment of 256, offset 400 becomes 512.
            // This runs even when the buffer is shared, since each instance binds by its own
            // offsets; equal keys must therefore mean equal graphs and plans, or the offsets would
            // point at other weights.
            offset = (offset + alignment - 1) / alignment * alignment;
            b.byteOffset = offset;
            offset += static_cast<GLintptr>(b.floats * 4);
        }
    // A repeated call keeps the buffer it has and adds no reference.
    if (buffer) return true;
    const platform::GLContextHandle context = platform::CurrentGLContext();
    for (auto& e : WeightBuffers())
        if (e->context == context && e->key == key && e->buffer != 0) {
            ++e->references;
            buffer = e.get();
            return true;
        }
    std::vector<unsigned char> bytes(static_cast<size_t>(offset), 0);
    for (auto& d : stages)
        for (const Block& b : d->blocks)
            std::copy_n(reinterpret_cast<const unsigned char*>(weights.data() + b.floatOffset), b.floats * 4,
                        bytes.begin() + b.byteOffset);
    GLint previous = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &previous);
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(previous));
    if (name == 0 || glGetError() != GL_NO_ERROR) {
        // Nothing has entered the shared list yet, so a failed upload leaves no entry for other
        // instances to find.
        if (name) glDeleteBuffers(1, &name);
        error = "the network's weights could not be uploaded";
        return false;
    }
    auto e = std::make_unique<WeightBufferEntry>();
    e->context = context;
    e->key = key;
    e->buffer = name;
    e->references = 1;
    buffer = e.get();
    WeightBuffers().push_back(std::move(e));
    return true;
}

// Ties each named block to its index in kBlocks, the point to which Run binds that block's range.
// The tie is program state, so once per built program is enough; Release clears the flag because a
// rebuilt program starts without it.
bool GpuNetwork::BindBlocks(ProgramEntry& entry) {
    if (entry.blocksBound) return true;
    const GLuint id = entry.program.Get().GetGLID();
    for (GLuint point = 0; point < std::size(uniforms::kBlocks); ++point) {
        // GL reports GL_INVALID_INDEX for a block the program does not use, as when a stage has no
        // weights.
        const GLuint index = glGetUniformBlockIndex(id, uniforms::kBlocks[point]);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(id, index, point);
    }
    entry.blocksBound = true;
    return true;
}

GpuNetwork::Result GpuNetwork::Run(const ImageInput& image, gl::ScreenQuad& quad) {
    problem.clear();
    if (!buffer || image.texture == 0) {
        problem = "not initialised";
        return Result::Failed;
    }
    bool ready = true;
    // Keeps going past a program that is not ready, so that each one gets its Need call and the
    // builds can overlap; only a failed program ends the loop early.
    for (auto& p : programs) {
        if (p->program.GetState() == gl::Program::State::Failed) {
            problem = "program '" + p->desc.label + "' failed to build";
            return Result::Failed;
        }
        if (!p->program.Need(p->desc)) ready = false;
    }
    if (!ready) {
        problem = "programs building";
        return Result::NotReady;
    }
    // Targets for the whole network are acquired before the first draw, so a missing one leaves
    // nothing half drawn.
    for (auto& d : stages) {
        const Layout layout = LayoutOf(d->stage);
        if (!d->slot.Acquire(gl::PoolKey{layout.Width(), layout.Height(), d->format, d->lane})) {
            problem = "no target for '" + d->label + "'";
            return Result::Failed;
        }
    }
    auto textureOf = [&](int stage) { return stages[static_cast<size_t>(stage)]->slot.Target()->Texture(); };
    // Plan order matters twice: a stage samples what earlier ones wrote, and a tensor may
    // overwrite another in its lane once that one's last reader has drawn.
    for (auto& dp : stages) {
        StageDraw& d = *dp;
        const Stage& s = d.stage;
        ProgramEntry& entry = *programs[static_cast<size_t>(d.program)];
        BindBlocks(entry);
        std::vector<gl::PassInput> inputs;
        if (s.kind == StageKind::Excite) {
            inputs.push_back({&uniforms::rows, textureOf(s.rows)});
        } else {
            if (s.in.source == Read::kImage)
                inputs.push_back({&uniforms::image, image.texture});
            else
                inputs.push_back({&uniforms::source, textureOf(s.in.source)});
            if (s.in.scale >= 0) inputs.push_back({&uniforms::scale, textureOf(s.in.scale)});
            if (s.in.addend >= 0) inputs.push_back({&uniforms::addend, textureOf(s.in.addend)});
            if (s.residual >= 0) inputs.push_back({&uniforms::residual, textureOf(s.residual)});
        }
        const GLuint name = buffer->buffer;
        gl::DrawPass(gl::Whole(*d.slot.Target()), entry.program.Get(), quad, inputs, [&](gl::ShaderProgram& p) {
            // Block k goes to point k, in the order Prepare added them: weights, bias, then those
            // of a second layer.
            for (size_t k = 0; k < d.blocks.size(); ++k)
                glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(k), name, d.blocks[k].byteOffset,
                                  static_cast<GLsizeiptr>(d.blocks[k].floats * 4));
            if (s.kind == StageKind::Excite) {
                p.SetInt(uniforms::rowCount, s.in.shape.h);
                p.SetInt(uniforms::inSlices, (s.layers.front().in + 3) / 4);
            }
            if (s.in.source == Read::kImage) {
                p.SetVec4(uniforms::imageMap, image.map[0], image.map[1], image.map[2], image.map[3]);
                p.SetVec2(uniforms::imageMaxUV, image.maxU, image.maxV);
            }
        });
    }
    return Result::Drawn;
}

// Gives 0 when there is no output stage or its slot holds no target.
GLuint GpuNetwork::OutputTexture() const {
    if (outputStage < 0 || static_cast<size_t>(outputStage) >= stages.size()) return 0;
    const gl::RenderTarget* t = stages[static_cast<size_t>(outputStage)]->slot.Target();
    return t ? t->Texture() : 0;
}

Shape GpuNetwork::OutputShape() const {
    return outputStage >= 0 ? stages[static_cast<size_t>(outputStage)]->stage.out : Shape{};
}

// The GL context that holds the buffer must be current, as the deletes act on the current one.
// Stages, program descriptions and weights stay, so Initialise can be called again without
// Prepare.
void GpuNetwork::Release() {
    for (auto& p : programs) {
        p->program.Release();
        p->blocksBound = false;
    }
    for (auto& d : stages) d->slot.Release();
    if (buffer) {
        // Only the last holder deletes the buffer. Erasing the entry frees what the pointer refers
        // to, so the GL name is deleted first and the pointer cleared after.
        if (--buffer->references == 0) {
            glDeleteBuffers(1, &buffer->buffer);
            auto& all = WeightBuffers();
            all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& e) { return e.get() == buffer; }),
                      all.end());
        }
        buffer = nullptr;
    }
}

void testing::BreakPrograms(bool broken) { g_breakPrograms = broken; }

}  // namespace net
