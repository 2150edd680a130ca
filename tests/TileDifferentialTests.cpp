// The tile paths (the main pass drawn only where the look can reach, the
// stabiliser drawn only where an alpha is) against every pixel drawn, over
// random frame sequences a host may send: cuts between unlike pictures
// every frame, sizes from 1x1 to 4096 wide (half the frames at 1920x1080
// or more, where the defaults take the tiles), pictures in padded textures
// whose margin is opaque, host time jumping, every parameter jumping, and
// both instances dropped and made again now and then. Two instances of the
// checked build draw each frame side by side, one by the tiles (at every
// size) and one by every pixel; their outputs must be the same bytes.
//
// KYR_TILE_FRAMES sets the number of frames (default 120), KYR_TILE_SEED
// the seed (default: a new one, printed); a failure prints both to replay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/Frame.h"
#include "hostcore/DemoPerformer.h"
#include "support/TestInstance.h"

namespace {

using SetFastPathsFunc = int(FFGL_CALL*)(void*, const FastPaths*);

unsigned EnvNumber(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

struct Size {
    int w, h;
};

// The pictures a cut goes between.
enum class Picture { Performer, OpaquePerformer, HalfOpaque, EdgeDisc, Transparent, Count };

hostcore::Image MakePicture(Picture kind, int w, int h, double t, std::mt19937& rng) {
    hostcore::Image image = kind == Picture::Performer || kind == Picture::OpaquePerformer
                                ? hostcore::DemoPerformer(w, h, t)
                                : hostcore::Image(w, h);
    if (kind == Picture::OpaquePerformer)
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    if (kind == Picture::HalfOpaque)
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            image.rgba[i] = 100;
            image.rgba[i + 1] = 60;
            image.rgba[i + 2] = 20;
            image.rgba[i + 3] = 128;
        }
    if (kind == Picture::EdgeDisc) {
        // A small opaque disc on one of the picture's edges.
        const int r = std::max(1, std::min(w, h) / 12);
        const int side = std::uniform_int_distribution<int>(0, 3)(rng);
        const int cx = side == 0 ? 0 : side == 1 ? w - 1 : w / 2;
        const int cy = side == 2 ? 0 : side == 3 ? h - 1 : h / 2;
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    uint8_t* p = image.At(x, y);
                    p[0] = 230;
                    p[1] = 190;
                    p[2] = 90;
                    p[3] = 255;
                }
    }
    return image;
}

// How two outputs differ: the channels that differ, and by how much at most.
struct Difference {
    size_t channels = 0;
    int worst = 0;
};
Difference Compared(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int by = std::abs(a[i] - b[i]);
        d.worst = std::max(d.worst, by);
        d.channels += by != 0;
    }
    return d;
}

// One instance of the checked build drawing by `paths`.
std::unique_ptr<testenv::Instance> Open(const FastPaths& paths, Size s) {
    auto rig = std::make_unique<testenv::Instance>(KYR_CHECKED_PLUGIN_PATH, s.w, s.h, s.w, s.h);
    const auto setPaths = reinterpret_cast<SetFastPathsFunc>(rig->host.Symbol("KyrSetFastPaths"));
    EXPECT_TRUE(setPaths && setPaths(rig->instance, &paths) == 1) << "the checked plugin lacks its fast-path entries";
    return rig;
}

}  // namespace

