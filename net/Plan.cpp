/*
 * Walks the operators in order and turns them into stages, keeping for each tensor a Value that
 * says how a later operator can get at it. Convolutions and pools append stages; activations and
 * some sums change a stage already made; products, resizes and the remaining sums change only the
 * Value, which is copied into the stage that eventually reads it. A vector gathers its layers
 * until a product first needs it. Operators must therefore come after those that make their
 * inputs, and the first one that fits no rule ends the planning with an error.
 */
#include "Plan.h"

namespace net {

namespace {

// How a tensor can be reached while planning. None means no operator has made it, which also holds
// for constants. A Vector has its row sums staged already, while its layers still wait here.
struct Value {
    enum class Kind { None, Read, Vector, Excited } kind = Kind::None;
    Read read;
    int rows = -1;  // Vector: the row sums stage
    std::vector<VectorLayer> layers;
    Shape vectorShape;  // Vector: the vector's shape after its layers
    int excite = -1;    // Excited: the excitation stage
};

Activation UnaryActivation(OpCode code) {
    switch (code) {
    case OpCode::Relu: return Activation::Relu;
    case OpCode::Relu6: return Activation::Relu6;
    case OpCode::HardSwish: return Activation::HardSwish;
    // Run sends just four codes through Unary, so the default stands for Logistic alone.
    default: return Activation::Logistic;
    }
}

bool IsConvolution(StageKind k) {
    return k == StageKind::Conv || k == StageKind::Depthwise || k == StageKind::TransposeConv;
}

struct Planner {
    const Graph& g;
    std::string& error;
    Plan plan;
    std::vector<Value> values;
    // Counted before planning and not updated as operators fold.
    std::vector<int> uses;

    bool Fail(const Op& op, const std::string& why) {
        error = g.file + ": '" + g.tensors[static_cast<size_t>(op.output)].name + "': " + why;
        return false;
    }
    Shape ShapeOf(int t) const { return g.tensors[static_cast<size_t>(t)].shape; }
    Value& V(int t) { return values[static_cast<size_t>(t)]; }
    // A plain read of a drawn stage's output.
    static bool IsPlain(const Value& v) {
        // The input image passes too, its source being kImage, so callers that need a stage's
        // output test the source as well.
        return v.kind == Value::Kind::Read && v.read.scale < 0 && v.read.addend < 0 && !v.read.resize;
    }
    int AddStage(Stage s, int tensor) {
        s.tensor = tensor;
        s.label = g.tensors[static_cast<size_t>(tensor)].name;
        plan.stages.push_back(std::move(s));
        // Stages are referred to by index because push_back may move them; a Stage reference must
        // not be held across this call.
        return static_cast<int>(plan.stages.size()) - 1;
    }
    void SetDrawn(int tensor, int stage) {
        Value v;
        v.kind = Value::Kind::Read;
        v.read.source = stage;
        // Both shapes start equal; Resize later changes only the one as read.
        v.read.shape = v.read.sourceShape = ShapeOf(tensor);
        V(tensor) = v;
    }
    // A stage drawn for `tensor` that nothing else reads yet, which may
    // take the operator after it into its output.
    int Foldable(int tensor) {
        const Value& v = V(tensor);
        // The graph's output counts as a use, so a tensor that is both the output and another
        // operator's input has two and keeps its own stage.
        if (!IsPlain(v) || v.read.source < 0 || uses[static_cast<size_t>(tensor)] != 1) return -1;
        const Stage& s = plan.stages[static_cast<size_t>(v.read.source)];
        // After a fold the stage belongs to the later operator's tensor, so an earlier tensor
        // still pointing at it no longer matches.
        return IsConvolution(s.kind) && s.tensor == tensor ? v.read.source : -1;
    }

