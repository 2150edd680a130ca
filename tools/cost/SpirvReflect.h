// The little of a SPIR-V module that a pipeline needs around it: the
// resources it binds (set, binding, kind, count), the vertex attributes it
// reads and the colour outputs it writes, each by location.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cost {

enum class ResourceKind { CombinedImageSampler, SampledImage, Sampler, StorageImage, UniformTexelBuffer,
                          StorageTexelBuffer, UniformBuffer, StorageBuffer };

struct Resource {
    uint32_t set = 0, binding = 0, count = 1;
    ResourceKind kind = ResourceKind::CombinedImageSampler;
};

enum class ScalarKind { Float, Int, Uint };

// A vertex input or a fragment output at a location.
struct Interface {
    uint32_t location = 0;
    uint32_t components = 4;
    ScalarKind scalar = ScalarKind::Float;
};

struct Reflection {
    bool ok = false;
    std::string why;  // when not ok
    std::vector<Resource> resources;
    std::vector<Interface> inputs;   // Input variables with a location (builtins left out)
    std::vector<Interface> outputs;  // Output variables with a location
};

Reflection Reflect(const std::vector<uint32_t>& words);

}  // namespace cost
