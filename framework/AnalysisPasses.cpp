// The frame, first half: prologue and the analysis passes that turn the
// input into the fields every effect reads. Reads top to bottom in
// pipeline order; the second half is in EffectPasses.cpp.
#include <algorithm>
#include <cmath>

#include "FXBase.h"
#include "TargetSizes.h"
#include "shaders/FieldShaders.h"
#include "shaders/MotionShaders.h"
#include "shaders/PhysicsShaders.h"

namespace {

// Two frames, one for each target of a history pair. After a reset the passes see counters 2 and 1
// and get warm 0; the third sees 0 and gets 1, when both targets have been drawn.
constexpr int kColdFrames = 2;
constexpr float kDefaultStep = 1.0f / 60.0f;
constexpr double kMinStep = 1.0 / 240.0;
constexpr double kMaxStep = 1.0 / 15.0;

float Warm(int counter) { return counter < 1 ? 1.0f : 0.0f; }
void CountDown(int& counter) {
    if (counter > 0) --counter;
}

// A texture record a frame can use: a picture inside its allocation.
bool UsableInput(const FFGLTextureStruct* t) {
    return t && t->Handle != 0 && t->Width > 0 && t->Height > 0 && t->HardwareWidth >= t->Width &&
           t->HardwareHeight >= t->Height;
}

}  // namespace

PassTarget FXBase::Whole(const RenderTarget& target) {
    return PassTarget{target.Framebuffer(), 0, 0, target.Width(), target.Height()};
}

void FXBase::RestoreHostViewport(const Frame& frame) {
    glViewport(frame.host.x, frame.host.y, frame.host.width, frame.host.height);
}

// d^(60 dt) with d the parameter limited to 0..0.999: the share a trail
// keeps per 1/60 s, whatever the frame rate.
float FXBase::DecayFactor(const char* name, float absent) const {
    // A limit below 1 makes sure a trail fades. With d = 0.9 a 1/30 s frame gives 0.9^2 = 0.81,
    // the same as two frames of 1/60 s.
    const float d = std::clamp(ParamValue(name, absent), 0.0f, 0.999f);
    return std::pow(d, 60.0f * frameDt);
}

bool FXBase::EnsureFieldTargets(int width, int height) {
    if (fieldWidth == width && fieldHeight == height && fieldWork[0].IsPresent() && fieldWork[1].IsPresent())
        return true;
    for (RenderTarget* t : {&fieldWork[0], &fieldWork[1], &maskField[0], &maskField[1]}) {
        t->Release();
        if (!t->Initialise(width, height, GL_RGBA16F)) return false;
    }
    fieldWidth = width;
    fieldHeight = height;
    // New targets hold no earlier frame, so the mask history has to warm up again.
    fieldWarm = kColdFrames;

    // Render reads GL_VIEWPORT as the host's after this function returns. The value is therefore
    // taken here and put back after the clears.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (motionEnabled) {
        for (RenderTarget& t : motionField) {
            t.Release();
            if (!t.Initialise(width, height, GL_RGBA16F)) return false;
        }
        for (RenderTarget& t : motionField) t.Clear();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        motionWarm = kColdFrames;
    }
    for (int k = 0; k < 2; ++k) {
        physField[k].Release();
        springState[k].Release();
        if (!physField[k].Initialise(width, height, GL_RGBA16F)) return false;
        if (!springState[k].Initialise(width, height, GL_RGBA16F)) return false;
        // The inertia field is redrawn from the physics field and never reads itself, so it needs
        // one target, not a pair, and no clear.
        if (k == 0 && genericInertia) {
            inertiaField.Release();
            if (!inertiaField.Initialise(width, height, GL_RGBA16F)) return false;
        }
        physField[k].Clear();
        springState[k].Clear();
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    physWarm = kColdFrames;
    // A negative clock means no previous step, so the next StepTime returns 1/60 s instead of a
    // gap measured across the reset.
    physClock = -1.0;
    return true;
}

