// The GPU network: each operator kind against hand-worked values, the
// stages of the embedded models against the CPU reference, and the
// loader's and planner's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl/ScreenQuad.h"
#include "hostcore/Image.h"
#include "net/GpuNetwork.h"
#include "net/Models.h"
#include "net/Reference.h"
#include "support/GLTestEnv.h"

namespace {

using net::OpCode;

// A small graph built by hand: float32 constants, activations NHWC.
struct Builder {
    std::vector<net::TensorData> tensors;
    std::vector<net::OpData> ops;
    std::vector<std::vector<float>> constants;
    std::vector<net::BufferData> buffers;
    std::vector<std::string> names;

    static std::string Name(char kind, size_t index) {
        std::string name(1, kind);
        name += std::to_string(index);
        return name;
    }

    int Activation(int h, int w, int c) {
        names.push_back(Name('t', tensors.size()));
        tensors.push_back({{1, h, w, c}, 4, net::TensorType::Float32, -1, nullptr});
        return static_cast<int>(tensors.size()) - 1;
    }
    int Constant(std::vector<int> dims, std::vector<float> values) {
        names.push_back(Name('c', tensors.size()));
        net::TensorData t{{0, 0, 0, 0}, static_cast<int>(dims.size()), net::TensorType::Float32,
                          static_cast<int>(constants.size()), nullptr};
        for (size_t i = 0; i < dims.size(); ++i) t.shape[i] = dims[i];
        constants.push_back(std::move(values));
        tensors.push_back(t);
        return static_cast<int>(tensors.size()) - 1;
    }
    int Op(OpCode code, std::vector<int> in, int out, std::vector<int> options = {}) {
        net::OpData op{code, {-1, -1, -1}, static_cast<int>(in.size()), out, {}};
        for (size_t i = 0; i < in.size(); ++i) op.inputs[i] = in[i];
        for (size_t i = 0; i < options.size(); ++i) op.options[i] = options[i];
        ops.push_back(op);
        return out;
    }
    net::ModelData Data(int input, int output) {
        buffers.clear();
        for (const auto& c : constants)
            buffers.push_back({reinterpret_cast<const unsigned char*>(c.data()), c.size() * sizeof(float)});
        for (size_t i = 0; i < tensors.size(); ++i) tensors[i].name = names[i].c_str();
        return {"test", tensors.data(), static_cast<int>(tensors.size()), ops.data(), static_cast<int>(ops.size()),
                buffers.data(), static_cast<int>(buffers.size()), input, output};
    }
};

// An image of w x h RGB pixels (row 0 at the top) as a float texture
// (bottom row first), and the map that reads its texel centres exactly.
struct Image {
    int w, h;
    std::vector<float> rgb;  // NHWC
};

GLuint UploadImage(const Image& im) {
    std::vector<float> rgba(static_cast<size_t>(im.w * im.h * 4), 1.0f);
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[static_cast<size_t>(((im.h - 1 - y) * im.w + x) * 4 + c)] =
                    im.rgb[static_cast<size_t>((y * im.w + x) * 3 + c)];
    return testenv::MakeTexture(im.w, im.h, rgba);
}

// The network's output, NHWC, drawn on the GPU from `im`.
std::vector<float> RunOnGpu(const net::Graph& g, const net::Plan& plan, const Image& im, bool floatOutput = true) {
    testenv::Context();
    net::GpuNetwork network;
    std::string error;
    EXPECT_TRUE(network.Prepare(g, plan, &g, error, floatOutput)) << error;
    gl::ScreenQuad quad;
    EXPECT_TRUE(quad.Initialise());
    EXPECT_TRUE(network.Initialise(error)) << error;
    const GLuint texture = UploadImage(im);
    net::ImageInput input;
    input.texture = texture;
    float cover[4];
    net::LetterboxMap(im.w, im.h, plan.input.w, plan.input.h, input.map, cover);
    net::GpuNetwork::Result r;
    for (int tries = 0; (r = network.Run(input, quad)) == net::GpuNetwork::Result::NotReady && tries < 100000;)
        ++tries;
    EXPECT_EQ(r, net::GpuNetwork::Result::Drawn) << network.Problem();
    const net::Shape out = network.OutputShape();
    std::vector<float> result(static_cast<size_t>(out.Count()), -1.0f);
    if (r == net::GpuNetwork::Result::Drawn) {
        const int width = out.Slices() * out.w;
        std::vector<float> texels(static_cast<size_t>(width * out.h * 4));
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, network.OutputTexture(), 0);
        glReadPixels(0, 0, width, out.h, GL_RGBA, GL_FLOAT, texels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x)
                for (int c = 0; c < out.c; ++c)
                    result[static_cast<size_t>((y * out.w + x) * out.c + c)] =
                        texels[static_cast<size_t>((y * width + (c / 4) * out.w + x) * 4 + c % 4)];
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
    network.Release();
    quad.Release();
    return result;
}

struct Loaded {
    net::Graph graph;
    net::Plan plan;
};
Loaded Load(const net::ModelData& data) {
    std::string error;
    auto g = net::LoadGraph(data, error);
    EXPECT_TRUE(g) << error;
    auto p = net::PlanGraph(*g, error);
    EXPECT_TRUE(p) << error;
    return {std::move(*g), std::move(*p)};
}

Image Ramp(int w, int h) {
    Image im{w, h, std::vector<float>(static_cast<size_t>(w * h * 3))};
    for (size_t i = 0; i < im.rgb.size(); ++i) im.rgb[i] = static_cast<float>((i * 7) % 11) / 10.0f;
    return im;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tolerance, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " at " << i;
}

}  // namespace

