// A network's graph as the runner works with it: tensors in NHWC with a
// batch of one, constants as floats (float16 weights dequantized here, at
// load), and the operators in the file's order, each checked against the
// shapes it joins. The file's Dequantize operators are folded into the
// constants they make.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ModelData.h"

namespace net {

struct Shape {
    int h = 1;
    int w = 1;
    int c = 1;
    int Count() const { return h * w * c; }
    int Slices() const { return (c + 3) / 4; }  // four channels a texel
    bool IsVector() const { return h == 1 && w == 1; }
    bool operator==(const Shape& o) const { return h == o.h && w == o.w && c == o.c; }
};

enum class Padding { Same, Valid };
enum class Activation { None, Relu, Relu6, HardSwish, Logistic };

struct Tensor {
    std::string name;
    std::vector<int> dims;  // as the file gives them
    Shape shape;            // activations: [1, h, w, c]; constants: unused
    bool constant = false;
    bool shaped = false;  // an activation of [1, h, w, c] (or [1, c])
    std::vector<float> values;  // a constant's values (int32 constants converted)
};

struct Op {
    OpCode code;
    std::vector<int> inputs;
    int output = -1;
    // Convolutions and pools.
    Padding padding = Padding::Same;
    int strideW = 1, strideH = 1, dilationW = 1, dilationH = 1;
    int filterW = 1, filterH = 1;  // pools
    Activation activation = Activation::None;
    // ResizeBilinear.
    bool alignCorners = false;
    bool halfPixelCenters = false;
};

struct Graph {
    std::string file;
    std::vector<Tensor> tensors;
    std::vector<Op> ops;
    int input = -1;
    int output = -1;
    // How many operators read each tensor (the graph's output counts one).
    std::vector<int> Uses() const;
};

// The graph of `data`, or nothing with `error` saying why (an unknown
// option, a shape that does not fit its operator, a buffer of the wrong
// size).
std::optional<Graph> LoadGraph(const ModelData& data, std::string& error);

// The float of an IEEE half.
float HalfToFloat(unsigned short half);

// The padding before the first tap of a window of `size` taps (spread by
// `dilation`) at `stride` over `in` texels, as TFLite pads: same padding
// puts the odd texel after.
int PaddingBefore(Padding padding, int in, int out, int size, int stride, int dilation);
// The output length of such a window.
int OutputLength(Padding padding, int in, int size, int stride, int dilation);

}  // namespace net