// Fails before any pass is drawn when the input or the field targets cannot be used. The passes
// depend on their order: the stabiliser chooses currentInput, the mask and motion fields are made
// from it, the physics reads the new mask field, and the low pass reads the new physics field.
FFResult FXBase::Render(ProcessOpenGLStruct* pGL) {
    // 1. Input check. A record whose picture is empty or larger than its
    // allocation would make maxUV divide by zero or read past the texture.
    if (!pGL || pGL->numInputTextures == 0 || !pGL->inputTextures || !UsableInput(pGL->inputTextures[0]))
        return ffgl::kFail;
    const FFGLTextureStruct& input = *pGL->inputTextures[0];

    // 2. Prologue.
    Frame frame;
    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostFramebuffer);
    frame.host.framebuffer = static_cast<GLuint>(hostFramebuffer);
    frame.inputTexture = input.Handle;
    frame.currentInput = input.Handle;
    // The limit of 2^30 keeps an unsigned size within the range of int.
    frame.allocWidth = static_cast<int>(std::min<uint32_t>(input.HardwareWidth, 1u << 30));
    frame.allocHeight = static_cast<int>(std::min<uint32_t>(input.HardwareHeight, 1u << 30));
    // The picture may fill only part of its allocation: 1920 of 2048 texels gives maxU = 0.9375.
    frame.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    frame.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);

    const int storedWidth = static_cast<int>(std::min<uint32_t>(GetViewport().width, 1u << 30));
    const int storedHeight = static_cast<int>(std::min<uint32_t>(GetViewport().height, 1u << 30));
    if (!EnsureFieldTargets(sizes::kFieldWidth, sizes::FieldHeight(storedWidth, storedHeight))) return ffgl::kFail;

    // An effect without a Scope parameter counts as scoped. With scope off, mode 2 replaces
    // whatever Mask_Source says, which itself gives 0 for alpha or 1 for luma key.
    frame.scopeOn = !HasParam("Scope") || ParamValue("Scope", 1.0f) >= 0.5f;
    frame.maskMode = frame.scopeOn ? ParamValue("Mask_Source", 0.0f) : 2.0f;
    frame.lumaKey = ParamValue("Luma_Key", 0.12f);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    frame.host.x = viewport[0];
    frame.host.y = viewport[1];
    frame.host.width = std::max(0, viewport[2]);
    frame.host.height = std::max(0, viewport[3]);

    const int scaleOption = HasParam("Render_Scale") ? sizes::RoundOption(ParamValue("Render_Scale", 0.0f), 0) : -1;
    frame.scale = sizes::RenderScaleFactor(scaleOption, frame.host.width, frame.host.height);
    frame.scaled = sizes::ScaledSize(frame.host.width, frame.host.height, frame.scale);
    // Multiplied as doubles because the product of two int sizes can overflow: 65536 x 32768 is
    // already 2^31.
    frame.largeOutput = genericInertia && static_cast<double>(frame.scaled.width) *
                                                  static_cast<double>(frame.scaled.height) >
                                              sizes::kLargeOutputPixels;

    frame.edgeSmooth = ParamValue("Edge_Smooth", 0.8f);
    // The same frame-rate correction as DecayFactor. Edge_Smooth 0.8 at 1/60 s gives 1 - 0.72 =
    // 0.28, and 0 gives 1.
    frame.amin = 1.0f - std::pow(0.9f * frame.edgeSmooth, 60.0f * frameDt);
    frame.revealWanted =
        motionReveal && ParamValue("Motion_Mode", 0.0f) > 0.5f && ParamValue("Motion", 1.0f) > 0.001f;

    // 3-8. Analysis passes.
    RunInputStabiliser(frame);
    RunFieldChain(frame);
    if (motionEnabled) RunMotionField(frame);
    // StepTime sets frameDt here, so amin and the decays worked out above used the previous
    // frame's step. Code after this line gets the current one.
    RunPhysics(StepTime());
    RunInertiaLowPass(frame);

    // 9. End of the analysis.
    RestoreHostViewport(frame);
    OnAfterAnalysis();

    CaptureHistory(frame);
    RunPrePass(frame);
    RunStatePasses(frame);
    DrawEffect(frame);
    return ffgl::kSuccess;
}

