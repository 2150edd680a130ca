/*
 * Computes a graph in plain loops on the CPU, one operator at a time, and returns the values of
 * every tensor, intermediates included. Constants and the input go into a table indexed by tensor;
 * each operator then reads its inputs from the table and stores its result there, so operators
 * must come after those that make their inputs. Activations attached to an operator and standalone
 * ones go through the same function. Values are laid out by row, then column, then channel.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>

namespace net {

float Activate(Activation a, float x) {
    switch (a) {
    case Activation::None: return x;
    case Activation::Relu: return std::max(x, 0.0f);
    case Activation::Relu6: return std::clamp(x, 0.0f, 6.0f);
    // Zero up to -3, x itself from 3, and a curve between: x = 1 gives 1 * 4 / 6, about 0.67.
    case Activation::HardSwish: return x * std::clamp(x + 3.0f, 0.0f, 6.0f) / 6.0f;
    case Activation::Logistic: return 1.0f / (1.0f + std::exp(-x));
    }
    return x;
}

namespace {

// Holds a reference to the values, not a copy, so the vector must outlive the view.
struct View {
    const std::vector<float>& v;
    Shape s;
    // In a value 4 wide with 3 channels, row 1, column 2, channel 1 is at (1 * 4 + 2) * 3 + 1 =
    // 19.
    float At(int y, int x, int c) const {
        return v[static_cast<size_t>((y * s.w + x) * s.c + c)];
    }
    // A broadcast vector reads the same value everywhere.
    float Broadcast(int y, int x, int c) const { return s.IsVector() ? v[static_cast<size_t>(c)] : At(y, x, c); }
};

// Gathers, for each output value, the input texels under its window. `kh` and `kw` come from the
// kernel's dims, as the operator's own filter fields are for pools.
void Conv(const Op& op, const View& in, const std::vector<float>& k, const std::vector<float>& bias, Shape out,
          std::vector<float>& o, bool depthwise, int kh, int kw) {
    const int padY = PaddingBefore(op.padding, in.s.h, out.h, kh, op.strideH, op.dilationH);
    const int padX = PaddingBefore(op.padding, in.s.w, out.w, kw, op.strideW, op.dilationW);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int oc = 0; oc < out.c; ++oc) {
                // Summed in double, so rounding to float happens once, just before the activation.
                double acc = static_cast<double>(bias[static_cast<size_t>(oc)]);
                for (int ky = 0; ky < kh; ++ky) {
                    // With three taps, stride 2 and padY 1, output row 0 reads rows -1, 0 and 1,
                    // and output row 1 reads rows 1, 2 and 3.
                    const int iy = y * op.strideH - padY + ky * op.dilationH;
                    // A tap outside the input counts as zero: it is skipped and the sum is not
                    // rescaled.
                    if (iy < 0 || iy >= in.s.h) continue;
                    for (int kx = 0; kx < kw; ++kx) {
                        const int ix = x * op.strideW - padX + kx * op.dilationW;
                        if (ix < 0 || ix >= in.s.w) continue;
                        // Output channel oc reads input channel oc alone, and the kernel keeps
                        // channels innermost: tap (1, 2) of a kernel 3 wide with 8 channels starts
                        // at (1 * 3 + 2) * 8 = 40. A full kernel instead has the output channel
                        // outermost and the input channel innermost.
                        if (depthwise) {
                            acc += static_cast<double>(in.At(iy, ix, oc)) *
                                   static_cast<double>(k[static_cast<size_t>((ky * kw + kx) * out.c + oc)]);
                        } else {
                            for (int ic = 0; ic < in.s.c; ++ic)
                                acc += static_cast<double>(in.At(iy, ix, ic)) *
                                       static_cast<double>(k[static_cast<size_t>(((oc * kh + ky) * kw + kx) * in.s.c + ic)]);
                        }
                    }
                }
                o[static_cast<size_t>((y * out.w + x) * out.c + oc)] =
                    Activate(op.activation, static_cast<float>(acc));
            }
}

}  // namespace

std::vector<std::vector<float>> EvaluateOnCpu(const Graph& g, const std::vector<float>& input) {
    std::vector<std::vector<float>> v(g.tensors.size());
    // Copied into the table so that operators read constants and computed tensors alike.
    for (size_t i = 0; i < g.tensors.size(); ++i)
        if (g.tensors[i].constant) v[i] = g.tensors[i].values;
    // The caller's values must fill the input tensor's h * w * c, in the layout View indexes.
    v[static_cast<size_t>(g.input)] = input;
    for (const Op& op : g.ops) {
        const Shape out = g.tensors[static_cast<size_t>(op.output)].shape;
        std::vector<float> o(static_cast<size_t>(out.Count()), 0.0f);
        auto in = [&](int k) {
            const int t = op.inputs[static_cast<size_t>(k)];
            return View{v[static_cast<size_t>(t)], g.tensors[static_cast<size_t>(t)].shape};
        };
        auto constant = [&](int k) -> const std::vector<float>& { return v[static_cast<size_t>(op.inputs[static_cast<size_t>(k)])]; };
        auto kernelDims = [&]() -> const std::vector<int>& { return g.tensors[static_cast<size_t>(op.inputs[1])].dims; };
        switch (op.code) {
        case OpCode::Conv2D:
        case OpCode::DepthwiseConv2D:
            Conv(op, in(0), constant(1), constant(2), out, o, op.code == OpCode::DepthwiseConv2D, kernelDims()[1],
                 kernelDims()[2]);
            break;
        case OpCode::TransposeConvBias: {
            const View a = in(0);
            const std::vector<float>& k = constant(1);
            const int kh = kernelDims()[1], kw = kernelDims()[2];
            // The overhang is split as the planner splits it for the GPU; if the two differed, the
            // outputs would be shifted against each other.
            const int padY = std::max((a.s.h - 1) * op.strideH + kh - out.h, 0) / 2;
            const int padX = std::max((a.s.w - 1) * op.strideW + kw - out.w, 0) / 2;
            // The bias goes in once, before the windows are added. Added with each window, it
            // would count several times where they overlap.
            for (int oc = 0; oc < out.c; ++oc)
                for (int i = 0; i < out.h * out.w; ++i) o[static_cast<size_t>(i * out.c + oc)] = constant(2)[static_cast<size_t>(oc)];
            // Scatters instead of gathering: each input texel adds its weighted kernel to the
            // output. With stride 2, 4 taps and padY 1, input row 0 lands on rows -1 to 2 and
            // input row 1 on rows 1 to 4, so rows 1 and 2 receive both and row -1 is dropped.
            for (int iy = 0; iy < a.s.h; ++iy)
                for (int ix = 0; ix < a.s.w; ++ix)
                    for (int ky = 0; ky < kh; ++ky)
                        for (int kx = 0; kx < kw; ++kx) {
                            const int y = iy * op.strideH + ky - padY, x = ix * op.strideW + kx - padX;
                            if (y < 0 || y >= out.h || x < 0 || x >= out.w) continue;
                            for (int oc = 0; oc < out.c; ++oc) {
                                float acc = 0.0f;
                                for (int ic = 0; ic < a.s.c; ++ic)
                                    acc += a.At(iy, ix, ic) * k[static_cast<size_t>(((oc * kh + ky) * kw + kx) * a.s.c + ic)];
                                o[static_cast<size_t>((y * out.w + x) * out.c + oc)] += acc;
                            }
                        }
            // Only now is each sum complete; the activations are not linear, so they cannot be
            // applied to the parts.
            for (float& x : o) x = Activate(op.activation, x);
            break;
        }
        case OpCode::Add:
        case OpCode::Mul: {
            const View a = in(0), b = in(1);
            for (int y = 0; y < out.h; ++y)
                for (int x = 0; x < out.w; ++x)
                    for (int c = 0; c < out.c; ++c) {
                        // Either operand may be the vector. It needs a value for each output
                        // channel, while a full operand needs the output's size.
                        const float p = a.Broadcast(y, x, c), q = b.Broadcast(y, x, c);
                        o[static_cast<size_t>((y * out.w + x) * out.c + c)] =
                            Activate(op.activation, op.code == OpCode::Add ? p + q : p * q);
                    }
            break;
        }
        case OpCode::Mean:
        case OpCode::AveragePool2D: {
            const View a = in(0);
            for (int c = 0; c < out.c; ++c) {
                // The average runs over the whole input, without reading a pool's filter or
                // stride, and writes one value a channel, as for a 1x1 output.
                double sum = 0.0;
                for (int y = 0; y < a.s.h; ++y)
                    for (int x = 0; x < a.s.w; ++x) sum += static_cast<double>(a.At(y, x, c));
                o[static_cast<size_t>(c)] = Activate(op.activation, static_cast<float>(sum / static_cast<double>(a.s.h * a.s.w)));
            }
            break;
        }
        case OpCode::ResizeBilinear: {
            const View a = in(0);
            auto axis = [&](int d, int inSize, int outSize, int& lo, int& hi, float& f) {
                // Aligned corners map the last output onto the last input: from 4 to 8 the scale
                // is 3 / 7, and d = 7 lands on 3. A single output would divide by zero there, so
                // it takes the plain ratio.
                const float scale = op.alignCorners && outSize > 1
                                        ? static_cast<float>(inSize - 1) / static_cast<float>(outSize - 1)
                                        : static_cast<float>(inSize) / static_cast<float>(outSize);
                // From 4 to 8 at the plain scale of 0.5, d = 3 lands on 1.5, or on 1.25 with half
                // pixel centres; both blend inputs 1 and 2.
                const float s = op.halfPixelCenters ? (static_cast<float>(d) + 0.5f) * scale - 0.5f
                                                    : static_cast<float>(d) * scale;
                const float fl = std::floor(s);
                lo = std::max(static_cast<int>(fl), 0);
                // At an edge lo and hi meet. From 4 to 8 with half pixel centres, d = 0 lands on
                // -0.25, giving lo 0, hi 0 and f -0.25; the weights 1.25 and -0.25 still add to
                // one, so the edge value comes out unchanged.
                hi = std::min(static_cast<int>(std::ceil(s)), inSize - 1);
                f = s - static_cast<float>(lo);
            };
            for (int y = 0; y < out.h; ++y) {
                int y0, y1;
                float fy;
                axis(y, a.s.h, out.h, y0, y1, fy);
                for (int x = 0; x < out.w; ++x) {
                    int x0, x1;
                    float fx;
                    axis(x, a.s.w, out.w, x0, x1, fx);
                    for (int c = 0; c < out.c; ++c)
                        o[static_cast<size_t>((y * out.w + x) * out.c + c)] =
                            a.At(y0, x0, c) * (1 - fy) * (1 - fx) + a.At(y1, x0, c) * fy * (1 - fx) +
                            a.At(y0, x1, c) * (1 - fy) * fx + a.At(y1, x1, c) * fy * fx;
                }
            }
            break;
        }
        case OpCode::HardSwish:
        case OpCode::Logistic:
        case OpCode::Relu:
        case OpCode::Relu6: {
            const Activation a = op.code == OpCode::HardSwish ? Activation::HardSwish
                                 : op.code == OpCode::Logistic ? Activation::Logistic
                                 : op.code == OpCode::Relu     ? Activation::Relu
                                                               : Activation::Relu6;
            const std::vector<float>& x = v[static_cast<size_t>(op.inputs[0])];
            // Works value by value without regard to shape, so the input must be at least as long
            // as the output.
            for (size_t i = 0; i < o.size(); ++i) o[i] = Activate(a, x[i]);
            break;
        }
        case OpCode::Dequantize: break;
        }
        // Stored once the operator is finished, because the views above refer to vectors in this
        // table. The table keeps its size, so those references hold throughout.
        v[static_cast<size_t>(op.output)] = std::move(o);
    }
    return v;
}

}  // namespace net
