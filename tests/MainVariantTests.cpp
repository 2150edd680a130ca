// Every pass with a speed strategy draws exactly what its plain path draws:
// the main program's variants and its drawing by regions what the full
// program draws in one draw, the field passes drawn by regions what they
// draw over every region. Same input, times and parameters, output
// compared byte for byte. The frames are drawn by the built plugin (its
// checked build, which can switch an instance's fast paths) through
// plugMain. Runs with FX_DEMO_CLOCK set (the shader clock follows the host
// time, so two instances see the same clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "effects/KETA_Strataflux.h"
#include "framework/MainVariants.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "support/TestInstance.h"
#include "support/GLTestEnv.h"

namespace {

struct Case {
    const char* name;
    float studio3D, motionMode, inertia, volume;
    uint32_t width, height;  // above 4 million pixels the inertia reads its low-pass field
};

struct Clip {
    std::vector<std::vector<uint8_t>> frames;  // the outputs, bottom row first
    EffectPassCounts counts;
};

// The checked build's entries that switch an instance's fast paths and
// report what its effect pass drew.
using SetFastPathsFunc = int(FFGL_CALL*)(void*, const FastPaths*);
using EffectPassCountsFunc = int(FFGL_CALL*)(void*, EffectPassCounts*);

using Settings = std::vector<std::pair<const char*, float>>;

// Frames of one instance of the built plugin drawn by `paths`, driven as a
// host drives it, with `more` parameters set after the case's.
// An opaque input has alpha 1 everywhere (the performer on black).
Clip Frames(const Case& c, const FastPaths& paths, int count, const Settings& more = {}, bool opaqueInput = false) {
    testenv::Instance rig(KYR_CHECKED_PLUGIN_PATH, c.width, c.height, static_cast<int>(c.width), static_cast<int>(c.height));
    const auto setPaths = reinterpret_cast<SetFastPathsFunc>(rig.host.Symbol("KyrSetFastPaths"));
    const auto passCounts = reinterpret_cast<EffectPassCountsFunc>(rig.host.Symbol("KyrEffectPassCounts"));
    Clip clip;
    if (!setPaths || !passCounts) {
        ADD_FAILURE() << "the checked plugin lacks its fast-path entries";
        return clip;
    }
    EXPECT_EQ(setPaths(rig.instance, &paths), 1);
    rig.Set("Studio_3D", c.studio3D);
    rig.Set("Motion_Mode", c.motionMode);
    rig.Set("Motion", 1.0f);
    rig.Set("Inertia", c.inertia);
    rig.Set("Volume_3D", c.volume);
    for (const auto& [name, value] : more) rig.Set(name, value);
    for (int k = 0; k < count; ++k) {
        const double t = 0.6 + k / 15.0;
        hostcore::Image input = hostcore::DemoPerformer(static_cast<int>(c.width), static_cast<int>(c.height), t);
        if (opaqueInput)
            for (size_t i = 3; i < input.rgba.size(); i += 4) input.rgba[i] = 255;
        EXPECT_EQ(rig.Frame(input, t), ffgl::kSuccess);
        clip.frames.push_back(rig.output.Read());
    }
    EXPECT_EQ(passCounts(rig.instance, &clip.counts), 1);
    return clip;
}

}  // namespace