// Blends the input with its own history and makes the result currentInput for the rest of the
// frame, then updates the reveal trail if it is wanted. On each early return before the draw,
// currentInput stays the raw input.
void FXBase::RunInputStabiliser(Frame& frame) {
    const bool wanted = (frame.scopeOn && frame.edgeSmooth > 0.001f) || frame.revealWanted;
    if (!wanted) {
        // The targets are kept, but clearing the flags makes the next use restart the warm
        // counters, so an image from before the pause is not taken as history.
        stabActive = false;
        revealWanted = false;
        return;
    }
    if (!stabActive) {
        stabWarm = kColdFrames;
        revealWarm = kColdFrames;
    }
    // The reveal can be switched on while the stabiliser is already running; then only its own
    // history is stale.
    if (frame.revealWanted && !revealWanted) revealWarm = kColdFrames;
    stabActive = true;
    revealWanted = frame.revealWanted;

    const TargetSize size = sizes::StabiliserSize(frame.allocWidth, frame.allocHeight,
                                                  frame.scale < sizes::kFullScaleBelow, frame.scaled);
    // The reveal targets share the stabiliser's size, so a change drops them too, and they are
    // made again below when wanted.
    if (size != stabSize || !stabInput[0].IsPresent()) {
        stabInput[0].Release();
        const bool first = stabInput[0].Initialise(size.width, size.height, GL_RGBA8);
        stabInput[1].Release();
        if (first) stabInput[1].Initialise(size.width, size.height, GL_RGBA8);
        revealField[0].Release();
        revealField[1].Release();
        stabSize = size;
        stabWarm = kColdFrames;
        revealWarm = kColdFrames;
    }
    if (!stabInput[0].IsPresent() || !stabInput[1].IsPresent()) return;

    bool reveal = false;
    if (frame.revealWanted) {
        // Compiled on first demand. revealFailed remembers a failure, so a broken program is not
        // compiled again every frame.
        if (!revealProgram.IsReady() && !revealFailed) revealFailed = !CompileFieldProgram(revealProgram, kRevealMotionFS);
        if (revealProgram.IsReady()) {
            if (!revealField[0].IsPresent()) {
                const bool made = revealField[0].Initialise(stabSize.width, stabSize.height, GL_RGBA8) &&
                                  revealField[1].Initialise(stabSize.width, stabSize.height, GL_RGBA8);
                revealWarm = kColdFrames;
                // The pair is kept whole or not at all. With the first target released, the next
                // frame tries again.
                if (!made) {
                    revealField[0].Release();
                    revealField[1].Release();
                }
            }
            reveal = revealField[0].IsPresent() && revealField[1].IsPresent();
        }
    }

    const float amin = frame.amin;
    // Reads one target of the pair and writes the other, since a texture cannot be sampled while
    // it is drawn into. After the flip stabIndex names the new image. No maxUV is set: the copy
    // spans the whole allocation, so maxU and maxV fit it as they fit the input.
    DrawPass(Whole(stabInput[stabIndex ^ 1]), inputStabProgram, quad,
             {{"inputTexture", frame.inputTexture, 0}, {"prevTex", stabInput[stabIndex].Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetFloat("amin", amin);
                 p.SetFloat("warm", Warm(stabWarm));
             });
    stabIndex ^= 1;
    CountDown(stabWarm);
    frame.currentInput = stabInput[stabIndex].Texture();

    if (!reveal) return;
    // More sensitivity means a lower threshold: 0 gives 0.14, the default 0.6 gives 0.074 and 1
    // gives 0.03.
    const float thr = 0.14f - 0.11f * ParamValue("Motion_Sens", 0.6f);
    const float decay = DecayFactor("Motion_Decay", 0.92f);
    // This pass compares the new stabilised image with the one before, so the stabiliser's history
    // must be warm as well as its own.
    const float warm = (revealWarm < 1 && stabWarm < 1) ? 1.0f : 0.0f;
    DrawPass(Whole(revealField[revealIndex ^ 1]), revealProgram, quad,
             {{"curTex", stabInput[stabIndex].Texture(), 0},
              {"prevTex", stabInput[stabIndex ^ 1].Texture(), 1},
              {"histTex", revealField[revealIndex].Texture(), 2}},
             [&](ShaderProgram& p) {
                 p.SetVec2("texel", 1.0f / static_cast<float>(stabSize.width), 1.0f / static_cast<float>(stabSize.height));
                 p.SetFloat("thr", thr);
                 p.SetFloat("decay", decay);
                 p.SetFloat("warm", warm);
             });
    revealIndex ^= 1;
    CountDown(revealWarm);
}

// Draws the mask into fieldWork[0], blurs it across into [1] and down back into [0], then blends
// it with the previous mask field. After the flip maskField[maskFieldIndex] is this frame's field,
// which the physics reads.
void FXBase::RunFieldChain(const Frame& frame) {
    const float texelX = 1.0f / static_cast<float>(fieldWidth);
    const float texelY = 1.0f / static_cast<float>(fieldHeight);
    DrawPass(Whole(fieldWork[0]), maskFieldProgram, quad, {{"inputTexture", frame.currentInput, 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2("maxUV", frame.maxU, frame.maxV);
                 p.SetVec2("fieldTexel", texelX, texelY);
                 p.SetFloat("maskMode", frame.maskMode);
                 p.SetFloat("lumaKey", frame.lumaKey);
             });
    DrawPass(Whole(fieldWork[1]), fieldBlurProgram, quad, {{"src", fieldWork[0].Texture(), 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2("dir", texelX, 0.0f);
                 p.SetFloat("passIndex", 0.0f);
             });
    DrawPass(Whole(fieldWork[0]), fieldBlurProgram, quad, {{"src", fieldWork[1].Texture(), 0}},
             [&](ShaderProgram& p) {
                 p.SetVec2("dir", 0.0f, texelY);
                 p.SetFloat("passIndex", 1.0f);
             });
    // The formula alone would not reach 1 for tiny settings at high frame rates: 0.0009^(1/4) is
    // about 0.17 for a 1/240 s step, leaving amin at 0.83.
    const float amin = frame.edgeSmooth > 0.001f ? frame.amin : 1.0f;
    DrawPass(Whole(maskField[maskFieldIndex ^ 1]), fieldStabProgram, quad,
             {{"curTex", fieldWork[0].Texture(), 0}, {"prevTex", maskField[maskFieldIndex].Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetFloat("amin", amin);
                 p.SetFloat("warm", Warm(fieldWarm));
             });
    maskFieldIndex ^= 1;
    CountDown(fieldWarm);
}

// Must run only with motionEnabled, because EnsureFieldTargets makes the motion pair only then. It
// follows the read, write and flip pattern of the mask field.
void FXBase::RunMotionField(const Frame& frame) {
    const float sens = ParamValue("Motion_Sens", 0.5f);
    const float decay = DecayFactor("Motion_Decay", 0.9f);
    DrawPass(Whole(motionField[motionFieldIndex ^ 1]), motionProgram, quad,
             {{"inputTexture", frame.currentInput, 0}, {"prevTex", motionField[motionFieldIndex].Texture(), 1}},
             [&](ShaderProgram& p) {
                 p.SetVec2("maxUV", frame.maxU, frame.maxV);
                 p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
                 p.SetFloat("sens", sens);
                 p.SetFloat("decay", decay);
                 p.SetFloat("warm", Warm(motionWarm));
             });
    motionFieldIndex ^= 1;
    CountDown(motionWarm);
}

// The physics step's time: host time since the previous step, limited to
// 1/240..1/15 s; 1/60 without a usable previous time.
float FXBase::StepTime() {
    // Call this once per frame: a second call at the same host time finds no time passed and
    // returns 1/60. A 2 s pause counts as 1/15 s. The clock is stored even when it jumped back, so
    // the following frame measures normally again.
    const double now = GetHostTime();
    double dt = kDefaultStep;
    if (physClock >= 0.0 && physClock < now) dt = std::clamp(now - physClock, kMinStep, kMaxStep);
    physClock = now;
    frameDt = static_cast<float>(dt);
    return frameDt;
}

// Stage 0 writes the spring state and stage 1 the physics field. Both read the same previous pair,
// so the index flips and the counter drops only after the loop; a flip between the stages would
// mix two frames.
void FXBase::RunPhysics(float dt) {
    const float inertia = ParamValue("Inertia", 1.0f);
    const float warm = Warm(physWarm);
    for (int stage = 0; stage < 2; ++stage) {
        RenderTarget& target = stage == 0 ? springState[physIndex ^ 1] : physField[physIndex ^ 1];
        DrawPass(Whole(target), physicsProgram, quad,
                 {{"fieldTex", maskField[maskFieldIndex].Texture(), 0},
                  {"physTex", physField[physIndex].Texture(), 1},
                  {"physVTex", springState[physIndex].Texture(), 2}},
                 [&](ShaderProgram& p) {
                     p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
                     p.SetFloat("dt", dt);
                     p.SetFloat("warm", warm);
                     p.SetFloat("inertia", inertia);
                     p.SetFloat("stage", static_cast<float>(stage));
                 });
    }
    physIndex ^= 1;
    CountDown(physWarm);
}

// Runs only for large outputs with generic inertia and an Inertia above 0. It reads physField
// after RunPhysics has flipped the index, so it filters this frame's result.
void FXBase::RunInertiaLowPass(const Frame& frame) {
    if (!frame.largeOutput || !(ParamValue("Inertia", 1.0f) > 0.0f) || !inertiaField.IsPresent()) return;
    // Height over width, 0.5625 for 1920 x 1080; the lower limit of 1 avoids a division by zero
    // for an empty viewport.
    const float aspYX = static_cast<float>(frame.host.height) / static_cast<float>(std::max(1, frame.host.width));
    DrawPass(Whole(inertiaField), inertiaProgram, quad, {{"physTex", physField[physIndex].Texture(), 0}},
             [&](ShaderProgram& p) { p.SetFloat("aspYX", aspYX); });
}
