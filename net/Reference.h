// The graph evaluated on the CPU, operator by operator, in float32 and in
// the file's conventions: the reference the GPU stages are tested against.
#pragma once

#include <vector>

#include "Graph.h"

namespace net {

float Activate(Activation a, float x);

// Every tensor's values (NHWC) after running the graph on `input` (the
// input tensor's values, NHWC); constants keep theirs.
std::vector<std::vector<float>> EvaluateOnCpu(const Graph& graph, const std::vector<float>& input);

}  // namespace net
