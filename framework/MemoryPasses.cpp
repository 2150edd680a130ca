/*
 * Keeps what an effect remembers or computes ahead of its main pass: a ring of past input frames,
 * a pre-pass target, and a state that feeds on itself. Each pass makes its targets, draws, then
 * describes the result as an EffectMemory and writes it to the record, where the state pass picks
 * up the pre-pass. AddMemoryInputs and SetMemoryUniforms turn such a description into textures and
 * uniforms. Echo and state measure time by the carried clocks, so a gap must be read before
 * Stepped restarts it.
 */
#include "MemoryPasses.h"

#include <algorithm>

#include "TargetSizes.h"
#include "Uniforms.h"
#include "framework/shaders/Shaders.h"

namespace {

// Floor for a delay given by the frame, at most 50 captures a second; the delay from the settings
// is used as it stands.
constexpr float kMinDelaySeconds = 0.02f;

const gl::UniformName* const kEchoSamplers[kEchoSlots] = {&uniforms::echoTex0, &uniforms::echoTex1,
                                                          &uniforms::echoTex2, &uniforms::echoTex3};

// Uniforms the pre and state passes share with the effect pass.
void SetPassUniforms(gl::ShaderProgram& p, const FrameIn& in, const Analysis& analysis, gl::TargetSize resolution) {
    in.shared.Upload(p);
    p.SetVec2(uniforms::resolution, static_cast<float>(resolution.width), static_cast<float>(resolution.height));
    p.SetVec2(uniforms::maxUV, analysis.input.maxU, analysis.input.maxV);
    p.SetVec2(uniforms::fieldTexel, analysis.FieldTexelX(), analysis.FieldTexelY());
    p.SetFloat(uniforms::beatClock, in.beatClock);
}

}  // namespace

// Parts the memory lacks add no input. SetMemoryUniforms tests the same parts, so textures and
// uniforms go together.
void AddMemoryInputs(std::vector<gl::PassInput>& inputs, const EffectMemory& memory) {
    if (memory.echo)
        for (int i = 0; i < kEchoSlots; ++i) inputs.push_back({kEchoSamplers[i], memory.echo->frames[i]});
    if (memory.state) inputs.push_back({&uniforms::stateTex, memory.state->name});
    if (memory.pre) inputs.push_back({&uniforms::preTex, memory.pre->name});
}

void SetMemoryUniforms(gl::ShaderProgram& p, const EffectMemory& memory) {
    if (memory.echo) {
        const float* age = memory.echo->age;
        p.SetVec4(uniforms::echoAge, age[0], age[1], age[2], age[3]);
        p.SetInt(uniforms::echoCount, memory.echo->count);
    }
    if (memory.state) {
        p.SetVec2(uniforms::stateTexel, 1.0f / static_cast<float>(memory.state->size.width),
                  1.0f / static_cast<float>(memory.state->size.height));
        p.SetFloat(uniforms::stateDt, memory.stateDt);
    }
    if (memory.pre)
        p.SetVec2(uniforms::preTexel, 1.0f / static_cast<float>(memory.pre->size.width),
                  1.0f / static_cast<float>(memory.pre->size.height));
}

void EchoPass::Declare(FrameResources& resources) {
    // When disabled the pass declares nothing and ring stays null, which is why Execute makes the
    // same test before touching it.
    if (!Enabled()) return;
    resources.Reads(record::kInput);
    resources.Writes(record::kEcho);
    resources.Build(BuildStep::Echo, copyProgram, {{kFieldVS}, {}, {kInputCopyFS}});
    ring = &resources.Group();
    for (int i = 0; i < settings.count; ++i) ring->Single(echo[i], GL_RGBA8);
    resources.ReleaseOnClean([this] { writeIndex = 0; });
}

