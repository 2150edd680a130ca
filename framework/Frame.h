// The values one frame flows through. Render reads the host's record, the
// clocks and the parameters once into a FrameIn (ReadFrameIn, FrameRead.h);
// each analysis pass returns its slice of the Analysis (textures that carry
// their size; a field the effect lacks is absent, not 0); the memory passes
// fill the EffectMemory; the effect pass and the output route read them
// all. A pass is a function of these values and of what it owns itself.
#pragma once

#include <GL/glew.h>

#include <optional>
#include <vector>

#include "DebrisRoute.h"
#include "gl/PassDraw.h"
#include "sdk/FFGLPlugin.h"

// Mask_Source's option that keys the input by the segmentation network.
constexpr int kPersonMatteOption = 2;

// A control at or below this counts as off.
constexpr float kOffGate = 0.001f;

// How the passes that have a speed strategy draw. The plain path of each is
// the algorithm as written in its shader, one full-screen draw; the fast
// path draws the same pixels for less work. Every field here is read in
// one place: the pass it names. Tests draw clips both ways and require
// identical frames (the physics terms: the same fields within float
// rounding).
struct FastPaths {
    // The mask blurs and the physics passes skip the regions of the field
    // whose reach holds only zeros (they stay cleared). Plain: every region
    // is drawn.
    bool fieldRegions = true;
    // The effect pass draws with a variant of the main program that leaves
    // out the features the frame has off. Plain: the full program.
    bool mainVariants = true;
    // With the inertia taps live, the effect pass draws the regions the taps
    // cannot move with a variant without them (only with mainVariants on).
    // Plain: one draw.
    bool mainRegions = true;
    // The physics step reads the flow's linear terms from a pass that works
    // them out once per texel, and its neighbour taps from a float copy of
    // the two fields they read. Plain: the step works out both itself, at
    // every tap; its sums then round in another order.
    bool physicsTerms = true;
    // The effect pass draws only the tiles the look can reach and leaves
    // the others cleared (only with mainVariants on, and an effect that
    // says how far it reads). Plain: every pixel is drawn.
    bool mainReach = true;
    // The stabiliser draws only the tiles whose input or history holds an
    // alpha; the others hold the zero it would draw. Plain: every pixel.
    bool stabTiles = true;
    // The two tile paths above also below kTilesPayFromPixels (for tests).
    bool tilesAtAnySize = false;

    static FastPaths Plain() { return {false, false, false, false, false, false}; }
    // The paths a frame of `pixels` output pixels takes.
    FastPaths ForFrame(long pixels) const;
};

// The output size from which the tile paths pay for their passes. Each
// tile path adds small passes (the alpha blocks, the tile classes) whose
// cost per pass is fixed (a target switch, a draw or a batch of them, the
// renderer's start-up), while what they save grows with the pixels: below
// 1920x1080 they cost a renderer more than they save.
constexpr long kTilesPayFromPixels = 1920L * 1080L;

// What the host gave and what the frame fixed before its first pass.
struct FrameIn {
    gl::PassTarget host;  // the framebuffer bound on entry, at the host viewport
    // The header's uniforms (clock, viewport, beat, every parameter), which
    // every program built on the header is given.
    ffglqs::SharedUniforms shared;
    GLuint inputTexture = 0;
    gl::TargetSize picture;  // the input's picture, in the lower left of
    int allocWidth = 0;  // the input's allocation
    int allocHeight = 0;
    float maxU = 1.0f;  // the picture's share of its allocation
    float maxV = 1.0f;
    float scale = 1.0f;  // the render scale, and the effect's size under it
    gl::TargetSize scaled;
    gl::TargetSize field;  // the analysis fields' size (from the stored viewport)
    bool largeOutput = false;  // the inertia reads its low-pass field

    // Clocks: host seconds, bars on the host's clock, and the physics step
    // of this frame. The trails (edge smoothing, motion decay) run on the
    // step time of the frame before.
    double hostTime = 0.0;
    float beatClock = 0.0f;
    float stepDt = 1.0f / 60.0f;
    float trailDt = 1.0f / 60.0f;

