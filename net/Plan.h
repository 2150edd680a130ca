// A graph as the GPU draws it: stages, each one draw into one tensor
// target, with the elementwise operators folded into the stages that read
// or write their values.
//
//   - a convolution takes the activation after it, and then a residual
//     addition of a tensor already drawn, as its output's own;
//   - a per-channel product with a squeeze-and-excite vector, a sum of
//     two tensors and a bilinear resize are read on the fly by every stage
//     that reads them (a Read);
//   - a mean (or a pool over the whole input) and the 1x1 convolutions
//     and activations on its vector become two stages: the row sums, and
//     the excitation, which reduces them and runs the vector's layers.
//
// Every tensor lives in a float target of `Slices` tiles side by side,
// each tile w x h texels holding four channels (Layout). The input image
// is read by the first stage from the picture itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Graph.h"

namespace net {

// Where a tensor's channels live in its target: slice s of pixel (x, y)
// is texel (s * w + x, y).
struct Layout {
    Shape shape;
    int Width() const { return shape.Slices() * shape.w; }
    int Height() const { return shape.h; }
};

// A value a stage reads at each pixel:
//   resize(source * scale) + addend
// `source` and `addend` are stages' outputs (or the input image), `scale`
// an excitation's vector; resize samples `source` bilinearly at the
// reading stage's size.
struct Read {
    static constexpr int kImage = -2;  // the network's input image
    int source = -1;   // stage index, or kImage
    int scale = -1;    // excitation stage, or -1
    int addend = -1;   // stage index, or -1
    bool resize = false;
    bool alignCorners = false;
    bool halfPixelCenters = false;
    Shape sourceShape;  // before the resize
    Shape shape;        // as read
};

enum class StageKind {
    Conv,           // a full convolution
    Depthwise,      // a depthwise convolution
    TransposeConv,  // a transposed convolution with bias
    RowSums,        // each row's sum of each channel of the read value
    Excite,         // mean from the row sums, then one or two 1x1 layers
};

struct VectorLayer {
    int kernel = -1;  // constant tensors of the 1x1 convolution
    int bias = -1;
    int in = 0, out = 0;  // channels
    Activation activation = Activation::None;
};

struct Stage {
    StageKind kind = StageKind::Conv;
    Read in;
    Shape out;
    int tensor = -1;  // the graph tensor the stage's output is
    // Convolutions.
    int kernel = -1, bias = -1;  // constant tensors
    int kh = 1, kw = 1;
    int strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
    int padY = 0, padX = 0;
    Activation activation = Activation::None;
    int residual = -1;  // stage whose output is added after the activation
    // Excitation: the row sums it reduces, over rows x width values.
    int rows = -1;
    std::vector<VectorLayer> layers;
    std::string label;  // the tensor's name in the file
};

struct Plan {
    std::vector<Stage> stages;
    int output = -1;  // the stage that writes the graph's output
    Shape input;      // the input image's size
};

// The plan of `graph`, or nothing with `error` naming the operator it
// cannot fold or draw.
std::optional<Plan> PlanGraph(const Graph& graph, std::string& error);

}  // namespace net
