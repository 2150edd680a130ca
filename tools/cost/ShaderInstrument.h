// Rewrites a fragment shader's text so that it counts the texels it
// fetches and the fragments it shades: every texture lookup adds its
// texels to a per-invocation counter, and when the shader ends (the end of
// main, or a discard) the counter and one fragment are added to a storage
// buffer. Helper invocations write nothing, so the fragments are exactly
// the pixels shaded. The picture the shader draws is unchanged.
#pragma once

#include <string>

namespace cost {

// The storage block the counting adds to: two uints, the texels fetched
// and the fragments shaded.
constexpr const char* kCounterBlock = "KyrCostCounters";

struct Instrumented {
    bool ok = false;     // false: the text is left as it was (see why)
    std::string text;    // the counting text
    std::string why;     // when not ok: what stopped it
    int lookups = 0;     // lookup calls rewritten
    int discards = 0;    // discard statements rewritten
};

// Counted per call: texture, texelFetch, textureLod, textureGrad,
// textureProj and their Offset forms give one texel each; the gathers
// four. textureSize and the other queries fetch nothing.
Instrumented InstrumentFragmentShader(const std::string& source);

}  // namespace cost
