// Small effects built as plugins of their own, to drive framework paths
// the product effect does not take. One variant per module, chosen by
// the TEST_EFFECT_* definition.
#include "framework/FXBase.h"
#include "sdk/FFGLPluginInfo.h"

namespace {

#if defined(TEST_EFFECT_BROKEN_MAIN)
// The entry is written with a blank between the parentheses: not renamed,
// so the wrapper calls an fxMainKyr that does not exist.
const char* const kSource = "void main( ) { fragColor = srcPM(i_uv / maxUV); }\n";
const char* const kId = "KXT1";
#elif defined(TEST_EFFECT_BROKEN_STATE)
// Enables the state pass without defining fxState.
const char* const kSource = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";
const char* const kId = "KXT2";
#elif defined(TEST_EFFECT_MEMORY)
// Past frames, pre-pass and state pass, its own motion controls, no studio
// 3D, and it reads the body physics itself (so no generic inertia).
const char* const kSource = R"GLSL(
// The pre and state passes read the beat clock too (weighted to nothing).
vec4 fxPre(vec2 p) { return vec4(srcPM(p).rgb, 1.0) + vec4(1e-9 * beatClock); }
vec4 fxState(vec2 p) { return stateCell(p) * 0.5 + vec4(srcPM(p).rgb, 1.0) * 0.5 + vec4(1e-9 * beatClock); }
// Left half: the red of past frames 0, 1, 2. Right half: the pre-pass's
// green, the state's blue, past frame 3's red. The clock and memory
// uniforms are read (weighted to nothing) so that a host can see them.
void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 v = bodyVel(uv);
    float seen = 1e-9 * (time + deltaTime + float(frame) + beatClock + echoAge.x + float(echoCount) + stateDt);
    vec4 left = vec4(echoAt(0, uv).r, echoAt(1, uv).r, echoAt(2, uv).r, 1.0);
    vec4 right = vec4(preAt(uv).g, stateAt(uv).b, echoAt(3, uv).r, 1.0);
    fragColor = (uv.x < 0.5 ? left : right) + vec4(v * 1e-9, seen, 0.0);
}
)GLSL";
const char* const kId = "KXT3";
#else
#error "choose a test effect"
#endif

class TestEffect : public FXBase {
public:
    TestEffect() {
#if defined(TEST_EFFECT_BROKEN_STATE)
        EnableState();
#elif defined(TEST_EFFECT_MEMORY)
        AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.0f, 1.0f}));
        AddParam(ffglqs::ParamRange::Create("Delay", 0.0f, {0.0f, 1.0f}));
        EnableEcho(3);
        EnablePre();
        EnableState(1.0f, 3);
#endif
        SetupEffect(kSource, {.make3D = kId[3] != '3'});
    }
};

FFResult CreateTestEffect(CFFGLPlugin** out) {
    if (!out) return ffgl::kFail;
    *out = new TestEffect();
    return ffgl::kSuccess;
}

const CFFGLPluginInfo g_info(CreateTestEffect, kId, "Kyr Test Effect", 2, 1, 1, 0, ffgl::kEffect, "", "");

}  // namespace
