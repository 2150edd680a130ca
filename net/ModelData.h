// A network as its model file stores it, embedded at build time
// (net/model/tflite_to_cpp.py writes one of these from a TFLite file): the
// graph's tensors and operators, with their options read into integers,
// and the constant buffers as the file's bytes. Graph.h makes a checked
// graph of it at load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace net {

enum class TensorType : std::uint8_t { Float32, Float16, Int32 };

enum class OpCode : std::uint8_t {
    Add,
    AveragePool2D,
    Conv2D,
    DepthwiseConv2D,
    Dequantize,
    HardSwish,
    Logistic,
    Mean,
    Mul,
    Relu,
    Relu6,
    ResizeBilinear,
    TransposeConvBias,  // a transposed convolution with a bias (a custom operator)
};

struct TensorData {
    std::int32_t shape[4];
    std::int32_t rank;
    TensorType type;
    std::int32_t buffer;  // index into the model's buffers; -1: computed
    const char* name;
};

// options, by code (the file's conventions: padding 0 same, 1 valid;
// activation 0 none, 1 relu, 3 relu6):
//   Conv2D, TransposeConvBias  padding, stride w, stride h, activation, dilation w, dilation h
//   DepthwiseConv2D            the same, then the depth multiplier
//   AveragePool2D              padding, stride w, stride h, activation, filter w, filter h
//   Add, Mul                   activation
//   Mean                       keep dims
//   ResizeBilinear             align corners, half pixel centres
struct OpData {
    OpCode code;
    std::int32_t inputs[3];
    std::int32_t inputCount;
    std::int32_t output;
    std::int32_t options[8];
};

struct BufferData {
    const unsigned char* bytes;
    std::size_t size;
};

struct ModelData {
    const char* file;
    const TensorData* tensors;
    int tensorCount;
    const OpData* ops;
    int opCount;
    const BufferData* buffers;
    int bufferCount;
    int input;
    int output;
};

}  // namespace net