TEST(FastPaths, TheTilePathsDrawExactlyAsEveryPixelWhateverTheHostSends) {
    testenv::Context();
    const unsigned seed = EnvNumber("KYR_TILE_SEED", std::random_device{}());
    const unsigned frames = EnvNumber("KYR_TILE_FRAMES", 120);
    std::printf("tile paths: seed %u, %u frames (KYR_TILE_SEED=%u replays it)\n", seed, frames, seed);
    std::mt19937 rng(seed);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    FastPaths tiles;
    tiles.tilesAtAnySize = true;
    FastPaths everyPixel;
    everyPixel.mainReach = false;
    everyPixel.stabTiles = false;

    // Over half from 1920x1080 on, where the tile paths start by default;
    // 4096x508 just above it and 4096x500 just below.
    const Size large[] = {{1920, 1080}, {2048, 1152}, {4096, 508}, {2560, 1440}, {3840, 2160}, {1920, 1200}};
    const Size small[] = {{1, 1}, {7, 3}, {160, 90}, {333, 197}, {640, 360}, {1280, 720}, {4096, 500}, {200, 8}};
    auto pickSize = [&]() { return pick(5) < 3 ? large[pick(6)] : small[pick(8)]; };

    Size size = pickSize();
    std::unique_ptr<testenv::Instance> a = Open(tiles, size), b = Open(everyPixel, size);
    const std::vector<hostcore::ParameterInfo> params = a->host.Parameters();
    double time = 1.0;
    unsigned compared = 0, differing = 0, atLarge = 0, padded = 0;
    for (unsigned frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " frame " + std::to_string(frame));
        // Instances dropped and made again.
        if (pick(40) == 0) {
            a.reset();
            b.reset();
            a = Open(tiles, size);
            b = Open(everyPixel, size);
        }
        // A new size now and then.
        if (pick(6) == 0) {
            size = pickSize();
            for (testenv::Instance* rig : {a.get(), b.get()}) {
                bool made = false;
                rig->Resize(static_cast<uint32_t>(size.w), static_cast<uint32_t>(size.h), &made);
                ASSERT_TRUE(made);
            }
        }
        // Parameters jump, a few a frame, options by index.
        for (int k = pick(5); k >= 0; --k) {
            const uint32_t i = static_cast<uint32_t>(pick(static_cast<int>(params.size())));
            const RangeStruct r = params[i].range;
            const float v = params[i].type == ffgl::kTypeOption ? std::round(uniform(r.min, r.max)) : uniform(r.min, r.max);
            a->hostcore::Instance::Set(i, v);
            b->hostcore::Instance::Set(i, v);
        }
        // Time mostly forwards, now and then back or far ahead.
        const int how = pick(12);
        time = how == 0 ? time - static_cast<double>(uniform(0.1f, 3.0f))
               : how == 1 ? time + static_cast<double>(uniform(1.0f, 10.0f)) : time + 1.0 / 30.0;
        // A third of the frames padded, the margin opaque.
        const bool pad = pick(3) == 0;
        const uint32_t mw = pad ? static_cast<uint32_t>(1 + pick(130)) : 0u, mh = pad ? static_cast<uint32_t>(pick(70)) : 0u;
        // A cut: each frame may show a picture unlike the last.
        const Picture kind = static_cast<Picture>(pick(static_cast<int>(Picture::Count)));
        const hostcore::Image input = MakePicture(kind, size.w, size.h, time, rng);
        for (testenv::Instance* rig : {a.get(), b.get()}) {
            rig->SetInputMargin(mw, mh);
            ASSERT_EQ(rig->Frame(input, time), ffgl::kSuccess);
        }
        const std::vector<uint8_t> byTiles = a->output.Read(), byEveryPixel = b->output.Read();
        ++compared;
        if (size.w * size.h >= 1920 * 1080) ++atLarge;
        if (pad) ++padded;
        if (byTiles != byEveryPixel) {
            ++differing;
            const Difference d = Compared(byTiles, byEveryPixel);
            ADD_FAILURE() << size.w << "x" << size.h << (pad ? " padded" : "") << " picture " << static_cast<int>(kind)
                          << ": " << d.channels << " channels differ, by up to " << d.worst;
        }
    }
    std::printf("tile paths: %u frames compared (%u at 1920x1080 or more, %u padded), %u differ\n", compared, atLarge,
                padded, differing);
    EXPECT_EQ(differing, 0u);
}

// The whole frame with the motion reveal: the stabiliser draws by its
// tiles. A cut from a half-opaque frame to a small disc at the edge, at a
// size just above where the tiles start.
TEST(FastPaths, TheStabilisersTilesAfterACutToADiscAtTheEdge) {
    testenv::Context();
    FastPaths tiles;
    FastPaths everyPixel;
    everyPixel.mainReach = false;
    everyPixel.stabTiles = false;
    std::mt19937 rng(7);
    const Size size{4096, 508};
    std::unique_ptr<testenv::Instance> a = Open(tiles, size), b = Open(everyPixel, size);
    for (testenv::Instance* rig : {a.get(), b.get()}) {
        rig->Set("Scope", 0.0f);
        rig->Set("Motion_Mode", 1.0f);
        rig->Set("Motion", 1.0f);
    }
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const double t = 1.0 + k / 30.0;
        const hostcore::Image input = MakePicture(k < 4 ? Picture::HalfOpaque : Picture::EdgeDisc, size.w, size.h, t, rng);
        for (testenv::Instance* rig : {a.get(), b.get()}) ASSERT_EQ(rig->Frame(input, t), ffgl::kSuccess);
        const Difference d = Compared(a->output.Read(), b->output.Read());
        EXPECT_EQ(d.channels, 0u) << "by up to " << d.worst;
    }
}
