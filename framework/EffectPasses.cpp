// The frame, second half: past frames, pre-pass and effect memory (for
// effects that enable them), the effect pass with every field bound, and
// the route of its picture into the host's framebuffer.
#include <algorithm>
#include <cmath>

#include "FXBase.h"
#include "TargetSizes.h"
#include "shaders/FieldShaders.h"
#include "shaders/MotionShaders.h"

namespace {

constexpr double kHistoryGapSeconds = 1.5;
constexpr double kStateGapSeconds = 1.0;
constexpr float kMinDelaySeconds = 0.02f;

// Texture units of the effect, pre and state passes.
enum Unit : int {
    kUnitInput = 0,
    kUnitMaskField = 1,
    kUnitMotionField = 3,
    kUnitPre = 4,
    kUnitPhysField = 5,
    kUnitRevealField = 6,
    kUnitState = 8,
    kUnitEcho0 = 9,
    kUnitInertiaField = 15,
};

const char* const kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

}  // namespace

void FXBase::CaptureHistory(const Frame& frame) {
    if (historyCount <= 0) return;
    bool fresh = false;
    const TargetSize size = sizes::HistorySize(frame.host.width, frame.host.height, historyScale);
    if (size != historySize || !echo[0].IsPresent()) {
        for (RenderTarget& t : echo) t.Release();
        bool made = true;
        for (int i = 0; i < historyCount && made; ++i) made = echo[i].Initialise(size.width, size.height, GL_RGBA8);
        historySize = made ? size : TargetSize{};
        fresh = true;
    }
    const double now = GetHostTime();
    if (historyClock < 0.0 || now - historyClock < 0.0 || now - historyClock > kHistoryGapSeconds) fresh = true;
    const float delay = HasParam("Delay") ? std::max(kMinDelaySeconds, ParamValue("Delay", kMinDelaySeconds))
                                          : historyDelay;
    if (historySize.width == 0) return;
    if (!fresh && now - historyClock < static_cast<double>(delay)) return;

    const int first = fresh ? 0 : historyWriteIndex;
    const int last = fresh ? historyCount - 1 : historyWriteIndex;
    for (int i = first; i <= last; ++i) {
        DrawPass(Whole(echo[i]), inputCopyProgram, quad, {{"inputTexture", frame.currentInput, kUnitInput}},
                 [&](ShaderProgram& p) { p.SetVec2("maxUV", frame.maxU, frame.maxV); });
        historyTimes[i] = now;
    }
    historyWriteIndex = fresh ? 0 : (historyWriteIndex + 1) % historyCount;
    historyClock = now;
    RestoreHostViewport(frame);
}

// Uniforms the pre and state passes share with the effect pass.
void FXBase::UploadMemoryUniforms(ShaderProgram& p, const Frame& frame, float resolutionX, float resolutionY) {
    UploadSharedUniforms(p);
    p.SetVec2("resolution", resolutionX, resolutionY);
    p.SetVec2("maxUV", frame.maxU, frame.maxV);
    p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
    p.SetFloat("beatClock", barCount + GetBarPhase());
}

void FXBase::RunPrePass(const Frame& frame) {
    if (!preEnabled) return;
    const TargetSize size = sizes::PreSize(frame.scaled, preScale, prePixelBudget, preFixedWidth, preFixedHeight);
    if (size != preSize || !preTarget.IsPresent()) {
        preTarget.Release();
        const GLenum format = preFixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
        preSize = preTarget.Initialise(size.width, size.height, format) ? size : TargetSize{};
    }
    if (preSize.width >= 1) {
        std::vector<PassInput> inputs = {{"inputTexture", frame.currentInput, kUnitInput},
                                         {"maskField", maskField[maskFieldIndex].Texture(), kUnitMaskField},
                                         {"physField", physField[physIndex].Texture(), kUnitPhysField}};
        if (motionEnabled) inputs.push_back({"motionField", motionField[motionFieldIndex].Texture(), kUnitMotionField});
        DrawPass(Whole(preTarget), preProgram, quad, inputs, [&](ShaderProgram& p) {
            UploadMemoryUniforms(p, frame, static_cast<float>(frame.scaled.width), static_cast<float>(frame.scaled.height));
            p.SetVec2("preTexel", 1.0f / static_cast<float>(preSize.width), 1.0f / static_cast<float>(preSize.height));
        });
    }
    RestoreHostViewport(frame);
}

