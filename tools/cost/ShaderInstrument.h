// Rewrites a fragment shader's text so that it counts the texels it
// fetches and the fragments it shades: every texture lookup adds its
// texels to a per-invocation counter, and when the shader ends (the end of
// main, or a discard) the counter and one fragment are added to a storage
// buffer. Helper invocations write nothing, so the fragments are exactly
// the pixels shaded. The picture the shader draws is unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cost {

// The storage block the counting adds to: two uints, the texels fetched
// and the fragments shaded, then three per counted loop: the trips all
// fragments made, and the fewest and the most one fragment made.
constexpr const char* kCounterBlock = "KyrCostCounters";
// The loops of one shader whose trips are counted; later ones are not.
constexpr int kMaxCountedLoops = 16;
constexpr int kCounterWords = 2 + 3 * kMaxCountedLoops;

// A loop of a fragment shader whose trips are counted.
struct LoopSite {
    int line = 0;        // in the shader's own text, from 1
    std::string header;  // "for (int i = 0; i < count; ++i)"
    // Where it stands in the shader's own text (offsets), for SinglePass.
    size_t begin = 0;      // its keyword
    size_t headerEnd = 0;  // just after the ')' of its header
    size_t bodyBegin = 0;  // its body: a block or a statement
    size_t bodyEnd = 0;    // just after it
    bool inMain = false;   // written in a function named main
    bool nested = false;   // inside another counted loop, or holding one
};

struct Instrumented {
    bool ok = false;     // false: the text is left as it was (see why)
    std::string text;    // the counting text
    std::string why;     // when not ok: what stopped it
    int lookups = 0;     // lookup calls rewritten
    int discards = 0;    // discard statements rewritten
    std::vector<LoopSite> loops;  // loops counted, in the order of their counters
};

// Counted per call: texture, texelFetch, textureLod, textureGrad,
// textureProj and their Offset forms give one texel each; the gathers
// four. textureSize and the other queries fetch nothing. A loop's trips
// are counted where its body is a block or a plain statement (up to
// kMaxCountedLoops of them; a loop whose body is itself a loop or an if
// is not counted, the loops inside it are).
Instrumented InstrumentFragmentShader(const std::string& source);

// The shader's text with `loop` (a for or while loop of main, neither
// inside another counted loop nor holding one) made one plain pass of its
// body: its init and condition once, then the body, with no way back. A
// compiler weighs that body as it weighs straight code, so comparing the
// two programs' estimates splits the body's cost from the rest. Empty when
// the loop is not of that kind. The text is for the compiler's estimate
// only; it does not compute what the shader does.
std::string SinglePass(const std::string& source, const LoopSite& loop);

// The comment that heads a shader's text (on its #version line, or after
// the directive lines before any code), cut at its first clause and at 48
// characters: the name a report gives its program. Empty when there is
// none, or when it is a separator line ("// -----", "// =====").
std::string FirstComment(const std::string& text);

}  // namespace cost