void EchoPass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (!Enabled()) return;
    // Capture comes first, so a frame taken now is already the newest one described.
    Capture(in, record.Read(record::kInput), context);
    EffectMemory memory;
    Describe(in.hostTime, memory);
    record.Write(record::kEcho) = memory.echo;
}

void EchoPass::Capture(const FrameIn& in, const PictureRef& input, PassContext& context) {
    const int count = settings.count;
    // A ring made anew (or not made) holds no frames yet.
    bool fresh = ring->Ensure(sizes::MemorySize(in.host.width, in.host.height, settings.scale)) !=
                 TargetGroup::Result::Kept;
    const gl::TargetSize size = ring->Size();
    const double now = in.hostTime;
    const std::optional<double> gap = context.carried.Gap(Carried::Echo, now);
    // Without a gap the stored frames are of no use as a recent past, so the ring is filled again.
    if (!gap) fresh = true;
    const float delay = in.delay ? std::max(kMinDelaySeconds, *in.delay) : settings.delaySeconds;
    if (size.IsEmpty()) return;
    // The gap may be read here because fresh is set whenever there is none. Stepped is called only
    // after a capture, so the gap runs from the last capture and not from the last frame: with a
    // delay of 0.1 s at 60 frames a second, about one frame in six is stored.
    if (!fresh && *gap < static_cast<double>(delay)) return;
    gl::ScreenQuad& quad = context.quad;

    // A fresh ring is filled with this frame throughout.
    const int first = fresh ? 0 : writeIndex;
    const int last = fresh ? count - 1 : writeIndex;
    for (int i = first; i <= last; ++i) {
        gl::DrawPass(gl::Whole(echo[i]), copyProgram.Get(), quad, {{&uniforms::inputTexture, input.texture.name}},
                 [&](gl::ShaderProgram& p) { p.SetVec2(uniforms::maxUV, input.maxU, input.maxV); });
        times[i] = now;
    }
    // The slot to write next is also the oldest. A fresh ring starts over at 0; otherwise the
    // index wraps, from 3 back to 0 in a ring of 4.
    writeIndex = fresh ? 0 : (writeIndex + 1) % count;
    context.carried.Stepped(Carried::Echo);
}

void EchoPass::Describe(double now, EffectMemory& memory) const {
    const int count = settings.count;
    if (count <= 0 || ring->Size().IsEmpty()) return;
    EchoFrames frames;
    for (int i = 0; i < kEchoSlots; ++i) {
        // A ring shorter than the sampler slots repeats its oldest frame in the rest: with 2
        // frames, slots 1, 2 and 3 all show the older one.
        const int k = std::min(i, count - 1);
        // Counts back from the last slot written. The remainder of a negative number is negative
        // in C++, hence the added count: with 4 frames and writeIndex 0, k = 0 gives -1, then 3,
        // the newest, and k = 3 gives 0, the oldest.
        const int e = ((writeIndex - 1 - k) % count + count) % count;
        frames.frames[i] = echo[e].Texture();
        const float age = static_cast<float>(now - times[e]);
        // The host's time can run backwards, and an age below zero is sent as 0.
        frames.age[i] = age > 0.0f ? age : 0.0f;
    }
    frames.count = count;
    memory.echo = frames;
}

void PrePass::Declare(FrameResources& resources) {
    if (!enabled) return;
    ReadsAnalysis(resources);
    resources.Writes(record::kPre);
    resources.Build(BuildStep::Pre, program, {{sources.vertex.c_str()}, {}, {sources.fragment.c_str()}, "pre"});
    group = &resources.Group();
    group->Single(target, settings.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F);
}

