/*
 * Turns a model's raw tables into a checked Graph. LoadGraph first reads the tensors, decoding
 * constants to floats and the rest to shapes, then the operators in the order given: a Dequantize
 * is folded into a constant, and the others have their options decoded and go through Checker,
 * which tests inputs, kernels and sizes against the declared output. The first mismatch ends the
 * load and no graph is returned. OutputLength and PaddingBefore hold the arithmetic of sliding
 * windows, and Checker uses the former to recompute sizes.
 */
#include "Graph.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace net {

// Splits the half into 1 sign, 5 exponent and 10 mantissa bits and scales the integer mantissa by
// a power of two. 0xC000 has sign 1, exponent 16 and mantissa 0, so it gives -(1024 * 2^(16 - 25))
// = -2.
float HalfToFloat(unsigned short half) {
    const unsigned sign = (half >> 15) & 1u, exponent = (half >> 10) & 0x1fu, mantissa = half & 0x3ffu;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        magnitude = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -magnitude : magnitude;
}

// Same gives the input divided by the stride, rounded up; Valid counts the places where the whole
// window fits. With 224 in, size 3 and stride 2, Same gives 225 / 2 = 112 and Valid (224 - 3 + 2)
// / 2 = 111. A window longer than the input gives 0 or less under Valid, which matches no accepted
// output shape.
int OutputLength(Padding padding, int in, int size, int stride, int dilation) {
    const int span = (size - 1) * dilation + 1;
    return padding == Padding::Same ? (in + stride - 1) / stride : (in - span + stride) / stride;
}

// Splits what the windows need beyond the input, with the smaller half in front. 224 in, 112 out,
// size 3 and stride 2 need 111 * 2 + 3 - 224 = 1, so 0 goes before; at stride 1 with 224 out the
// total is 2 and 1 goes before. A stride wider than the window can make the total negative, which
// counts as 0.
int PaddingBefore(Padding padding, int in, int out, int size, int stride, int dilation) {
    if (padding == Padding::Valid) return 0;
    const int span = (size - 1) * dilation + 1;
    const int total = (out - 1) * stride + span - in;
    return total > 0 ? total / 2 : 0;
}

// An operator reading one tensor twice counts twice, and being the graph's output counts as one
// more use, so a count of 1 means a single consumer, inside or outside.
std::vector<int> Graph::Uses() const {
    std::vector<int> uses(tensors.size(), 0);
    for (const Op& op : ops)
        for (int i : op.inputs) ++uses[static_cast<size_t>(i)];
    if (output >= 0) ++uses[static_cast<size_t>(output)];
    return uses;
}

namespace {

// The codes have a gap: 2 and other unlisted numbers are refused, which makes LoadGraph stop
// instead of going on with a wrong activation.
bool ActivationOf(int code, Activation& out) {
    switch (code) {
    case 0: out = Activation::None; return true;
    case 1: out = Activation::Relu; return true;
    case 3: out = Activation::Relu6; return true;
    default: return false;
    }
}

bool PaddingOf(int code, Padding& out) {
    if (code != 0 && code != 1) return false;
    out = code == 0 ? Padding::Same : Padding::Valid;
    return true;
}

// An activation tensor's shape: [1, h, w, c], or [1, c] read as 1x1.
bool ShapeOf(const std::vector<int>& dims, Shape& out) {
    for (int d : dims)
        if (d <= 0 || d > 1 << 16) return false;
    if (dims.size() == 4 && dims[0] == 1) {
        out = {dims[1], dims[2], dims[3]};
        return true;
    }
    if (dims.size() == 2 && dims[0] == 1) {
        out = {1, 1, dims[1]};
        return true;
    }
    return false;
}

// Checks one operator at a time against the tensors of g. LoadGraph must have tested the
// operator's tensor indices first, since T uses them as they are. Fail returns false so that a
// check can report and leave in one statement.
struct Checker {
    Graph& g;
    std::string& error;
    bool Fail(const Op& op, const std::string& why) {
        error = g.file + ": operator writing '" + g.tensors[static_cast<size_t>(op.output)].name + "': " + why;
        return false;
    }
    const Tensor& T(int i) const { return g.tensors[static_cast<size_t>(i)]; }
    bool Activation(const Op& op, int k) {
        if (k >= static_cast<int>(op.inputs.size()) || T(op.inputs[static_cast<size_t>(k)]).constant ||
            !T(op.inputs[static_cast<size_t>(k)]).shaped)
            return Fail(op, "input " + std::to_string(k) + " is not an activation of [1, h, w, c]");
        return true;
    }
    bool Constant(const Op& op, int k, size_t count) {
        if (k >= static_cast<int>(op.inputs.size()) || !T(op.inputs[static_cast<size_t>(k)]).constant ||
            T(op.inputs[static_cast<size_t>(k)]).values.size() != count)
            return Fail(op, "input " + std::to_string(k) + " is not a constant of " + std::to_string(count));
        return true;
    }
    Shape In(const Op& op, int k) const { return T(op.inputs[static_cast<size_t>(k)]).shape; }
    Shape Out(const Op& op) const { return T(op.output).shape; }