    bool Convolution(const Op& op) {
        Value& in = V(op.inputs[0]);
        const std::vector<int>& k = g.tensors[static_cast<size_t>(op.inputs[1])].dims;
        const Shape out = ShapeOf(op.output);
        if (in.kind == Value::Kind::Vector) {
            if (op.code != OpCode::Conv2D || k[1] != 1 || k[2] != 1)
                return Fail(op, "only 1x1 convolutions may follow a mean");
            // The layer goes onto a copy, so another reader of the same mean keeps its own list.
            // Kernel dims are output channels, height, width, input channels, hence k[3] in and
            // k[0] out.
            Value v = in;
            v.layers.push_back({op.inputs[1], op.inputs[2], k[3], k[0], op.activation});
            v.vectorShape = out;
            V(op.output) = v;
            return true;
        }
        if (in.kind != Value::Kind::Read) return Fail(op, "reads a value the runner cannot draw");
        Stage s;
        s.kind = op.code == OpCode::Conv2D ? StageKind::Conv
                 : op.code == OpCode::DepthwiseConv2D ? StageKind::Depthwise
                                                      : StageKind::TransposeConv;
        s.in = in.read;
        s.out = out;
        s.kernel = op.inputs[1];
        s.bias = op.inputs[2];
        s.kh = k[1];
        s.kw = k[2];
        s.strideH = op.strideH, s.strideW = op.strideW, s.dilationH = op.dilationH, s.dilationW = op.dilationW;
        s.activation = op.activation;
        // The size after any resize, since that is the grid the taps step over.
        const Shape is = in.read.shape;
        if (s.kind == StageKind::TransposeConv) {
            // Half the overhang is cut before and an odd row after: 8 rows at stride 2 with 4 taps
            // span 7 * 2 + 4 = 18, an output of 16 leaves 2, and padY is 1. EvaluateOnCpu uses the
            // same rule and must stay in step.
            s.padY = std::max((is.h - 1) * op.strideH + s.kh - out.h, 0) / 2;
            s.padX = std::max((is.w - 1) * op.strideW + s.kw - out.w, 0) / 2;
            if (s.in.resize || s.in.source == Read::kImage) return Fail(op, "a transposed convolution of a resize");
        } else {
            s.padY = PaddingBefore(op.padding, is.h, out.h, s.kh, op.strideH, op.dilationH);
            s.padX = PaddingBefore(op.padding, is.w, out.w, s.kw, op.strideW, op.dilationW);
            if (s.in.source == Read::kImage && (s.kind != StageKind::Conv || s.in.scale >= 0 || s.in.addend >= 0))
                return Fail(op, "the image is read only by a convolution");
        }
        SetDrawn(op.output, AddStage(std::move(s), op.output));
        return true;
    }

    bool Unary(const Op& op) {
        Value& in = V(op.inputs[0]);
        const Activation a = UnaryActivation(op.code);
        if (in.kind == Value::Kind::Vector) {
            // A bare mean has no layer to carry the activation, and a layer holds just one.
            if (in.layers.empty() || in.layers.back().activation != Activation::None)
                return Fail(op, "an activation of a mean the runner cannot fold");
            Value v = in;
            v.layers.back().activation = a;
            V(op.output) = v;
            return true;
        }
        const int s = Foldable(op.inputs[0]);
        if (s < 0) return Fail(op, "an activation of a value that is not a convolution's alone");
        Stage& stage = plan.stages[static_cast<size_t>(s)];
        // A stage adds its residual after its activation, so an activation of the sum has no place
        // in it.
        if (stage.activation != Activation::None || stage.residual >= 0)
            return Fail(op, "a second activation");
        stage.activation = a;
        // The stage now draws this operator's output. Without the new tensor, Foldable and the
        // output check in Run would no longer recognise it.
        stage.tensor = op.output;
        stage.label = g.tensors[static_cast<size_t>(op.output)].name;
        SetDrawn(op.output, s);
        return true;
    }

    bool Pool(const Op& op) {
        const Value& in = V(op.inputs[0]);
        if (in.kind != Value::Kind::Read || in.read.source == Read::kImage)
            return Fail(op, "a mean of a value the runner cannot draw");
        Stage s;
        s.kind = StageKind::RowSums;
        s.in = in.read;
        const Shape is = in.read.shape;
        // One column of row sums: a 16x12x64 value gives h 16, w 1, c 64. The read is copied
        // whole, so a scale, addend or resize on it belongs to what is summed.
        s.out = {is.h, 1, is.c};
        const int rows = AddStage(std::move(s), op.output);
        Value v;
        v.kind = Value::Kind::Vector;
        v.rows = rows;
        v.vectorShape = ShapeOf(op.output);
        V(op.output) = v;
        return true;
    }

    // The excitation stage of a vector, made at its first use.
    int Excite(int tensor) {
        Value& v = V(tensor);
        // A vector shared by several products is staged once. From then on a further convolution
        // or activation on it is refused, since neither accepts an Excited value.
        if (v.kind == Value::Kind::Excited) return v.excite;
        if (v.kind != Value::Kind::Vector || v.layers.empty() || v.layers.size() > 2) return -1;
        Stage s;
        s.kind = StageKind::Excite;
        s.rows = v.rows;
        s.layers = v.layers;
        // The row sums are one column wide, so the width the mean divides by has to come from the
        // read they summed.
        s.in = plan.stages[static_cast<size_t>(v.rows)].in;
        s.out = v.vectorShape;
        const int e = AddStage(std::move(s), tensor);
        v = Value{};
        v.kind = Value::Kind::Excited;
        v.excite = e;
        return e;
    }

    bool Mul(const Op& op) {
        int full = op.inputs[0], vec = op.inputs[1];
        // Either operand order is accepted; from here on `vec` is the vector.
        if (ShapeOf(full).IsVector() && !ShapeOf(vec).IsVector()) std::swap(full, vec);
        if (!ShapeOf(vec).IsVector() || ShapeOf(full).IsVector())
            return Fail(op, "only a product with a per-channel vector is supported");
        // This may add a stage before the next check fails, which does no harm because a failure
        // discards the whole plan.
        const int e = Excite(vec);
        if (e < 0) return Fail(op, "the vector is not a mean's one or two layers");
        const Value& f = V(full);
        // A Read has one scale and applies it before the resize and the addend, so a product
        // cannot be laid over a value that already has any of them.
        if (!IsPlain(f)) return Fail(op, "a product of a value already read on the fly");
        Value v = f;
        v.read.scale = e;
        V(op.output) = v;
        return true;
    }