// Convolution 3x3 at stride 2 with same padding on 4x4: TFLite puts the
// odd padding after, so output (0, 0) covers input rows and columns 0..1
// (with the zero row -1 never read) and output (1, 1) rows 1..3.
TEST(NetworkOps, ConvolutionAtStrideTwoPadsTheEdgeAsTFLite) {
    Builder b;
    const int in = b.Activation(4, 4, 3), out = b.Activation(2, 2, 1);
    std::vector<float> k(27, 0.0f);
    for (int t = 0; t < 9; ++t) k[static_cast<size_t>(t * 3)] = 1.0f;  // sums channel 0 over the window
    b.Op(OpCode::Conv2D, {in, b.Constant({1, 3, 3, 3}, k), b.Constant({1}, {0.5f})}, out, {0, 2, 2, 0, 1, 1});
    const Loaded m = Load(b.Data(in, out));
    Image im{4, 4, std::vector<float>(48, 0.0f)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) im.rgb[static_cast<size_t>((y * 4 + x) * 3)] = static_cast<float>(y * 4 + x);
    // Window of (0,0): rows -0..1 (pad before 0), cols 0..1 plus the pad
    // after at the far edge only: rows 0..2? No: pad before is 0, so
    // output y covers input rows 2y..2y+2, the last one past the edge.
    const float o00 = 0 + 1 + 2 + 4 + 5 + 6 + 8 + 9 + 10 + 0.5f;
    const float o01 = 2 + 3 + 6 + 7 + 10 + 11 + 0.5f;
    const float o10 = 8 + 9 + 10 + 12 + 13 + 14 + 0.5f;
    const float o11 = 10 + 11 + 14 + 15 + 0.5f;
    ExpectNear(RunOnGpu(m.graph, m.plan, im), {o00, o01, o10, o11}, 1e-4f, "gpu");
    ExpectNear(net::EvaluateOnCpu(m.graph, im.rgb)[static_cast<size_t>(out)], {o00, o01, o10, o11}, 1e-4f, "cpu");
}

