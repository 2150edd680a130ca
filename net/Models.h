// The person-segmentation networks the plugin embeds (net/model), loaded
// and planned once a process: the landscape model (144x256) for pictures
// wider than 4:3, the square one (256x256) otherwise.
#pragma once

#include <string>

#include "Graph.h"
#include "Plan.h"

namespace net {

enum class SelfieModel { Landscape, Square };

struct LoadedModel {
    Graph graph;
    Plan plan;
};

// The model for a picture of `width` x `height`.
SelfieModel SelfieModelFor(int width, int height);
// The loaded and planned model, or null with `error` (the same on every
// call); thread-safe.
const LoadedModel* LoadSelfieModel(SelfieModel which, std::string& error);

}  // namespace net