    bool Check(const Op& op) {
        const Shape out = Out(op);
        switch (op.code) {
        case OpCode::Conv2D:
        case OpCode::DepthwiseConv2D: {
            if (!Activation(op, 0)) return false;
            const Shape in = In(op, 0);
            const std::vector<int>& k = T(op.inputs[1]).dims;
            if (k.size() != 4 || op.inputs.size() != 3) return Fail(op, "a kernel of rank 4 and a bias expected");
            const bool depthwise = op.code == OpCode::DepthwiseConv2D;
            // A convolution's kernel is [out, h, w, in], a depthwise one [1, h, w, channels], with
            // one output for each input channel.
            if (depthwise ? (k[0] != 1 || k[3] != in.c || out.c != in.c) : (k[0] != out.c || k[3] != in.c))
                return Fail(op, "kernel and channels disagree");
            if (!Constant(op, 1, static_cast<size_t>(k[0] * k[1] * k[2] * k[3])) ||
                !Constant(op, 2, static_cast<size_t>(out.c)))
                return false;
            // The declared size must equal the computed one: a 3x3 kernel with stride 2 and Same
            // over 256x256 must declare 128x128.
            if (OutputLength(op.padding, in.h, k[1], op.strideH, op.dilationH) != out.h ||
                OutputLength(op.padding, in.w, k[2], op.strideW, op.dilationW) != out.w)
                return Fail(op, "output size disagrees with the padding and strides");
            return true;
        }
        case OpCode::TransposeConvBias: {
            if (!Activation(op, 0)) return false;
            const Shape in = In(op, 0);
            const std::vector<int>& k = T(op.inputs[1]).dims;
            if (k.size() != 4 || op.inputs.size() != 3 || k[0] != out.c || k[3] != in.c)
                return Fail(op, "kernel and channels disagree");
            if (!Constant(op, 1, static_cast<size_t>(k[0] * k[1] * k[2] * k[3])) ||
                !Constant(op, 2, static_cast<size_t>(out.c)))
                return false;
            // Same multiplies the size by the stride; Valid runs from the first window's start to
            // the last one's end. 16 in, stride 2 and size 3 give 32 for Same and 15 * 2 + 3 = 33
            // for Valid.
            if (op.padding == Padding::Same ? (out.h != in.h * op.strideH || out.w != in.w * op.strideW)
                                            : (out.h != (in.h - 1) * op.strideH + k[1] ||
                                               out.w != (in.w - 1) * op.strideW + k[2]))
                return Fail(op, "output size disagrees with the strides");
            return true;
        }
        case OpCode::Add:
        case OpCode::Mul: {
            if (op.inputs.size() != 2 || !Activation(op, 0) || !Activation(op, 1)) return false;
            const Shape a = In(op, 0), b = In(op, 1);
            // An operand has the full output shape or one value a channel. 32x32x16 with 1x1x16
            // passes; two 1x1x16 operands cannot make a 32x32x16 output, because one must have the
            // full shape.
            auto fits = [&](Shape s) { return s == out || (s.IsVector() && s.c == out.c); };
            if (!fits(a) || !fits(b) || !(a == out || b == out)) return Fail(op, "shapes do not broadcast");
            return true;
        }
        case OpCode::Mean: {
            if (!Activation(op, 0) || !Constant(op, 1, 2)) return false;
            const std::vector<float>& axes = T(op.inputs[1]).values;
            // Axes 1 and 2 of [1, h, w, c] are height and width, accepted in either order.
            if (!((axes[0] == 1 && axes[1] == 2) || (axes[0] == 2 && axes[1] == 1)))
                return Fail(op, "only the mean over height and width is supported");
            if (!out.IsVector() || out.c != In(op, 0).c) return Fail(op, "output is not one value a channel");
            return true;
        }
        case OpCode::AveragePool2D: {
            if (!Activation(op, 0)) return false;
            const Shape in = In(op, 0);
            // With a filter as large as the input there is one window, so the pool is a mean over
            // height and width.
            if (!out.IsVector() || out.c != in.c || op.filterW != in.w || op.filterH != in.h ||
                op.padding != Padding::Valid)
                return Fail(op, "only a pool over the whole of its input is supported");
            return true;
        }
        case OpCode::ResizeBilinear: {
            if (!Activation(op, 0) || !Constant(op, 1, 2)) return false;
            const std::vector<float>& size = T(op.inputs[1]).values;
            if (static_cast<int>(size[0]) != out.h || static_cast<int>(size[1]) != out.w || out.c != In(op, 0).c)
                return Fail(op, "size disagrees with the output");
            if (op.alignCorners && op.halfPixelCenters) return Fail(op, "both resize flags set");
            return true;
        }
        case OpCode::HardSwish:
        case OpCode::Logistic:
        case OpCode::Relu:
        case OpCode::Relu6:
            if (op.inputs.size() != 1 || !Activation(op, 0) || !(In(op, 0) == out))
                return Fail(op, "input and output shapes differ");
            return true;
        // LoadGraph folds these into constants and never passes them here.
        case OpCode::Dequantize: break;
        }
        return Fail(op, "unexpected operator");
    }
};

}  // namespace