// Bilinear resize 2x2 -> 4x4 with half-pixel centres: the corners keep
// the corner values (the sample clamps), the next texel is 3:1.
TEST(NetworkOps, ResizeKeepsTheCornersAndBlendsThreeToOne) {
    Builder b;
    const int in = b.Activation(2, 2, 3), a = b.Activation(2, 2, 4), r = b.Activation(4, 4, 4),
              out = b.Activation(4, 4, 1);
    std::vector<float> id(12, 0.0f);
    id[0] = 1.0f;  // channel 0 of the image into channel 0
    b.Op(OpCode::Conv2D, {in, b.Constant({4, 1, 1, 3}, id), b.Constant({4}, {0, 0, 0, 0})}, a, {0, 1, 1, 0, 1, 1});
    b.Op(OpCode::ResizeBilinear, {a, b.Constant({2}, {4, 4})}, r, {0, 1});
    std::vector<float> pick(4, 0.0f);
    pick[0] = 1.0f;
    b.Op(OpCode::Conv2D, {r, b.Constant({1, 1, 1, 4}, pick), b.Constant({1}, {0})}, out, {0, 1, 1, 0, 1, 1});
    const Loaded m = Load(b.Data(in, out));
    ASSERT_EQ(m.plan.stages.size(), 2u) << "the resize is read on the fly";
    Image im{2, 2, {0, 0, 0, 4, 0, 0, 8, 0, 0, 12, 0, 0}};  // rows: [0 4], [8 12]
    const std::vector<float> gpu = RunOnGpu(m.graph, m.plan, im);
    const std::vector<float> want = {0, 1, 3, 4, 2, 3, 5, 6, 6, 7, 9, 10, 8, 9, 11, 12};
    ExpectNear(gpu, want, 1e-4f, "gpu");
    ExpectNear(net::EvaluateOnCpu(m.graph, im.rgb)[static_cast<size_t>(out)], want, 1e-4f, "cpu");
}

// The transposed convolution (2x2, stride 2): each input pixel writes a
// 2x2 block, tap (ky, kx) at output (2y + ky, 2x + kx); bias then the
// logistic folded in.
TEST(NetworkOps, TransposedConvolutionWritesEachTapAtItsOffset) {
    Builder b;
    const int in = b.Activation(1, 2, 3), a = b.Activation(1, 2, 2), t = b.Activation(2, 4, 1),
              out = b.Activation(2, 4, 1);
    b.Op(OpCode::Conv2D, {in, b.Constant({2, 1, 1, 3}, {1, 0, 0, 0, 1, 0}), b.Constant({2}, {0, 0})}, a,
         {0, 1, 1, 0, 1, 1});
    // Kernel [out 1][ky][kx][in 2]: tap (ky, kx) weighs channel 0 by
    // 1, 2, 3, 4 and channel 1 by 10.
    b.Op(OpCode::TransposeConvBias,
         {a, b.Constant({1, 2, 2, 2}, {1, 10, 2, 10, 3, 10, 4, 10}), b.Constant({1}, {-1.0f})}, t, {0, 2, 2, 0, 1, 1});
    b.Op(OpCode::Logistic, {t}, out);
    const Loaded m = Load(b.Data(in, out));
    ASSERT_EQ(m.plan.stages.size(), 2u) << "the logistic is folded";
    Image im{2, 1, {0.5f, 0.1f, 0, 0.25f, 0.0f, 0}};
    auto s = [](float x) { return 1.0f / (1.0f + std::exp(-x)); };
    const float p = 0.5f, q = 0.25f;  // channel 0 of the two pixels; channel 1 is 0.1 and 0
    const std::vector<float> want = {s(p * 1 + 1 - 1), s(p * 2 + 1 - 1), s(q * 1 - 1), s(q * 2 - 1),
                                     s(p * 3 + 1 - 1), s(p * 4 + 1 - 1), s(q * 3 - 1), s(q * 4 - 1)};
    ExpectNear(RunOnGpu(m.graph, m.plan, im), want, 1e-5f, "gpu");
    ExpectNear(net::EvaluateOnCpu(m.graph, im.rgb)[static_cast<size_t>(out)], want, 1e-5f, "cpu");
}