TEST(FastPaths, DrawExactlyAsThePlainPaths) {
    testenv::Context();
    const Case cases[] = {
        {"defaults", 0.0f, 0.0f, 1.0f, 0.0f, 160, 90},
        {"volume", 0.0f, 0.0f, 1.0f, 0.3f, 160, 90},
        {"studio 3D", 0.7f, 0.0f, 1.0f, 0.3f, 160, 90},
        {"reveal", 0.0f, 1.0f, 1.0f, 0.0f, 160, 90},
        {"3D and reveal", 0.7f, 1.0f, 1.0f, 0.3f, 160, 90},
        {"no inertia", 0.0f, 0.0f, 0.0f, 0.3f, 160, 90},
        {"3D, reveal, no inertia", 0.7f, 1.0f, 0.0f, 0.0f, 160, 90},
        {"low-pass inertia", 0.0f, 0.0f, 1.0f, 0.0f, 2600, 1560},
        {"low-pass inertia, 3D, reveal, volume", 0.7f, 1.0f, 1.0f, 0.3f, 2600, 1560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = c.width > 1000 ? 3 : 6;
        // The physics terms round in another order; BodyPhysics compares them.
        FastPaths plainPaths = FastPaths::Plain();
        plainPaths.physicsTerms = true;
        const Clip plain = Frames(c, plainPaths, count);
        const Clip fast = Frames(c, FastPaths{}, count);
        // The plain paths took no fast one. A variant drew (while one
        // compiles the full program draws, which is identical by
        // construction and proves nothing); with the taps, frames were drawn
        // by regions, moving and still ones alike.
        EXPECT_EQ(plain.counts.variantFrames + plain.counts.regionFrames, 0);
        EXPECT_GT(fast.counts.variantFrames, 0);
        const bool taps = c.inertia > 0.0f && c.width < 1000;
        EXPECT_EQ(fast.counts.regionFrames > 0, taps);
        ASSERT_EQ(plain.frames.size(), fast.frames.size());
        for (size_t k = 0; k < plain.frames.size(); ++k)
            EXPECT_TRUE(plain.frames[k] == fast.frames[k]) << "frame " << k + 1;
    }
}

// Drawing only the tiles the look can reach leaves the others exactly as
// every pixel drawn would: transparent black; and the stabiliser drawn by
// tiles leaves the zero its target holds where it would draw zero. Where
// the look reaches everywhere (the whole frame, the studio 3D step) every
// tile is drawn.
TEST(FastPaths, TheLooksReachDrawsExactlyAsEveryPixel) {
    testenv::Context();
    struct ReachCase {
        const char* name;
        Case c;
        Settings more;
        bool tiles;  // drawn by the reach's tiles
        bool opaque = false;  // an opaque input: the reveal then reaches every tile
    };
    const Case plain{"", 0.0f, 0.0f, 1.0f, 0.0f, 320, 180};
    const Case odd{"", 0.0f, 0.0f, 1.0f, 0.0f, 333, 197};
    const ReachCase cases[] = {
        {"defaults", plain, {}, true},
        {"an odd size", odd, {}, true},
        {"tears at full Glitch, inertia 2", plain, {{"Glitch", 1.0f}, {"Inertia", 2.0f}}, true},
        {"no tears, no blue", plain, {{"Glitch", 0.0f}, {"Blue", 0.0f}}, true},
        {"Mix 0.5 with the volume light", odd, {{"Mix", 0.5f}, {"Volume_3D", 0.6f}}, true},
        {"the reveal", plain, {{"Motion_Mode", 1.0f}}, true},
        {"luma key", plain, {{"Mask_Source", 1.0f}, {"Luma_Key", 0.3f}}, true},
        {"half the render scale", odd, {{"Render_Scale", 3.0f}}, true},
        {"no inertia", plain, {{"Inertia", 0.0f}}, true},
        {"the whole frame", plain, {{"Scope", 0.0f}}, false},
        {"studio 3D", plain, {{"Studio_3D", 0.7f}}, false},
        {"the reveal over an opaque input", plain, {{"Motion_Mode", 1.0f}, {"Mask_Source", 1.0f}}, true, true},
        {"the reveal over an opaque input, an odd size", odd, {{"Motion_Mode", 1.0f}, {"Mask_Source", 1.0f}}, true, true},
    };
    for (const ReachCase& r : cases) {
        SCOPED_TRACE(r.name);
        FastPaths everyPixel;
        everyPixel.mainReach = false;
        everyPixel.stabTiles = false;
        const Clip all = Frames(r.c, everyPixel, 8, r.more, r.opaque);
        FastPaths tiles;
        tiles.tilesAtAnySize = true;  // at these small sizes too
        const Clip tiled = Frames(r.c, tiles, 8, r.more, r.opaque);
        EXPECT_EQ(all.counts.reachFrames, 0);
        if (r.tiles) EXPECT_GT(tiled.counts.reachFrames, 0);
        else EXPECT_EQ(tiled.counts.reachFrames, 0);
        // Once the look has reached every tile, the frames after draw every
        // pixel without the clear (the verdict is a frame or two late).
        if (r.opaque) EXPECT_GE(tiled.counts.everywhereFrames, 5);
        else EXPECT_EQ(tiled.counts.everywhereFrames, 0);
        ASSERT_EQ(all.frames.size(), tiled.frames.size());
        for (size_t k = 0; k < all.frames.size(); ++k)
            EXPECT_TRUE(all.frames[k] == tiled.frames[k]) << "frame " << k + 1;
    }
}

// The tile paths pay from 1920x1080 on: below it the defaults draw every pixel.
TEST(FastPaths, TheTilesStartAt1080p) {
    testenv::Context();
    const Case small{"", 0.0f, 0.0f, 1.0f, 0.0f, 1280, 720};
    const Case large{"", 0.0f, 0.0f, 1.0f, 0.0f, 1920, 1080};
    EXPECT_EQ(Frames(small, FastPaths{}, 2).counts.reachFrames, 0);
    EXPECT_EQ(Frames(large, FastPaths{}, 2).counts.reachFrames, 2);
}

// The stabiliser's tiles follow its history through live changes: the
// stabiliser switched off and on, the reveal on, the input's size changed.
TEST(FastPaths, TheStabilisersTilesFollowLiveChanges) {
    testenv::Context();
    auto clip = [](const FastPaths& paths) {
        testenv::Instance rig(KYR_CHECKED_PLUGIN_PATH, 320, 180, 320, 180);
        const auto setPaths = reinterpret_cast<SetFastPathsFunc>(rig.host.Symbol("KyrSetFastPaths"));
        std::vector<std::vector<uint8_t>> frames;
        if (!setPaths) {
            ADD_FAILURE() << "the checked plugin lacks its fast-path entries";
            return frames;
        }
        EXPECT_EQ(setPaths(rig.instance, &paths), 1);
        for (int k = 0; k < 14; ++k) {
            if (k == 4) rig.Set("Edge_Smooth", 0.0f);  // the stabiliser stops
            if (k == 6) rig.Set("Edge_Smooth", 0.8f);  // and starts again on its old targets
            if (k == 8) rig.Set("Motion_Mode", 1.0f);
            const int w = k < 10 ? 320 : 256, h = k < 10 ? 180 : 144;  // a smaller input from frame 11
            const double t = 0.6 + k / 15.0;
            EXPECT_EQ(rig.Frame(hostcore::DemoPerformer(w, h, t), t), ffgl::kSuccess);
            frames.push_back(rig.output.Read());
        }
        return frames;
    };
    FastPaths everyPixel;
    everyPixel.mainReach = false;
    everyPixel.stabTiles = false;
    const auto all = clip(everyPixel);
    FastPaths tiles;
    tiles.tilesAtAnySize = true;
    const auto tiled = clip(tiles);
    ASSERT_EQ(all.size(), tiled.size());
    for (size_t k = 0; k < all.size(); ++k) EXPECT_TRUE(all[k] == tiled[k]) << "frame " << k + 1;
}

// With the plain physics step as well, the frames differ from the fast
// paths' by the rounding of the physics sums alone: a field that differs
// in its last bits moves a pixel across one of the effect's hard edges
// here and there, and nowhere else. Tolerance: under 0.1 % of the channels
// of any frame differ by more than 4 levels.
TEST(FastPaths, PlainPhysicsStepDrawsTheSameWithinRounding) {
    testenv::Context();
    const Case c{"inertia 2, reveal", 0.0f, 1.0f, 2.0f, 0.0f, 160, 90};
    const Clip plain = Frames(c, FastPaths::Plain(), 12);
    const Clip fast = Frames(c, FastPaths{}, 12);
    ASSERT_EQ(plain.frames.size(), fast.frames.size());
    for (size_t k = 0; k < plain.frames.size(); ++k) {
        size_t far = 0;
        for (size_t i = 0; i < plain.frames[k].size(); ++i) far += std::abs(plain.frames[k][i] - fast.frames[k][i]) > 4;
        EXPECT_LT(far * 1000, plain.frames[k].size()) << "frame " << k + 1;
    }
}

// The demo performer leaves much of the field empty: the blur leaves those
// regions cleared, and the frames are those of a blur over every region,
// through the performer's moves and the mask modes.
TEST(FieldRegions, DrawExactlyAsTheWholePass) {
    testenv::Context();
    const Case cases[] = {
        {"defaults", 0.0f, 0.0f, 1.0f, 0.0f, 160, 90},
        {"3D and reveal, wide", 0.7f, 1.0f, 1.0f, 0.3f, 256, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FastPaths wholeFields;
        wholeFields.fieldRegions = false;
        const auto whole = Frames(c, wholeFields, 8).frames;
        const auto regions = Frames(c, FastPaths{}, 8).frames;
        ASSERT_EQ(whole.size(), regions.size());
        for (size_t k = 0; k < whole.size(); ++k) EXPECT_TRUE(whole[k] == regions[k]) << "frame " << k + 1;
    }
}

// Without background compilation a variant is compiled when first asked
// for, one a frame; with it, a variant with the region stage compiles in
// the background and becomes ready.
TEST(MainVariants, CompileOneAFrameOrInTheBackground) {
    testenv::Context();
    KETA_Strataflux fx;
    assembly::Switches full;
    full.genericInertia = full.make3D = full.motionReveal = true;
    const MainSources sources{ffglqs::BuildFragmentHeader(fx), kStratafluxFS, full};
    MainFeatures a, b;
    b.studio3D = false;
    MainVariants variants;
    variants.BeginFrame();
    EXPECT_NE(variants.Get(a, sources, false), nullptr);
    EXPECT_EQ(variants.Get(b, sources, false), nullptr) << "a second compile in one frame";
    EXPECT_NE(variants.Get(a, sources, false), nullptr) << "a ready variant stays available";
    variants.BeginFrame();
    EXPECT_NE(variants.Get(b, sources, false), nullptr);

    if (gl::ShaderProgram::SupportsBackgroundCompile()) {
        MainFeatures withRegions;
        withRegions.regions = true;
        gl::ShaderProgram* ready = nullptr;
        for (int frame = 0; frame < 2000 && !ready; ++frame) {
            variants.BeginFrame();
            ready = variants.Get(withRegions, sources, true);
        }
        ASSERT_NE(ready, nullptr);
        GLint verticesOut = 0;  // only a program with a geometry stage has it
        glGetProgramiv(ready->GetGLID(), GL_GEOMETRY_VERTICES_OUT, &verticesOut);
        EXPECT_EQ(verticesOut, 3 * gl::kRegionBatch);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    variants.Release();
}