void PrePass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (!enabled) return;
    const Analysis analysis = ReadAnalysis(record);
    gl::ScreenQuad& quad = context.quad;
    const PreSettings& s = settings;
    if (group->Ensure(sizes::PreSize(in.scaled, s.scale, s.pixelBudget, s.fixedWidth, s.fixedHeight)) ==
        TargetGroup::Result::Failed)
        return;
    // Described after Ensure, so the texel size sent is that of the current target. Only uniforms
    // come from it: the texture is not bound, as the pass is drawing into it.
    EffectMemory own;
    Describe(own);
    gl::DrawPass(gl::Whole(target), program.Get(), quad, EffectInputs(analysis), [&](gl::ShaderProgram& p) {
        SetPassUniforms(p, in, analysis, in.scaled);
        SetMemoryUniforms(p, own);
    });
    EffectMemory memory;
    Describe(memory);
    record.Write(record::kPre) = memory.pre;
}

void PrePass::Describe(EffectMemory& memory) const {
    // With no target the memory's pre stays empty, and readers go without it.
    if (!enabled || group->Size().IsEmpty()) return;
    memory.pre = TextureRef{target.Texture(), group->Size()};
}

void StatePass::Declare(FrameResources& resources) {
    if (!enabled) return;
    ReadsAnalysis(resources);
    resources.MayRead(record::kPre);
    resources.Writes(record::kState);
    resources.Build(BuildStep::State, program, {{sources.vertex.c_str()}, {}, {sources.fragment.c_str()}, "state"});
    group = &resources.Group();
    group->Pair(state, GL_RGBA16F, false);  // cleared below whenever the state starts again
}

void StatePass::Execute(const FrameIn& in, FrameRecord& record, PassContext& context) {
    if (!enabled) return;
    Step(in, ReadAnalysis(record), ReadMemory(record), context);
    EffectMemory memory;
    Describe(memory);
    StateRead& out = record.Write(record::kState);
    out.target = memory.state;
    out.dt = memory.stateDt;
}

void StatePass::Step(const FrameIn& in, const Analysis& analysis, const EffectMemory& memory, PassContext& context) {
    const TargetGroup::Result targets = group->Ensure(sizes::MemorySize(in.host.width, in.host.height, settings.scale));
    const bool ready = targets != TargetGroup::Result::Failed;
    const bool made = targets == TargetGroup::Result::Made;
    const std::optional<double> gap = context.carried.Gap(Carried::State, in.hostTime);
    // Called every frame, even when the targets failed, so the gap is the time since the last
    // frame.
    context.carried.Stepped(Carried::State);
    if (made || !gap) {
        // A fresh start or a long gap: begin again from transparent black
        // instead of applying one huge step.
        stepDt = 1.0f / 60.0f;
        state.Clear();
    } else {
        // LimitedStep bounds the step, so a slow frame does not push the state too far at once.
        stepDt = static_cast<float>(LimitedStep(*gap));
    }
    if (!ready) return;
    gl::ScreenQuad& quad = context.quad;

    const gl::TargetSize host{in.host.width, in.host.height};
    for (int i = 0; i < settings.iterations; ++i) {
        // The state pass reads its own previous state and the pre-pass.
        EffectMemory own;
        // Described anew in each iteration, because the swap changes which target is Current. With
        // 2 iterations the first reads A and writes B, and the second reads B and writes A.
        Describe(own);
        own.pre = memory.pre;
        std::vector<gl::PassInput> inputs = EffectInputs(analysis);
        AddMemoryInputs(inputs, own);
        gl::DrawPass(gl::Whole(state.Next()), program.Get(), quad, inputs, [&](gl::ShaderProgram& p) {
            SetPassUniforms(p, in, analysis, host);
            // Each iteration gets the whole stepDt, not a share of it; only this index tells them
            // apart.
            p.SetInt(uniforms::stateIter, i);
            SetMemoryUniforms(p, own);
        });
        state.Swap();
    }
}

void StatePass::Describe(EffectMemory& memory) const {
    // A state without targets leaves the memory as it was, so Execute then records an empty
    // target.
    if (!enabled || !state.IsPresent()) return;
    memory.state = TextureRef{state.Current().Texture(), state.Size()};
    memory.stateDt = stepDt;
}