// A squeeze-and-excite block with a depthwise convolution, hard swish and
// a residual sum: the mean, the two layers and the product become two
// stages and a read.
TEST(NetworkOps, SqueezeAndExciteDepthwiseAndResidualFold) {
    Builder b;
    const int in = b.Activation(3, 5, 3), c0 = b.Activation(3, 5, 6), h0 = b.Activation(3, 5, 6),
              dw = b.Activation(3, 5, 6), m = b.Activation(1, 1, 6), f1 = b.Activation(1, 1, 2),
              r1 = b.Activation(1, 1, 2), f2 = b.Activation(1, 1, 6), sg = b.Activation(1, 1, 6),
              x = b.Activation(3, 5, 6), pj = b.Activation(3, 5, 6), sum = b.Activation(3, 5, 6),
              out = b.Activation(3, 5, 1);
    std::vector<float> k0(18), kd(54), k1(12), k2(12), kp(36), ko(6);
    for (size_t i = 0; i < k0.size(); ++i) k0[i] = std::sin(static_cast<float>(i));
    for (size_t i = 0; i < kd.size(); ++i) kd[i] = std::cos(static_cast<float>(i)) * 0.3f;
    for (size_t i = 0; i < k1.size(); ++i) k1[i] = std::sin(static_cast<float>(i) * 0.7f);
    for (size_t i = 0; i < k2.size(); ++i) k2[i] = std::cos(static_cast<float>(i) * 1.3f);
    for (size_t i = 0; i < kp.size(); ++i) kp[i] = std::sin(static_cast<float>(i) * 0.4f) * 0.5f;
    for (size_t i = 0; i < ko.size(); ++i) ko[i] = 0.2f * static_cast<float>(i) - 0.5f;
    // Halves, as model files store them (the GPU keeps a convolution's
    // weights as halves).
    for (std::vector<float>* k : {&k0, &kd, &k1, &k2, &kp, &ko})
        for (float& v : *k) v = std::round(v * 256.0f) / 256.0f;
    b.Op(OpCode::Conv2D, {in, b.Constant({6, 1, 1, 3}, k0), b.Constant({6}, {0.1f, -0.2f, 0.3f, 0, 0, 0.5f})}, c0,
         {0, 1, 1, 0, 1, 1});
    b.Op(OpCode::HardSwish, {c0}, h0);
    b.Op(OpCode::DepthwiseConv2D, {h0, b.Constant({1, 3, 3, 6}, kd), b.Constant({6}, {0, 0.1f, 0, 0.1f, 0, 0.1f})},
         dw, {0, 1, 1, 1, 1, 1, 1});  // with a fused relu
    b.Op(OpCode::Mean, {dw, b.Constant({2}, {1, 2})}, m, {1});
    b.Op(OpCode::Conv2D, {m, b.Constant({2, 1, 1, 6}, k1), b.Constant({2}, {0.1f, -0.1f})}, f1, {0, 1, 1, 0, 1, 1});
    b.Op(OpCode::Relu, {f1}, r1);
    b.Op(OpCode::Conv2D, {r1, b.Constant({6, 1, 1, 2}, k2), b.Constant({6}, {0, 0, 0, 0, 0, 0})}, f2,
         {0, 1, 1, 0, 1, 1});
    b.Op(OpCode::Logistic, {f2}, sg);
    b.Op(OpCode::Mul, {dw, sg}, x);
    b.Op(OpCode::Conv2D, {x, b.Constant({6, 1, 1, 6}, kp), b.Constant({6}, {0, 0, 0, 0, 0, 0})}, pj,
         {0, 1, 1, 0, 1, 1});
    b.Op(OpCode::Add, {pj, h0}, sum);
    b.Op(OpCode::Conv2D, {sum, b.Constant({1, 1, 1, 6}, ko), b.Constant({1}, {0.0f})}, out, {0, 1, 1, 0, 1, 1});
    const Loaded l = Load(b.Data(in, out));
    // conv, depthwise, row sums, excitation, projection (+ residual), output.
    ASSERT_EQ(l.plan.stages.size(), 6u);
    EXPECT_EQ(l.plan.stages[4].in.scale, 3);
    EXPECT_EQ(l.plan.stages[4].residual, 0);
    const Image im = Ramp(5, 3);
    ExpectNear(RunOnGpu(l.graph, l.plan, im), net::EvaluateOnCpu(l.graph, im.rgb)[static_cast<size_t>(out)], 1e-4f,
               "gpu against cpu");
}