std::optional<Graph> LoadGraph(const ModelData& data, std::string& error) {
    Graph g;
    g.file = data.file ? data.file : "model";
    g.input = data.input;
    g.output = data.output;
    if (data.tensorCount <= 0 || data.input < 0 || data.input >= data.tensorCount || data.output < 0 ||
        data.output >= data.tensorCount) {
        error = g.file + ": no input or output";
        return std::nullopt;
    }
    g.tensors.resize(static_cast<size_t>(data.tensorCount));
    for (int i = 0; i < data.tensorCount; ++i) {
        const TensorData& td = data.tensors[i];
        Tensor& t = g.tensors[static_cast<size_t>(i)];
        t.name = td.name ? td.name : "";
        t.dims.assign(td.shape, td.shape + td.rank);
        // A rank of 0 keeps the count at 1, a single value; a dimension of 0 or less makes it 0.
        size_t count = 1;
        for (int d : t.dims) count *= static_cast<size_t>(d > 0 ? d : 0);
        if (td.buffer >= 0) {
            if (td.buffer >= data.bufferCount) {
                error = g.file + ": tensor '" + t.name + "' names a missing buffer";
                return std::nullopt;
            }
            const BufferData& b = data.buffers[td.buffer];
            const size_t width = td.type == TensorType::Float16 ? 2 : 4;
            // This equality bounds the loop below, which reads count * width bytes. A Float16
            // kernel of [16, 3, 3, 3] has 432 values and needs 864 bytes.
            if (b.size != count * width) {
                error = g.file + ": tensor '" + t.name + "' and its buffer differ in size";
                return std::nullopt;
            }
            t.constant = true;
            t.values.resize(count);
            for (size_t k = 0; k < count; ++k) {
                const unsigned char* p = b.bytes + k * width;
                if (td.type == TensorType::Float16) {
                    // The low byte comes first: 0x00, 0x3C joins to 0x3C00, which is 1.
                    t.values[k] = HalfToFloat(static_cast<unsigned short>(p[0] | p[1] << 8));
                } else if (td.type == TensorType::Float32) {
                    std::memcpy(&t.values[k], p, 4);
                } else {
                    // Integers such as axes and sizes become floats too, so Checker reads
                    // constants from one kind of vector; whole numbers up to 2^24 stay exact.
                    std::int32_t v;
                    std::memcpy(&v, p, 4);
                    t.values[k] = static_cast<float>(v);
                }
            }
        } else {
            t.shaped = ShapeOf(t.dims, t.shape);  // a Dequantize's output need not be
        }
    }
    Checker check{g, error};
    for (int k = 0; k < data.opCount; ++k) {
        const OpData& od = data.ops[k];
        Op op;
        op.code = od.code;
        op.output = od.output;
        if (od.inputCount < 1 || od.inputCount > 3 || od.output < 0 || od.output >= data.tensorCount) {
            error = g.file + ": operator " + std::to_string(k) + " has no valid output";
            return std::nullopt;
        }
        for (int i = 0; i < od.inputCount; ++i) {
            if (od.inputs[i] < 0 || od.inputs[i] >= data.tensorCount) {
                error = g.file + ": operator " + std::to_string(k) + " reads a missing tensor";
                return std::nullopt;
            }
            op.inputs.push_back(od.inputs[i]);
        }
        Tensor& out = g.tensors[static_cast<size_t>(op.output)];
        // The values are floats already, so a copy is enough and no operator is kept. The input
        // must be constant by now, through its own buffer or an earlier Dequantize.
        if (op.code == OpCode::Dequantize) {
            const Tensor& in = g.tensors[static_cast<size_t>(op.inputs[0])];
            if (!in.constant || in.dims != out.dims) {
                error = g.file + ": Dequantize of '" + in.name + "' is not of a constant of its shape";
                return std::nullopt;
            }
            out.values = in.values;
            out.constant = true;
            continue;
        }
        const std::int32_t* o = od.options;
        bool ok = true;
        switch (op.code) {
        case OpCode::Conv2D:
        case OpCode::TransposeConvBias:
        case OpCode::DepthwiseConv2D:
            // Width comes before height in the options. The lower limits of 1 keep the divisions
            // in OutputLength defined.
            ok = PaddingOf(o[0], op.padding) && ActivationOf(o[3], op.activation) && o[1] >= 1 && o[2] >= 1 &&
                 o[4] >= 1 && o[5] >= 1 && o[1] <= 8 && o[2] <= 8 && o[4] <= 8 && o[5] <= 8 &&
                 (op.code != OpCode::DepthwiseConv2D || o[6] == 1) &&
                 (op.code != OpCode::TransposeConvBias || (o[4] == 1 && o[5] == 1));
            op.strideW = o[1], op.strideH = o[2], op.dilationW = o[4], op.dilationH = o[5];
            break;
        case OpCode::AveragePool2D:
            ok = PaddingOf(o[0], op.padding) && ActivationOf(o[3], op.activation);
            op.strideW = o[1], op.strideH = o[2], op.filterW = o[4], op.filterH = o[5];
            break;
        case OpCode::Add:
        case OpCode::Mul: ok = ActivationOf(o[0], op.activation); break;
        case OpCode::Mean: ok = o[0] == 1; break;
        case OpCode::ResizeBilinear:
            op.alignCorners = o[0] != 0;
            op.halfPixelCenters = o[1] != 0;
            break;
        default: break;
        }
        if (!ok) {
            error = g.file + ": operator writing '" + out.name + "' has options the runner does not support";
            return std::nullopt;
        }
        // Must precede Check, which reads the output's shape; that is filled in only when shaped
        // is true.
        if (out.constant || !out.shaped) {
            error = g.file + ": operator writes '" + out.name + "', a constant or not [1, h, w, c]";
            return std::nullopt;
        }
        if (!check.Check(op)) return std::nullopt;
        g.ops.push_back(std::move(op));
    }
    const Tensor& in = g.tensors[static_cast<size_t>(g.input)];
    if (in.constant || !in.shaped || in.shape.c != 3 || !g.tensors[static_cast<size_t>(g.output)].shaped) {
        error = g.file + ": the input is not an RGB image";
        return std::nullopt;
    }
    return g;
}

}  // namespace net