void FXBase::RunStatePasses(const Frame& frame) {
    if (!stateEnabled) return;
    bool made = false;
    const TargetSize size = sizes::HistorySize(frame.host.width, frame.host.height, stateScale);
    if (size != stateSize || !stateTargets[0].IsPresent()) {
        stateTargets[0].Release();
        stateTargets[1].Release();
        made = stateTargets[0].Initialise(size.width, size.height, GL_RGBA16F) &&
               stateTargets[1].Initialise(size.width, size.height, GL_RGBA16F);
        stateSize = made ? size : TargetSize{};
    }
    const double now = GetHostTime();
    if (made || stateClock < 0.0 || now - stateClock < 0.0 || now - stateClock > kStateGapSeconds) {
        // A fresh start or a long gap: begin again from transparent black
        // instead of applying one huge step.
        stateDt = 1.0f / 60.0f;
        stateTargets[0].Clear();
        stateTargets[1].Clear();
    } else {
        stateDt = static_cast<float>(std::clamp(now - stateClock, 1.0 / 240.0, 1.0 / 15.0));
    }
    stateClock = now;

    if (stateSize.width >= 1) {
        for (int i = 0; i < stateIterations; ++i) {
            std::vector<PassInput> inputs = {{"inputTexture", frame.currentInput, kUnitInput},
                                             {"maskField", maskField[maskFieldIndex].Texture(), kUnitMaskField},
                                             {"stateTex", stateTargets[stateIndex].Texture(), kUnitState},
                                             {"physField", physField[physIndex].Texture(), kUnitPhysField}};
            if (motionEnabled)
                inputs.push_back({"motionField", motionField[motionFieldIndex].Texture(), kUnitMotionField});
            const bool pre = preEnabled && preSize.width > 0;
            if (pre) inputs.push_back({"preTex", preTarget.Texture(), kUnitPre});
            DrawPass(Whole(stateTargets[stateIndex ^ 1]), stateProgram, quad, inputs, [&](ShaderProgram& p) {
                UploadMemoryUniforms(p, frame, static_cast<float>(frame.host.width), static_cast<float>(frame.host.height));
                p.SetInt("stateIter", i);
                p.SetVec2("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                          1.0f / static_cast<float>(stateSize.height));
                p.SetFloat("stateDt", stateDt);
                if (pre)
                    p.SetVec2("preTexel", 1.0f / static_cast<float>(preSize.width),
                              1.0f / static_cast<float>(preSize.height));
            });
            stateIndex ^= 1;
        }
    }
    RestoreHostViewport(frame);
}

// The debris simulation is not part of this build: the debris route stays
// off and every frame takes one of the other two routes.
bool FXBase::EnsureDebrisResources(int /*width*/, int /*height*/) { return false; }

void FXBase::DrawEffect(const Frame& frame) {
    // 5. Destination.
    PassTarget destination = frame.host;
    bool pooled = false;
    const int material = sizes::RoundOption(ParamValue("Material", 0.0f), 0);
    const bool debris = material != 0 && ParamValue("Debris", 0.0f) > 0.001f &&
                        EnsureDebrisResources(frame.scaled.width, frame.scaled.height);
    if (!debris && frame.scale < sizes::kFullScaleBelow) {
        if (!copyProgram.IsReady() && !copyFailed) copyFailed = !CompileFieldProgram(copyProgram, kCopyFS);
        if (copyProgram.IsReady() && scaledSlot.Acquire(frame.scaled.width, frame.scaled.height)) {
            RenderTarget& target = *scaledSlot.Target();
            target.Clear();
            destination = Whole(target);
            pooled = true;
        }
    }

    // 6. Beat clock: bars elapsed, never stepping back at a bar line.
    const float phase = GetBarPhase();
    if (lastPhase - 0.5f > phase) barCount += 1.0f;
    const float beatClock = barCount + phase;
    lastPhase = phase;

    // 7. Effect pass.
    std::vector<PassInput> inputs = {{"inputTexture", frame.currentInput, kUnitInput},
                                     {"maskField", maskField[maskFieldIndex].Texture(), kUnitMaskField},
                                     {"physField", physField[physIndex].Texture(), kUnitPhysField}};
    if (motionEnabled) inputs.push_back({"motionField", motionField[motionFieldIndex].Texture(), kUnitMotionField});
    if (genericInertia && frame.largeOutput)
        inputs.push_back({"inertiaField", inertiaField.Texture(), kUnitInertiaField});
    if (motionReveal && revealField[revealIndex].IsPresent())
        inputs.push_back({"revealField", revealField[revealIndex].Texture(), kUnitRevealField});
    const bool echoes = historyCount > 0 && historySize.width > 0;
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (echoes) {
        const double now = GetHostTime();
        for (int i = 0; i < 4; ++i) {
            const int k = std::min(i, historyCount - 1);
            const int e = ((historyWriteIndex - 1 - k) % historyCount + historyCount) % historyCount;
            inputs.push_back({kEchoSamplers[i], echo[e].Texture(), kUnitEcho0 + i});
            const float age = static_cast<float>(now - historyTimes[e]);
            echoAge[i] = age > 0.0f ? age : 0.0f;
        }
    }
    const bool state = stateEnabled && stateSize.width > 0;
    if (state) inputs.push_back({"stateTex", stateTargets[stateIndex].Texture(), kUnitState});
    const bool pre = preEnabled && preSize.width > 0;
    if (pre) inputs.push_back({"preTex", preTarget.Texture(), kUnitPre});

    DrawPass(
        destination, shader, quad, inputs,
        [&](ShaderProgram& p) {
            p.SetVec2("maxUV", frame.maxU, frame.maxV);
            p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
            if (pooled)
                p.SetVec2("resolution", static_cast<float>(frame.scaled.width), static_cast<float>(frame.scaled.height));
            p.SetFloat("beatClock", beatClock);
            if (genericInertia) p.SetFloat("fxInertiaPre", frame.largeOutput ? 1.0f : 0.0f);
            if (echoes) {
                p.SetVec4("echoAge", echoAge[0], echoAge[1], echoAge[2], echoAge[3]);
                p.SetInt("echoCount", historyCount);
            }
            if (state) {
                p.SetVec2("stateTexel", 1.0f / static_cast<float>(stateSize.width),
                          1.0f / static_cast<float>(stateSize.height));
                p.SetFloat("stateDt", stateDt);
            }
            if (pre)
                p.SetVec2("preTexel", 1.0f / static_cast<float>(preSize.width), 1.0f / static_cast<float>(preSize.height));
        },
        [&]() {
            if (brandEnabled) OnBrandUniforms(shader.GetGLID());
            OnBeforeMainDraw();
            quad.Draw();
            OnAfterMainDraw();
            if (brandEnabled) OnAfterBrand();
        });

    // 8. Copy of a reduced-scale result: linear filtering upscales it over
    // the whole host viewport.
    if (pooled) {
        DrawPass(frame.host, copyProgram, quad, {{"src", scaledSlot.Target()->Texture(), 0}}, {});
    }
    RestoreHostViewport(frame);
}