TEST(NetworkOps, GraphsTheRunnerCannotDrawAreRefusedWithTheirOperator) {
    {  // an activation of a value two stages read
        Builder b;
        const int in = b.Activation(2, 2, 3), c = b.Activation(2, 2, 1), r = b.Activation(2, 2, 1),
                  s = b.Activation(2, 2, 1);
        b.Op(OpCode::Conv2D, {in, b.Constant({1, 1, 1, 3}, {1, 1, 1}), b.Constant({1}, {0})}, c, {0, 1, 1, 0, 1, 1});
        b.Op(OpCode::Relu, {c}, r);
        b.Op(OpCode::Add, {r, c}, s);
        std::string error;
        auto g = net::LoadGraph(b.Data(in, s), error);
        ASSERT_TRUE(g) << error;
        EXPECT_FALSE(net::PlanGraph(*g, error));
        EXPECT_NE(error.find("'t" + std::to_string(r) + "'"), std::string::npos) << error;
    }
    {  // a kernel whose size disagrees with its buffer
        Builder b;
        const int in = b.Activation(2, 2, 3), c = b.Activation(2, 2, 1);
        b.Op(OpCode::Conv2D, {in, b.Constant({1, 1, 1, 3}, {1, 1}), b.Constant({1}, {0})}, c, {0, 1, 1, 0, 1, 1});
        std::string error;
        EXPECT_FALSE(net::LoadGraph(b.Data(in, c), error));
        EXPECT_NE(error.find("differ in size"), std::string::npos) << error;
    }
    {  // a stride the output does not fit
        Builder b;
        const int in = b.Activation(4, 4, 3), c = b.Activation(4, 4, 1);
        b.Op(OpCode::Conv2D, {in, b.Constant({1, 1, 1, 3}, {1, 1, 1}), b.Constant({1}, {0})}, c, {0, 2, 2, 0, 1, 1});
        std::string error;
        EXPECT_FALSE(net::LoadGraph(b.Data(in, c), error));
        EXPECT_NE(error.find("padding and strides"), std::string::npos) << error;
    }
}

TEST(NetworkOps, HalvesDequantizeExactly) {
    EXPECT_EQ(net::HalfToFloat(0x3c00), 1.0f);
    EXPECT_EQ(net::HalfToFloat(0xc000), -2.0f);
    EXPECT_EQ(net::HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(net::HalfToFloat(0x7bff), 65504.0f);
    EXPECT_TRUE(std::isinf(net::HalfToFloat(0x7c00)));
}

// Both embedded models, whole, on the GPU against the CPU reference, on a
// picture with structure at every scale.
TEST(SelfieModels, TheStagesDrawWhatTheReferenceComputes) {
    for (net::SelfieModel which : {net::SelfieModel::Landscape, net::SelfieModel::Square}) {
        std::string error;
        const net::LoadedModel* model = net::LoadSelfieModel(which, error);
        ASSERT_TRUE(model) << error;
        EXPECT_LE(model->plan.stages.size(), 56u);
        const net::Shape in = model->plan.input;
        Image im{in.w, in.h, std::vector<float>(static_cast<size_t>(in.Count()))};
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                const float dx = static_cast<float>(x - in.w / 2) / static_cast<float>(in.h),
                            dy = static_cast<float>(y - in.h / 2) / static_cast<float>(in.h);
                const bool body = dx * dx * 4.0f + dy * dy < 0.12f || (std::fabs(dx) < 0.08f && dy > 0);
                for (int c = 0; c < 3; ++c)
                    im.rgb[static_cast<size_t>((y * in.w + x) * 3 + c)] =
                        body ? 0.8f - 0.2f * static_cast<float>(c) : 0.3f + 0.2f * std::sin(0.3f * static_cast<float>(x + c));
            }
        const std::vector<float> gpu = RunOnGpu(model->graph, model->plan, im);
        const std::vector<float> cpu = net::EvaluateOnCpu(model->graph, im.rgb)[static_cast<size_t>(model->graph.output)];
        ASSERT_EQ(gpu.size(), cpu.size());
        double worst = 0, total = 0;
        for (size_t i = 0; i < gpu.size(); ++i) {
            const double d = std::fabs(static_cast<double>(gpu[i]) - static_cast<double>(cpu[i]));
            worst = std::max(worst, d);
            total += d;
        }
        EXPECT_LT(worst, 1e-3) << model->graph.file;
        EXPECT_LT(total / static_cast<double>(gpu.size()), 1e-5) << model->graph.file;
    }
}