    bool Add(const Op& op) {
        const int a = op.inputs[0], b = op.inputs[1];
        if (ShapeOf(a).IsVector() || ShapeOf(b).IsVector()) return Fail(op, "a sum with a vector");
        // First choice: the convolution that makes one operand adds the other to its own output,
        // and readers see a plain stage. Both operands are tried, since either may be the one
        // nothing else reads.
        for (int k = 0; k < 2; ++k) {
            const int mine = k == 0 ? a : b, other = k == 0 ? b : a;
            const int s = Foldable(mine);
            if (s < 0 || !IsPlain(V(other)) || V(other).read.source == Read::kImage) continue;
            Stage& stage = plan.stages[static_cast<size_t>(s)];
            // A stage has one residual, cannot add its own output, and has no activation after the
            // sum.
            if (stage.residual >= 0 || V(other).read.source == s || op.activation != Activation::None) continue;
            stage.residual = V(other).read.source;
            stage.tensor = op.output;
            stage.label = g.tensors[static_cast<size_t>(op.output)].name;
            SetDrawn(op.output, s);
            return true;
        }
        if (op.activation != Activation::None) return Fail(op, "a sum with an activation");
        // Otherwise the sum is left to its readers. The base may carry a scale, which comes before
        // the addend, but the other side must be plain because an addend is no more than a stage
        // index.
        for (int k = 0; k < 2; ++k) {
            const Value& base = V(k == 0 ? a : b);
            const Value& other = V(k == 0 ? b : a);
            if (base.kind != Value::Kind::Read || base.read.addend >= 0 || base.read.resize || !IsPlain(other) ||
                other.read.source == Read::kImage || base.read.source == Read::kImage)
                continue;
            Value v = base;
            v.read.addend = other.read.source;
            V(op.output) = v;
            return true;
        }
        return Fail(op, "a sum the runner cannot read on the fly");
    }

    bool Resize(const Op& op) {
        const Value& in = V(op.inputs[0]);
        // A Read adds after it resizes, so a sum cannot be resized in one; a scale comes before
        // the resize and may stay.
        if (in.kind != Value::Kind::Read || in.read.addend >= 0 || in.read.resize || in.read.source == Read::kImage)
            return Fail(op, "a resize of a value the runner cannot resize on the fly");
        Value v = in;
        v.read.resize = true;
        v.read.alignCorners = op.alignCorners;
        v.read.halfPixelCenters = op.halfPixelCenters;
        // sourceShape keeps the stage's size: 8x8 resized to 16x16 reads as 16x16 from an 8x8
        // source.
        v.read.shape = ShapeOf(op.output);
        V(op.output) = v;
        return true;
    }

    bool Run() {
        // Sized once and not grown afterwards, so references from V stay valid while stages are
        // added.
        values.assign(g.tensors.size(), Value{});
        uses = g.Uses();
        plan.input = ShapeOf(g.input);
        Value image;
        image.kind = Value::Kind::Read;
        image.read.source = Read::kImage;
        image.read.shape = image.read.sourceShape = plan.input;
        V(g.input) = image;
        for (const Op& op : g.ops) {
            bool ok = false;
            switch (op.code) {
            case OpCode::Conv2D:
            case OpCode::DepthwiseConv2D:
            case OpCode::TransposeConvBias: ok = Convolution(op); break;
            case OpCode::HardSwish:
            case OpCode::Logistic:
            case OpCode::Relu:
            case OpCode::Relu6: ok = Unary(op); break;
            case OpCode::Mean:
            case OpCode::AveragePool2D:
                ok = op.activation == Activation::None ? Pool(op) : Fail(op, "a pool with an activation");
                break;
            case OpCode::Mul:
                ok = op.activation == Activation::None ? Mul(op) : Fail(op, "a product with an activation");
                break;
            case OpCode::Add: ok = Add(op); break;
            case OpCode::ResizeBilinear: ok = Resize(op); break;
            case OpCode::Dequantize: ok = Fail(op, "a Dequantize left in the graph"); break;
            }
            if (!ok) return false;
        }
        const Value& out = V(g.output);
        // The output must be a stage's own target: a scale, addend or resize left to the readers
        // would have no reader to apply it.
        if (!IsPlain(out) || out.read.source < 0 ||
            plan.stages[static_cast<size_t>(out.read.source)].tensor != g.output) {
            error = g.file + ": the output is not a drawn stage";
            return false;
        }
        plan.output = out.read.source;
        return true;
    }
};

}  // namespace

// The plan names constants by their tensor index, so it is of use only beside the graph it was
// made from. `error` is written only on failure.
std::optional<Plan> PlanGraph(const Graph& graph, std::string& error) {
    Planner p{graph, error, {}, {}, {}};
    if (!p.Run()) return std::nullopt;
    return std::move(p.plan);
}

}  // namespace net
