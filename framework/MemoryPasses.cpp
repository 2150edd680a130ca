// Memory passes, for effects that enable them: past frames, the pre-pass
// and the state passes.
#include <algorithm>

#include "FXBase.h"
#include "TextureUnits.h"
#include "TargetSizes.h"
#include "Uniforms.h"

namespace {

// A gap in host time longer than these starts the memory afresh.
constexpr double kHistoryGapSeconds = 1.5;
constexpr double kStateGapSeconds = 1.0;
constexpr float kMinDelaySeconds = 0.02f;

}  // namespace

void FXBase::CaptureHistory(const Frame& frame) {
    const int count = historySettings.count;
    if (count <= 0) return;
    const TargetSize size = sizes::HistorySize(frame.host.width, frame.host.height, historySettings.scale);
    bool fresh = history.Ensure(size, count);
    const double now = GetHostTime();
    if (history.clock < 0.0 || now - history.clock < 0.0 || now - history.clock > kHistoryGapSeconds) fresh = true;
    const float delay = params.delay.IsValid()
                            ? std::max(kMinDelaySeconds, Param(params.delay, kMinDelaySeconds))
                            : historySettings.delaySeconds;
    if (history.size.IsEmpty()) return;
    if (!fresh && now - history.clock < static_cast<double>(delay)) return;

    // A fresh ring is filled with this frame throughout.
    const int first = fresh ? 0 : history.writeIndex;
    const int last = fresh ? count - 1 : history.writeIndex;
    for (int i = first; i <= last; ++i) {
        DrawPass(Whole(history.echo[i]), programs.inputCopy, quad,
                 {{&uniforms::inputTexture, frame.currentInput, units::kInput}},
                 [&](ShaderProgram& p) { p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV); });
        history.times[i] = now;
    }
    history.writeIndex = fresh ? 0 : (history.writeIndex + 1) % count;
    history.clock = now;
    RestoreHostViewport(frame);
}

// Uniforms the pre and state passes share with the effect pass.
void FXBase::UploadMemoryUniforms(ShaderProgram& p, const Frame& frame, float resolutionX, float resolutionY) {
    UploadSharedUniforms(p);
    p.SetVec2(uniforms::resolution, resolutionX, resolutionY);
    p.SetVec2(uniforms::maxUV, frame.maxU, frame.maxV);
    SetFieldTexel(p);
    p.SetFloat(uniforms::beatClock, frame.beatClock);
}

// The texel sizes of the state and pre-pass targets, and the state's step.
void FXBase::SetMemoryTexels(ShaderProgram& p, bool state, bool pre) const {
    if (state) {
        const TargetSize size = memory.state.Size();
        p.SetVec2(uniforms::stateTexel, 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
        p.SetFloat(uniforms::stateDt, memory.stateDt);
    }
    if (pre)
        p.SetVec2(uniforms::preTexel, 1.0f / static_cast<float>(memory.preSize.width),
                  1.0f / static_cast<float>(memory.preSize.height));
}

void FXBase::RunPrePass(const Frame& frame) {
    if (!preEnabled) return;
    const PreSettings& s = preSettings;
    const TargetSize size = sizes::PreSize(frame.scaled, s.scale, s.pixelBudget, s.fixedWidth, s.fixedHeight);
    if (size != memory.preSize || !memory.pre.IsPresent()) {
        memory.pre.Release();
        const GLenum format = s.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
        memory.preSize = memory.pre.Initialise(size.width, size.height, format) ? size : TargetSize{};
    }
    if (!memory.preSize.IsEmpty()) {
        std::vector<PassInput> inputs = {{&uniforms::inputTexture, frame.currentInput, units::kInput},
                                         {&uniforms::maskField, fields.mask.Current().Texture(), units::kMaskField},
                                         {&uniforms::physField, fields.phys.Current().Texture(), units::kPhysField}};
        if (motionEnabled)
            inputs.push_back({&uniforms::motionField, fields.motion.Current().Texture(), units::kMotionField});
        DrawPass(Whole(memory.pre), programs.pre, quad, inputs, [&](ShaderProgram& p) {
            UploadMemoryUniforms(p, frame, static_cast<float>(frame.scaled.width), static_cast<float>(frame.scaled.height));
            SetMemoryTexels(p, false, true);
        });
    }
    RestoreHostViewport(frame);
}

void FXBase::RunStatePasses(const Frame& frame) {
    if (!stateEnabled) return;
    gl::PingPong& state = memory.state;
    const TargetSize size = sizes::HistorySize(frame.host.width, frame.host.height, stateSettings.scale);
    const bool had = state.IsPresent() && state.Size() == size;
    const bool ready = state.Ensure(size, GL_RGBA16F);
    const bool made = ready && !had;
    const double now = GetHostTime();
    const double gap = now - memory.stateClock;
    if (made || memory.stateClock < 0.0 || gap < 0.0 || gap > kStateGapSeconds) {
        // A fresh start or a long gap: begin again from transparent black
        // instead of applying one huge step.
        memory.stateDt = 1.0f / 60.0f;
        state.Clear();
    } else {
        memory.stateDt = static_cast<float>(std::clamp(gap, 1.0 / 240.0, 1.0 / 15.0));
    }
    memory.stateClock = now;

    if (ready) {
        const bool pre = preEnabled && !memory.preSize.IsEmpty();
        for (int i = 0; i < stateSettings.iterations; ++i) {
            std::vector<PassInput> inputs = {{&uniforms::inputTexture, frame.currentInput, units::kInput},
                                             {&uniforms::maskField, fields.mask.Current().Texture(), units::kMaskField},
                                             {&uniforms::stateTex, state.Current().Texture(), units::kState},
                                             {&uniforms::physField, fields.phys.Current().Texture(), units::kPhysField}};
            if (motionEnabled)
                inputs.push_back({&uniforms::motionField, fields.motion.Current().Texture(), units::kMotionField});
            if (pre) inputs.push_back({&uniforms::preTex, memory.pre.Texture(), units::kPre});
            DrawPass(Whole(state.Next()), programs.state, quad, inputs, [&](ShaderProgram& p) {
                UploadMemoryUniforms(p, frame, static_cast<float>(frame.host.width), static_cast<float>(frame.host.height));
                p.SetInt(uniforms::stateIter, i);
                SetMemoryTexels(p, true, pre);
            });
            state.Swap();
        }
    }
    RestoreHostViewport(frame);
}