// The model's own runtime (scripts/selfie-reference.py, the package's
// WebAssembly in headless Chromium) against the plugin's network, fed the
// same model-sized pictures: frames of three clips (two people in some,
// nobody in others), compared at the model's resolution with the matte as
// the plugin keeps it (8 bits). The intersection over union is of all
// frames' masks at 0.5: a frame with a few dozen person pixels flips a
// few of them at 0.5 on the rounding alone.
TEST(SelfieModels, MatchTheirOwnRuntimeOnRealFrames) {
    const std::string dir = KYR_TEST_DATA_DIR "/matte/";
    const char* frames[] = {"megamind_01", "megamind_03", "megamind_05", "megamind_07", "megamind_09", "megamind_11",
                            "vtest_05",    "vtest_30",    "vtest_60",    "tree_02",     "tree_05",     "tree_08"};
    long intersection = 0, union_ = 0;
    double worstMean = 0;
    for (const char* name : frames) {
        hostcore::Image picture, reference;
        std::string error;
        ASSERT_TRUE(hostcore::ReadPng(dir + name + ".png", &picture, &error)) << error;
        ASSERT_TRUE(hostcore::ReadPng(dir + name + ".mask.png", &reference, &error)) << error;
        const net::SelfieModel which = net::SelfieModelFor(picture.width, picture.height);
        const net::LoadedModel* model = net::LoadSelfieModel(which, error);
        ASSERT_TRUE(model) << error;
        ASSERT_EQ(model->plan.input.w, picture.width) << name;
        ASSERT_EQ(model->plan.input.h, picture.height) << name;
        Image im{picture.width, picture.height, std::vector<float>(static_cast<size_t>(picture.width * picture.height * 3))};
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                for (int c = 0; c < 3; ++c)
                    im.rgb[static_cast<size_t>((y * picture.width + x) * 3 + c)] = picture.At(x, y)[c] / 255.0f;
        const std::vector<float> matte = RunOnGpu(model->graph, model->plan, im, false);
        ASSERT_EQ(matte.size(), static_cast<size_t>(reference.width * reference.height)) << name;
        double total = 0;
        long in = 0, un = 0;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x) {
                const float ours = matte[static_cast<size_t>(y * reference.width + x)];
                const float theirs = reference.At(x, y)[0] / 255.0f;
                total += std::fabs(static_cast<double>(ours - theirs));
                in += ours >= 0.5f && theirs >= 0.5f;
                un += ours >= 0.5f || theirs >= 0.5f;
            }
        const double mean = total / static_cast<double>(matte.size());
        worstMean = std::max(worstMean, mean);
        EXPECT_LE(mean, 0.01) << name;
        intersection += in;
        union_ += un;
        std::printf("%-12s mean |difference| %.5f, intersection over union %ld/%ld\n", name, mean, in, un);
    }
    EXPECT_GE(static_cast<double>(intersection) / static_cast<double>(union_), 0.98);
    std::printf("all frames: worst mean |difference| %.5f, intersection over union %.5f\n", worstMean,
                static_cast<double>(intersection) / static_cast<double>(union_));
}