    // Parameter values, each read once (the absent value is the one its
    // pass uses for an effect without that parameter).
    bool scopeOn = true;  // Scope on "Person", or no Scope parameter
    // The mask field's source (mask_field.frag): 0 alpha, 1 luma key, 2
    // the whole frame. A person matte keys the stabilised input, whose
    // alpha the field then reads (0).
    float maskMode = 0.0f;
    bool personMatte = false;  // Mask_Source on "Person Matte" (and Scope on "Person")
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;
    float amin = 1.0f;  // the stabilisers' lowest blend, from Edge_Smooth
    bool revealWanted = false;
    float revealThreshold = 0.0f;  // from Motion_Sens
    float revealDecay = 0.0f;      // from Motion_Decay, per frame
    float motionSens = 0.5f;
    float motionDecay = 0.0f;  // per frame
    float inertia = 1.0f;
    float studio3D = 0.0f;
    float volume3D = 0.0f;
    std::optional<float> delay;  // the effect's own past-frame delay, when it has one
    DebrisControls debris;
};

// A texture a pass hands on, with its size.
struct TextureRef {
    GLuint name = 0;
    gl::TargetSize size;
};
inline TextureRef RefOf(const gl::RenderTarget& target) { return {target.Texture(), {target.Width(), target.Height()}}; }

// A picture in the lower left of its texture: `size` texels, the share
// `maxU` x `maxV` of the texture. The host may hand its input in a larger
// texture, whose margin is not part of the picture; a target the frame
// draws a picture into holds the picture alone (a share of 1).
struct PictureRef {
    TextureRef texture;
    gl::TargetSize size;
    float maxU = 1.0f;
    float maxV = 1.0f;
};
inline PictureRef WholePicture(TextureRef texture) { return {texture, texture.size}; }
// The host's input as the frame was handed it.
inline PictureRef HostPicture(const FrameIn& in) {
    return {{in.inputTexture, {in.allocWidth, in.allocHeight}}, in.picture, in.maxU, in.maxV};
}

// The inertia's field as the effect pass reads it.
struct InertiaRead {
    bool lowPass = false;  // the low-pass field (large outputs), else the float copy for the nine taps
    TextureRef field;
    std::optional<TextureRef> loudRegions;  // the main pass's regions the taps may move, when drawn this frame
};

// The person matte of this frame's picture (PersonMattePass).
struct PersonMatte {
    enum class State {
        Off,      // not asked for
        Pending,  // asked for, its programs still building: no person yet
        Drawn,    // `texture` holds it
        Failed,   // it cannot be drawn: the alpha stands in
    } state = State::Off;
    // The network's person probability in the first channel, and where a
    // picture uv reads it: st = uv * map.xy + map.zw.
    GLuint texture = 0;
    float map[4] = {0, 0, 0, 0};
};

// The analysis fields of a frame, as the later passes read them.
struct Analysis {
    PersonMatte matte;  // written first; the stabiliser keys the picture by it
    PictureRef input;  // the stabilised input, or the host's
    std::optional<TextureRef> inputBlocks;  // its alpha blocks (reach_blocks.frag), when the stabiliser made them
    TextureRef mask;   // stabilised mask (r..a)
    std::optional<TextureRef> motion;  // for an effect with motion
    TextureRef phys;   // body velocity and spring displacement
    std::optional<TextureRef> reveal;  // the motion reveal trail, once made
    std::optional<InertiaRead> inertia;  // for an effect with the generic inertia
    gl::TargetSize field;  // the size of the field textures

    float FieldTexelX() const { return 1.0f / static_cast<float>(field.width); }
    float FieldTexelY() const { return 1.0f / static_cast<float>(field.height); }
};

// Past frames an effect may keep.
constexpr int kEchoSlots = 4;

// The past frames the ring holds, newest first; with fewer than the slots,
// the oldest repeats.
struct EchoFrames {
    GLuint frames[kEchoSlots] = {};
    float age[kEchoSlots] = {};
    int count = 0;
};

// What the memory passes hold for a frame; each absent when its pass is off.
struct EffectMemory {
    std::optional<EchoFrames> echo;
    std::optional<TextureRef> pre;
    std::optional<TextureRef> state;
    float stateDt = 1.0f / 60.0f;
};

// The inputs every effect-side program (pre, state, effect) binds first, each
// on its own unit: the input, the mask, physics and (when present) motion
// fields.
std::vector<gl::PassInput> EffectInputs(const Analysis& analysis);
