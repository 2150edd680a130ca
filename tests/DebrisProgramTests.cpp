// The debris programs on the GPU, on crafted pieces and fields: the flight
// of a live piece against the closed-form drag solution, floor and walls,
// leaving the frame, spawning and its conditions, the atlas capture, and
// the render: its output guarantee, and its tiles, which must draw exactly
// what the plain loop over all 96 pieces draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gl/Program.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisRender.h"
#include "debris/shaders/Shaders.h"
#include "framework/shaders/Shaders.h"
#include "support/GLTestEnv.h"

using debris::DebrisMaterial;
using debris::MaterialOf;

namespace {

// The table's rows the cases take.
constexpr int Row(debris::DebrisMaterialId id) { return static_cast<int>(id); }
constexpr int kFragment = Row(debris::DebrisMaterialId::Fragment);
constexpr int kSolid = Row(debris::DebrisMaterialId::Solid);
constexpr int kLeaf = Row(debris::DebrisMaterialId::LeafPaper);
constexpr int kWater = Row(debris::DebrisMaterialId::Water);
constexpr int kViscous = Row(debris::DebrisMaterialId::Viscous);
constexpr int kGasFire = Row(debris::DebrisMaterialId::GasFire);
constexpr int kLight = Row(debris::DebrisMaterialId::Light);
constexpr int kSparks = Row(debris::DebrisMaterialId::Sparks);
constexpr int kSandDust = Row(debris::DebrisMaterialId::SandDust);
constexpr int kDigital = Row(debris::DebrisMaterialId::Digital);

// One piece: its four state texels.
struct Piece {
    std::array<float, 4> s0{}, s1{}, s2{}, s3{};
    float X() const { return s0[0]; }
    float Y() const { return s0[1]; }
    float Vx() const { return s0[2]; }
    float Vy() const { return s0[3]; }
    float Life() const { return s1[0]; }
    float Grav() const { return s1[1]; }
    float Size() const { return s2[0]; }
    bool Spawned() const { return s2[2] > 0.5f; }
};

Piece Live(float x, float y, float vx, float vy, float grav, float size) {
    Piece p;
    p.s0 = {x, y, vx, vy};
    p.s1 = {1.0f, grav, 0.0f, 0.0f};
    p.s2 = {size, 10.0f, 0.0f, 1.0f};
    return p;
}

// The world of one simulation step: uniform fields and settings.
struct World {
    std::array<float, 4> field{0.0f, 0.0f, 0.0f, 0.0f};  // mask field: r mask, g soft, b wide
    // When set: the wide channel rises from 0 to 1 along x (or y) instead.
    enum class Ramp { None, AlongX, AlongY } ramp = Ramp::None;
    float motion = -1.0f;  // the motion history everywhere; negative: no motion field
    std::array<float, 2> bodyVelocity{0.0f, 0.0f};       // physics field rg (readers scale by 1.6)
    float effectAlpha = 1.0f;
    int row = kSolid;
    float amount = 0.35f;
    float collide = 1.0f;
    float ground = 1.0f;
    float inertia = 1.0f;
    float dt = 1.0f / 60.0f;
    float seed = 1.61803f;
    float aspect = 16.0f / 9.0f;
};

// A 64 x 64 mask field whose wide channel rises along one axis.
GLuint RampField(const std::array<float, 4>& base, World::Ramp ramp) {
    std::vector<float> data;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::array<float, 4> v = base;
            v[2] = (ramp == World::Ramp::AlongX ? x + 0.5f : y + 0.5f) / 64.0f;
            data.insert(data.end(), v.begin(), v.end());
        }
    return testenv::MakeTexture(64, 64, data);
}

GLuint Uniform4(const std::array<float, 4>& v) {
    std::vector<float> data;
    for (int i = 0; i < 16; ++i) data.insert(data.end(), v.begin(), v.end());
    return testenv::MakeTexture(4, 4, data);
}

void SetMaterial(GLuint p, const DebrisMaterial& m, float collide) {
    const std::pair<const char*, float> fields[] = {
        {"mG", m.mG}, {"mTau", m.mTau}, {"mInherit", m.mInherit}, {"mPop", m.mPop}, {"mSpin", m.mSpin},
        {"mLife", m.mLife}, {"mSizeMin", m.mSizeMin}, {"mSizeMax", m.mSizeMax}, {"mSpawn", m.mSpawn},
        {"mDrip", m.mDrip}, {"mTurb", m.mTurb}, {"mSizeBy", m.mSizeBy}, {"mRest", m.mRest}, {"mFric", m.mFric},
        {"mCollide", collide * m.mCollide}};
    for (const auto& [name, value] : fields) testenv::SetFloat(p, name, value);
}

// Runs the four simulation stages over `pieces` and reads the new state.
std::vector<Piece> Step(const std::vector<Piece>& pieces, const World& w) {
    const int n = static_cast<int>(pieces.size());
    std::vector<float> tex[4];
    for (const Piece& p : pieces) {
        for (int k = 0; k < 4; ++k) {
            const auto& s = k == 0 ? p.s0 : k == 1 ? p.s1 : k == 2 ? p.s2 : p.s3;
            tex[k].insert(tex[k].end(), s.begin(), s.end());
        }
    }
    GLuint state[4];
    for (int k = 0; k < 4; ++k) state[k] = testenv::MakeTexture(n, 1, tex[k]);
    const GLuint field = w.ramp == World::Ramp::None ? Uniform4(w.field) : RampField(w.field, w.ramp);
    const GLuint motion = Uniform4({std::max(w.motion, 0.0f), 0.0f, 0.0f, 1.0f});
    const GLuint phys = Uniform4({w.bodyVelocity[0], w.bodyVelocity[1], 0.0f, 0.0f});
    const GLuint effect = Uniform4({w.effectAlpha, w.effectAlpha, w.effectAlpha, w.effectAlpha});

    std::vector<Piece> out(pieces.size());
    for (int stage = 0; stage < 4; ++stage) {
        const testenv::FloatImage img = testenv::Evaluate(
            kDebrisSimFS, n, 1,
            [&](GLuint p) {
                testenv::BindInput(p, "fxTex", effect, 0);
                testenv::BindInput(p, "s0Tex", state[0], 1);
                testenv::BindInput(p, "s1Tex", state[1], 2);
                testenv::BindInput(p, "s2Tex", state[2], 3);
                testenv::BindInput(p, "physTex", phys, 4);
                testenv::BindInput(p, "fieldTex", field, 5);
                testenv::BindInput(p, "motionTex", w.motion < 0.0f ? field : motion, 6);
                testenv::BindInput(p, "s3Tex", state[3], 7);
                testenv::SetFloat(p, "useMotion", w.motion < 0.0f ? 0.0f : 1.0f);
                testenv::SetFloat(p, "dt", w.dt);
                testenv::SetFloat(p, "amount", w.amount);
                testenv::SetFloat(p, "inertia", w.inertia);
                testenv::SetFloat(p, "seed", w.seed);
                testenv::SetFloat(p, "stage", static_cast<float>(stage));
                testenv::SetFloat(p, "aspect", w.aspect);
                testenv::SetFloat(p, "mFloor", w.ground);
                SetMaterial(p, MaterialOf(w.row), w.collide);
            },
            kFieldVS);
        for (int i = 0; i < n; ++i) {
            auto& s = stage == 0 ? out[i].s0 : stage == 1 ? out[i].s1 : stage == 2 ? out[i].s2 : out[i].s3;
            std::copy_n(img.At(i, 0), 4, s.begin());
        }
    }
    glDeleteTextures(4, state);
    for (GLuint t : {field, motion, phys, effect}) glDeleteTextures(1, &t);
    return out;
}

// The programs' hash, for references that need it.
float H21(float a, float b) {
    float x = a * 123.34f - std::floor(a * 123.34f);
    float y = b * 456.21f - std::floor(b * 456.21f);
    const float d = x * (x + 45.32f) + y * (y + 45.32f);
    x += d;
    y += d;
    const float p = x * y;
    return p - std::floor(p);
}

}  // namespace

// A live piece in free air follows the exact solution of linear drag
// towards its terminal velocity, whatever the frame time.
TEST(DebrisSimulation, FreeFlightIsTheClosedFormDragSolution) {
    testenv::Context();
    struct Case {
        int row;
        float grav;
        float size;
        float dt;
    };
    for (const Case c : {Case{kSolid, 4.9f, 0.021f, 1.0f / 60.0f}, Case{kSolid, 5.5f, 0.05f, 1.0f / 15.0f},
                         Case{kGasFire, -0.9f, 0.03f, 1.0f / 240.0f}, Case{kSparks, 2.2f, 0.007f, 1.0f / 30.0f}}) {
        SCOPED_TRACE(c.row);
        World w;
        w.row = c.row;
        w.dt = c.dt;
        const DebrisMaterial& m = MaterialOf(c.row);
        const Piece before = Live(0.5f, 0.7f, 0.1f, 0.2f, c.grav, c.size);
        const Piece after = Step({before}, w)[0];

        const float sMid = (m.mSizeMin + m.mSizeMax) / 2.0f;
        const float tau = m.mTau * std::clamp(c.size / sMid, 0.35f, 2.8f);
        const float k = std::exp(-c.dt / tau);
        const float gvy = -c.grav * tau;
        // Buffeting (kGasFire) changes the velocity, not this step's path.
        const float buffet = m.mTurb * std::sqrt(c.dt) * 4.0f;
        const float bx = (H21(0.0f, w.seed) - 0.5f) * buffet / w.aspect;
        const float by = (H21(w.seed, 5.0f) - 0.5f) * buffet;
        EXPECT_NEAR(after.Vx(), 0.1f * k + bx, 5e-5f);
        EXPECT_NEAR(after.Vy(), gvy + (0.2f - gvy) * k + by, 5e-5f);
        EXPECT_NEAR(after.X(), 0.5f + 0.1f * tau * (1.0f - k), 5e-5f);
        EXPECT_NEAR(after.Y(), 0.7f + gvy * c.dt + (0.2f - gvy) * tau * (1.0f - k), 5e-5f);
        EXPECT_NEAR(after.Life(), 1.0f - c.dt / m.mLife, 1e-5f);
        EXPECT_FALSE(after.Spawned());
    }
}

TEST(DebrisSimulation, FloorWallsAndLeavingTheFrame) {
    testenv::Context();
    World w;
    w.row = kSolid;  // restitution 0.45, friction 0.3
    const float size = 0.02f;
    const float fy = 0.03f + size * 0.5f;
    const std::vector<Piece> pieces = {
        Live(0.5f, 0.02f, 0.2f, -1.0f, 4.9f, size),   // hits the floor
        Live(0.5f, 0.02f, 0.0f, -0.01f, 4.9f, size),  // too slow to rebound: settles
        Live(-0.01f, 0.5f, -0.5f, 0.0f, 4.9f, size),  // hits the left wall
        Live(1.3f, 0.5f, 0.0f, 0.0f, 4.9f, size),     // beyond the right side
        Live(0.5f, 1.4f, 0.0f, 0.0f, 4.9f, size),     // above it
    };
    const std::vector<Piece> out = Step(pieces, w);
    EXPECT_NEAR(out[0].Y(), fy, 1e-6);
    EXPECT_GT(out[0].Vy(), 0.3f);  // about 0.45 of the fall speed, upwards
    EXPECT_LT(out[0].Vy(), 0.5f);
    EXPECT_LT(out[0].Vx(), 0.2f * 0.79f);  // the bounce's friction and sliding
    EXPECT_NEAR(out[1].Y(), fy, 1e-6);
    EXPECT_EQ(out[1].Vy(), 0.0f);
    EXPECT_EQ(out[2].X(), 0.0f);
    EXPECT_GT(out[2].Vx(), 0.0f);
    EXPECT_EQ(out[3].Life(), 0.0f);
    EXPECT_EQ(out[4].Life(), 0.0f);

    // Collide 0: no floor and no walls, whatever Ground says.
    w.collide = 0.0f;
    const std::vector<Piece> free = Step(pieces, w);
    EXPECT_LT(free[0].Y(), 0.02f);
    EXPECT_LT(free[2].X(), -0.01f);

    // Ground off: no floor, walls still.
    w.collide = 1.0f;
    w.ground = 0.0f;
    const std::vector<Piece> noFloor = Step(pieces, w);
    EXPECT_LT(noFloor[0].Y(), 0.02f);
    EXPECT_EQ(noFloor[2].X(), 0.0f);
}

// Dead pieces are born only at a moving, solid outline; what they get
// follows the material.
TEST(DebrisSimulation, SpawningNeedsAMovingSolidOutline) {
    testenv::Context();
    const std::vector<Piece> dead(96);
    World w;
    w.field = {1.0f, 1.0f, 0.5f, 0.5f};  // the middle of the wide outline everywhere
    w.bodyVelocity = {0.4f, 0.0f};      // a fast limb
    w.row = kSandDust;
    w.amount = 1.0f;  // spawn chance min(0.6 x 1 x 3, 0.95) = 0.95
    auto spawned = [](const std::vector<Piece>& pieces) {
        return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.Spawned(); }));
    };
    const std::vector<Piece> born = Step(dead, w);
    EXPECT_GE(spawned(born), 80);
    EXPECT_LT(spawned(born), 96);
    for (const Piece& p : born) {
        if (!p.Spawned()) continue;
        EXPECT_EQ(p.Life(), 1.0f);
        EXPECT_GE(p.Size(), 0.4f * MaterialOf(kSandDust).mSizeMin - 1e-7f);
        EXPECT_LE(p.Size(), 2.0f * MaterialOf(kSandDust).mSizeMax + 1e-7f);
        EXPECT_GE(p.s2[3], 0.6f);  // lifeS
        EXPECT_LE(p.s2[3], 1.4f);
    }

    // Gas rises, Light drifts down gently.
    w.row = kGasFire;
    for (const Piece& p : Step(dead, w)) {
        if (!p.Spawned()) continue;
        EXPECT_TRUE(p.Grav() >= -1.08f - 1e-5f && p.Grav() <= -0.72f + 1e-5f) << p.Grav();
    }
    w.row = kLight;
    for (const Piece& p : Step(dead, w)) {
        if (!p.Spawned()) continue;
        EXPECT_TRUE(p.Grav() >= 0.02f && p.Grav() <= 0.14f + 1e-6f) << p.Grav();
    }

    struct NoSpawn {
        const char* why;
        World world;
    };
    std::vector<NoSpawn> cases;
    cases.push_back({"still body", w});
    cases.back().world.row = kSandDust;
    cases.back().world.bodyVelocity = {0.0f, 0.0f};
    cases.push_back({"full frame (no outline)", w});
    cases.back().world.row = kSandDust;
    cases.back().world.field = {1.0f, 1.0f, 1.0f, 0.5f};
    cases.push_back({"effect not solid", w});
    cases.back().world.row = kSandDust;
    cases.back().world.effectAlpha = 0.5f;
    cases.push_back({"no amount", w});
    cases.back().world.row = kSandDust;
    cases.back().world.amount = 0.0f;
    for (const NoSpawn& c : cases) EXPECT_EQ(spawned(Step(dead, c.world)), 0) << c.why;
}

// The rest of a live piece's step, one case each: body contact, depth,
// rotation and ageing.
TEST(DebrisSimulation, ContactDepthRotationAndAgeing) {
    testenv::Context();
    const float dt = 1.0f / 60.0f;
    World body;
    body.row = kSolid;  // restitution 0.45, friction 0.3
    body.field = {1.0f, 0.9f, 0.0f, 0.5f};  // inside the subject, deep (g 0.9)
    body.ramp = World::Ramp::AlongX;        // the body lies to the right: the outward normal is -x

    Piece into = Live(0.5f, 0.5f, 0.6f, 0.0f, 0.0f, 0.02f);
    into.s1[0] = 0.5f;  // old enough to have left the body (0.5 x 2.2 s)
    Piece young = into;
    young.s1[0] = 0.99f;  // 0.02 s old: flies through
    Piece deep = into;
    deep.s3[0] = 0.5f;  // not at the body's depth
    const std::vector<Piece> hit = Step({into, young, deep}, body);
    EXPECT_LT(hit[0].Vx(), 0.0f);  // reflected
    EXPECT_NEAR(hit[0].Vx(), -0.45f * 0.6f * std::exp(-dt / (2.5f * std::clamp(0.02f / 0.021f, 0.35f, 2.8f))), 2e-3f);
    const float push = (0.4f * 0.03f + 0.004f) / body.aspect;
    EXPECT_LT(hit[0].X(), 0.5f + 0.6f * dt - push + 1e-3f);  // pushed out to the left
    EXPECT_GT(hit[1].Vx(), 0.5f);
    EXPECT_GT(hit[2].Vx(), 0.5f);

    World air;
    air.row = kSolid;
    air.dt = dt;
    Piece near = Live(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.02f);
    near.s3 = {-1.09f, -100.0f, 0.0f, 0.0f};
    Piece far = near;
    far.s3 = {2.99f, 100.0f, 0.0f, 0.0f};
    Piece spinning = Live(0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.02f);
    spinning.s1[2] = 1.0f;  // ang
    spinning.s1[3] = 2.0f;  // spin
    spinning.s3 = {0.0f, 0.0f, 0.5f, 3.0f};  // tilt, tspd
    spinning.s2[3] = 1.4f;  // lifeS
    const std::vector<Piece> out = Step({near, far, spinning}, air);
    EXPECT_FLOAT_EQ(out[0].s3[0], -1.1f);
    EXPECT_FLOAT_EQ(out[1].s3[0], 3.0f);
    EXPECT_NEAR(out[2].s1[2], 1.0f + 2.0f * dt, 1e-5f);
    EXPECT_NEAR(out[2].s1[3], 2.0f * std::exp(-dt / 1.5f), 1e-5f);
    EXPECT_NEAR(out[2].s3[2], 0.5f + 3.0f * dt, 1e-5f);
    EXPECT_NEAR(out[2].s3[3], 3.0f * std::exp(-dt / 2.0f), 1e-5f);
    EXPECT_NEAR(out[2].Life(), 1.0f - dt / (MaterialOf(kSolid).mLife * 1.4f), 1e-6f);
}

// The chance a free slot tries to spawn, over many slots and seeds: with
// every candidate acceptable, the share of slots born.
TEST(DebrisSimulation, SpawnChancePerFreeSlot) {
    testenv::Context();
    const std::vector<Piece> dead(96);
    struct Case {
        int row;
        float amount;
        float chance;
    };
    for (const Case c : {Case{kLight, 0.35f, 0.336f}, Case{kSandDust, 1.0f, 0.95f}, Case{kFragment, 0.5f, 0.3f}}) {
        SCOPED_TRACE(c.row);
        World w;
        w.field = {1.0f, 1.0f, 0.5f, 0.5f};
        w.bodyVelocity = {0.4f, 0.0f};
        w.row = c.row;
        w.amount = c.amount;
        int born = 0, slots = 0;
        for (int frame = 1; frame <= 24; ++frame) {
            w.seed = static_cast<float>(frame % 9973) * 0.61803f + 1.0f;
            for (const Piece& p : Step(dead, w)) born += p.Spawned() ? 1 : 0;
            slots += 96;
        }
        const float share = static_cast<float>(born) / static_cast<float>(slots);
        EXPECT_NEAR(share, c.chance, 0.035f);
        EXPECT_LT(born, slots);
    }
}

// A still performer sheds only drips, from its undersides, and only of the
// dripping materials; a motion history below 0.3 rejects every candidate.
TEST(DebrisSimulation, StillBodiesDripAndMotionGates) {
    testenv::Context();
    const std::vector<Piece> dead(96);
    World still;
    still.field = {1.0f, 1.0f, 0.0f, 0.5f};
    still.ramp = World::Ramp::AlongY;  // wide rises upwards: every outline faces down
    still.amount = 1.0f;
    for (const int row : {kWater, kViscous}) {
        still.row = row;
        int drips = 0;
        for (const Piece& p : Step(dead, still)) {
            if (!p.Spawned()) continue;
            ++drips;
            EXPECT_FLOAT_EQ(p.Vx(), 0.0f);
            EXPECT_FLOAT_EQ(p.Vy(), -0.05f);
            EXPECT_FLOAT_EQ(p.s3[1], 0.0f);  // no depth throw
        }
        EXPECT_GT(drips, 0) << row;
    }
    for (const int row : {kSolid, kSandDust, kLight}) {
        still.row = row;
        for (const Piece& p : Step(dead, still)) EXPECT_FALSE(p.Spawned()) << row;
    }

    World moving;
    moving.field = {1.0f, 1.0f, 0.5f, 0.5f};
    moving.bodyVelocity = {0.4f, 0.0f};
    moving.row = kSandDust;
    moving.amount = 1.0f;
    moving.motion = 0.2f;
    for (const Piece& p : Step(dead, moving)) EXPECT_FALSE(p.Spawned());
    moving.motion = 0.5f;
    int born = 0;
    for (const Piece& p : Step(dead, moving)) born += p.Spawned() ? 1 : 0;
    EXPECT_GT(born, 60);
}

namespace {

// The atlas capture of one frame: pieces 0 (born now at `birth`) and 1
// (older), over an effect whose colour encodes the position.
testenv::FloatImage CaptureAtlas(float birthX, float birthY, float size, GLuint previous) {
    std::vector<float> ramp;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ramp.insert(ramp.end(), {(x + 0.5f) / 64.0f, (y + 0.5f) / 64.0f, 0.0f, 1.0f});
    const GLuint fx = testenv::MakeTexture(64, 64, ramp);
    std::vector<float> s0(96 * 4, 0.0f), s2(96 * 4, 0.0f);
    s0[0] = birthX;
    s0[1] = birthY;
    s2[0] = size;
    s2[2] = 1.0f;  // piece 0 spawned
    s2[4] = size;  // piece 1 alive, not spawned
    const GLuint t0 = testenv::MakeTexture(96, 1, s0);
    const GLuint t2 = testenv::MakeTexture(96, 1, s2);
    const testenv::FloatImage out = testenv::Evaluate(
        kDebrisAtlasFS, 384, 256,
        [&](GLuint p) {
            testenv::BindInput(p, "fxTex", fx, 0);
            testenv::BindInput(p, "prevAtlas", previous, 1);
            testenv::BindInput(p, "s0Tex", t0, 2);
            testenv::BindInput(p, "s2Tex", t2, 3);
            testenv::SetFloat(p, "aspect", 1.0f);
        },
        kFieldVS);
    for (GLuint t : {fx, t0, t2}) glDeleteTextures(1, &t);
    return out;
}

}  // namespace

TEST(DebrisAtlas, BornPiecesAreCapturedOthersCopiedForward) {
    testenv::Context();
    const GLuint previous = testenv::MakeTexture(384, 256, std::vector<float>(384 * 256 * 4, 0.25f));
    const testenv::FloatImage atlas = CaptureAtlas(0.5f, 0.25f, 0.1f, previous);
    // Cell 0: the square of side 0.2 around (0.5, 0.25); its corners and middle.
    EXPECT_NEAR(atlas.At(16, 16)[0], 0.5f, 0.02f);
    EXPECT_NEAR(atlas.At(16, 16)[1], 0.25f, 0.02f);
    EXPECT_NEAR(atlas.At(0, 0)[0], 0.4f, 0.02f);
    EXPECT_NEAR(atlas.At(31, 31)[1], 0.35f, 0.02f);
    // Cell 1 (column 1) and a cell in row 1 keep the previous atlas.
    for (const auto& [x, y] : {std::pair{48, 16}, std::pair{16, 48}}) EXPECT_FLOAT_EQ(atlas.At(x, y)[0], 0.25f);
    glDeleteTextures(1, &previous);
}

namespace {

// What the render draws over: the pieces (S0..S3 each), a plain effect, a
// uniform atlas colour, the material row and the output.
struct Scene {
    std::vector<Piece> pieces;
    std::array<float, 4> effect{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> atlasColour{1.0f, 0.0f, 0.0f, 1.0f};
    int row = kSolid;
    int width = 64;
    int height = 64;
    float ptime = 0.0f;
    float dt = 1.0f / 60.0f;
};

// The scene's textures, made and deleted with it.
struct SceneTextures {
    GLuint state[4] = {};
    GLuint atlas = 0;
    GLuint effect = 0;
    explicit SceneTextures(const Scene& scene) {
        std::vector<float> tex[4];
        for (int i = 0; i < 96; ++i) {
            const Piece p = i < static_cast<int>(scene.pieces.size()) ? scene.pieces[static_cast<size_t>(i)] : Piece{};
            for (int k = 0; k < 4; ++k) {
                const auto& v = k == 0 ? p.s0 : k == 1 ? p.s1 : k == 2 ? p.s2 : p.s3;
                tex[k].insert(tex[k].end(), v.begin(), v.end());
            }
        }
        for (int k = 0; k < 4; ++k) state[k] = testenv::MakeTexture(96, 1, tex[k]);
        std::vector<float> cells;
        for (int i = 0; i < 384 * 256; ++i) cells.insert(cells.end(), scene.atlasColour.begin(), scene.atlasColour.end());
        atlas = testenv::MakeTexture(384, 256, cells);
        effect = Uniform4(scene.effect);
    }
    ~SceneTextures() {
        glDeleteTextures(4, state);
        glDeleteTextures(1, &atlas);
        glDeleteTextures(1, &effect);
    }
    SceneTextures(const SceneTextures&) = delete;
    SceneTextures& operator=(const SceneTextures&) = delete;
};

float Aspect(const Scene& scene) { return static_cast<float>(scene.width) / static_cast<float>(scene.height); }

// The render as the plugin draws it: binned, by tiles.
testenv::FloatImage RenderScene(const Scene& scene) {
    testenv::Context();
    const SceneTextures t(scene);
    // Clouds at full resolution, as the plain loop draws them.
    debris::DebrisRender render(kDebrisRenderFS, kDebrisBinFS, false);
    FrameResources resources;
    render.Declare(resources);
    gl::RenderTarget target;
    gl::ScreenQuad quad;
    EXPECT_TRUE(render.Ensure(MaterialOf(scene.row).mShape) && render.EnsureTargets({scene.width, scene.height}) &&
                target.Initialise(scene.width, scene.height, GL_RGBA32F) && quad.Initialise());
    debris::RenderInputs in;
    in.effect = t.effect;
    in.atlas = t.atlas;
    std::copy(std::begin(t.state), std::end(t.state), in.state);
    in.aspect = Aspect(scene);
    in.clock = scene.ptime;
    in.dt = scene.dt;
    in.material = &MaterialOf(scene.row);
    render.Draw(gl::Whole(target), in, quad);
    testenv::FloatImage out;
    out.width = scene.width;
    out.height = scene.height;
    out.data.resize(static_cast<size_t>(scene.width * scene.height * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer());
    glReadPixels(0, 0, scene.width, scene.height, GL_RGBA, GL_FLOAT, out.data.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    resources.Release();
    target.Release();
    quad.Release();
    return out;
}

// The plain algorithm: every pixel visits all 96 pieces. The tiles' oracle.
testenv::FloatImage RenderEveryPiece(const Scene& scene) {
    const SceneTextures t(scene);
    const DebrisMaterial& m = MaterialOf(scene.row);
    // Clouds read the atlas's coarser levels, as the render makes them.
    constexpr int kCloudUnit = 6;
    glBindTexture(GL_TEXTURE_2D, t.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, debris::kCloudAtlasLevels - 1);
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindSampler(kCloudUnit, sampler);
    testenv::FloatImage out = testenv::Evaluate(
        gl::WithDefines(kDebrisRenderFS, "#define DEBRIS_EVERY_PIECE\n"), scene.width, scene.height,
        [&](GLuint p) {
            testenv::BindInput(p, "fxTex", t.effect, 0);
            testenv::BindInput(p, "atlasTex", t.atlas, 1);
            const char* const samplers[4] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
            for (int k = 0; k < 4; ++k) testenv::BindInput(p, samplers[k], t.state[k], 2 + k);
            testenv::SetFloat(p, "aspect", Aspect(scene));
            testenv::SetFloat(p, "ptime", scene.ptime);
            testenv::SetFloat(p, "mLife", m.mLife);
            testenv::SetFloat(p, "lastDt", scene.dt);
            const std::pair<const char*, float> look[] = {{"mStretch", m.mStretch}, {"mExpand", m.mExpand},
                                                          {"mTwinkle", m.mTwinkle}, {"mAdditive", m.mAdditive},
                                                          {"mQuant", m.mQuant},     {"mFlutA", m.mFlutA},
                                                          {"mFlutW", m.mFlutW}};
            for (const auto& [name, value] : look) testenv::SetFloat(p, name, value);
            glUniform1i(glGetUniformLocation(p, "mShape"), m.mShape);
            testenv::BindInput(p, "cloudAtlasTex", t.atlas, kCloudUnit);
            testenv::SetFloat(p, "cloudAtlasLevel", static_cast<float>(debris::kCloudAtlasLevels - 1));
        },
        kFieldVS);
    glBindSampler(kCloudUnit, 0);
    glDeleteSamplers(1, &sampler);
    return out;
}

// The render over a plain effect with the given live pieces and a uniform
// atlas colour, on a square output.
testenv::FloatImage RenderPieces(const std::vector<Piece>& pieces, const std::array<float, 4>& effect,
                                 const std::array<float, 4>& atlasColour, int shape, int size = 64,
                                 float ptime = 0.0f) {
    Scene scene;
    scene.pieces = pieces;
    scene.effect = effect;
    scene.atlasColour = atlasColour;
    scene.row = shape;
    scene.width = scene.height = size;
    scene.ptime = ptime;
    return RenderScene(scene);
}

Piece Shown(float x, float y, float z, float size) {
    Piece p = Live(x, y, 0.0f, 0.0f, 0.0f, size);
    p.s3[0] = z;
    return p;
}

}  // namespace

// Depth decides the layer: a piece flying at the camera covers the opaque
// effect, one at the body's depth is hidden behind it.
TEST(DebrisRender, LayersByDepthAndTheFloorShadow) {
    testenv::Context();
    const std::array<float, 4> blue{0.0f, 0.0f, 1.0f, 1.0f};
    const std::array<float, 4> red{1.0f, 0.0f, 0.0f, 1.0f};
    const testenv::FloatImage front = RenderPieces({Shown(0.5f, 0.5f, -0.5f, 0.1f)}, blue, red, kSolid);
    const testenv::FloatImage back = RenderPieces({Shown(0.5f, 0.5f, 0.0f, 0.1f)}, blue, red, kSolid);
    EXPECT_GT(front.At(32, 32)[0], 0.2f);
    EXPECT_LT(front.At(32, 32)[2], 0.5f);
    EXPECT_FLOAT_EQ(back.At(32, 32)[0], 0.0f);
    EXPECT_FLOAT_EQ(back.At(32, 32)[2], 1.0f);

    // Over a transparent effect, a live piece just above the floor casts a
    // shadow in the bottom 8 % of the frame, and only there.
    const std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 0.0f};
    const testenv::FloatImage shadow = RenderPieces({Shown(0.5f, 0.1f, 0.0f, 0.05f)}, clear, red, kSolid, 100);
    EXPECT_GT(shadow.At(50, 3)[3], 0.1f);    // under the piece, on the floor
    EXPECT_EQ(shadow.At(40, 9)[3], 0.0f);    // above the bottom 8 %
    EXPECT_LT(shadow.At(95, 3)[3], 1e-6f);   // far to the side
    EXPECT_EQ(shadow.At(50, 3)[0], 0.0f);    // black
    Piece dead = Shown(0.5f, 0.1f, 0.0f, 0.05f);
    dead.s1[0] = 0.0f;
    EXPECT_EQ(RenderPieces({dead}, clear, red, kSolid, 100).At(50, 3)[3], 0.0f);
}

// Glow adds light; its layer's alpha is its brightest channel, and the
// final clamp keeps every channel between 0 and alpha.
TEST(DebrisRender, GlowStaysValidPremultiplied) {
    testenv::Context();
    std::vector<Piece> stack;
    for (int i = 0; i < 12; ++i) stack.push_back(Shown(0.5f, 0.5f, 0.0f, 0.06f));
    const testenv::FloatImage out =
        RenderPieces(stack, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.6f, 0.0f, 1.0f}, kLight);
    const float* c = out.At(32, 32);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);  // the glow sums far above 1 and is clamped
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float* p = out.At(x, y);
            for (int k = 0; k < 3; ++k) ASSERT_LE(p[k], p[3] + 1e-6f) << x << "," << y;
            ASSERT_LE(p[3], 1.0f);
        }
}

// State that is not finite is an empty slot, and a piece of no size draws
// nothing: neither reaches the picture as NaN.
TEST(DebrisSimulation, BrokenStateBecomesAnEmptySlot) {
    testenv::Context();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Piece broken = Live(nan, 0.5f, 0.0f, 0.0f, 4.9f, 0.02f);
    Piece infinite = Live(0.5f, 0.5f, 0.0f, 0.0f, 4.9f, 0.02f);
    infinite.s3[1] = std::numeric_limits<float>::infinity();
    World w;
    w.amount = 0.0f;  // no new pieces in their place
    for (const Piece& p : Step({broken, infinite}, w)) {
        EXPECT_EQ(p.Life(), 0.0f);
        for (const auto* s : {&p.s0, &p.s1, &p.s2, &p.s3})
            for (float v : *s) EXPECT_TRUE(std::isfinite(v));
    }

    Piece flat = Shown(0.5f, 0.5f, 0.0f, 0.0f);  // alive, size 0, right on the pixel centre
    const testenv::FloatImage out =
        RenderPieces({flat}, {0.2f, 0.2f, 0.2f, 0.5f}, {1.0f, 0.0f, 0.0f, 1.0f}, kSolid, 2);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(out.At(1, 1)[k]));
    EXPECT_FLOAT_EQ(out.At(1, 1)[3], 0.5f);
}

// kDigital: the piece snaps to a grid as big as itself and blinks off in
// about 18 % of its 1/15-second slots.
TEST(DebrisRender, DigitalSnapsAndBlinks) {
    testenv::Context();
    const std::array<float, 4> clear{0.0f, 0.0f, 0.0f, 0.0f};
    const std::array<float, 4> red{1.0f, 0.0f, 0.0f, 1.0f};
    // Two centres inside one grid cell of 0.04 draw the same square.
    const float lit = 0.1f;  // a 1/15-second slot in which piece 0 shows
    const testenv::FloatImage a = RenderPieces({Shown(0.505f, 0.505f, 0.0f, 0.04f)}, clear, red, kDigital, 64, lit);
    const testenv::FloatImage b = RenderPieces({Shown(0.515f, 0.515f, 0.0f, 0.04f)}, clear, red, kDigital, 64, lit);
    EXPECT_GT(a.At(32, 32)[3], 0.5f);
    EXPECT_EQ(a.data, b.data);

    int shown = 0;
    const int slots = 60;
    for (int slot = 0; slot < slots; ++slot) {
        const float ptime = (static_cast<float>(slot) + 0.5f) / 15.0f;
        if (RenderPieces({Shown(0.505f, 0.505f, 0.0f, 0.04f)}, clear, red, kDigital, 64, ptime).At(32, 32)[3] > 0.5f)
            ++shown;
    }
    EXPECT_GT(shown, slots * 60 / 100);
    EXPECT_LT(shown, slots);
}

// The render's last step: alpha in 0..1 and colour in 0..alpha, whatever
// the layers carried; with no live piece the output is the effect.
TEST(DebrisRender, OutputIsTheEffectWithoutPiecesAndAlwaysValid) {
    testenv::Context();
    for (const std::array<float, 4> effect :
         {std::array<float, 4>{0.2f, 0.4f, 0.1f, 0.5f}, std::array<float, 4>{1.5f, 0.9f, -0.2f, 1.3f}}) {
        const testenv::FloatImage out = RenderPieces({}, effect, {0.0f, 0.0f, 0.0f, 0.0f}, kSolid, 8);
        const float a = std::clamp(effect[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.At(4, 4)[c], std::clamp(effect[c], 0.0f, a), 1e-6f) << c;
        EXPECT_NEAR(out.At(4, 4)[3], a, 1e-6f);
    }
}

namespace {

// A small deterministic generator for crafted piece sets.
struct Lcg {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float In(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

// 96 pieces anywhere from beyond the left edge to beyond the right, of every
// age, depth (the nearest, biggest ones included), speed and size.
std::vector<Piece> Scattered(uint32_t seed) {
    Lcg r{seed};
    std::vector<Piece> pieces;
    for (int i = 0; i < 96; ++i) {
        Piece p = Live(r.In(-0.05f, 1.05f), r.In(-0.05f, 1.05f), r.In(-3.0f, 3.0f), r.In(-3.0f, 3.0f), 4.9f,
                       r.In(0.002f, 0.06f));
        p.s1 = {r.Next() < 0.1f ? 0.0f : r.Next(), 4.9f, r.In(-3.0f, 3.0f), 0.0f};
        p.s2[1] = r.In(0.0f, 40.0f);
        p.s3 = {r.Next() < 0.2f ? -1.1f : r.In(-1.1f, 3.0f), 0.0f, r.In(-3.0f, 3.0f), 0.0f};
        pieces.push_back(p);
    }
    return pieces;
}

// Every piece in one small spot, at varied ages: one tile holds them all.
std::vector<Piece> Crowded() {
    std::vector<Piece> pieces;
    for (int i = 0; i < 96; ++i) {
        Piece p = Shown(0.4f + 0.002f * static_cast<float>(i % 7), 0.6f, 0.0f, 0.01f + 0.0003f * static_cast<float>(i));
        p.s1[0] = 0.05f + 0.0099f * static_cast<float>(i);
        p.s0[2] = 0.5f * static_cast<float>(i % 5 - 2);
        pieces.push_back(p);
    }
    return pieces;
}

// Pieces resting and falling just above the floor line: the shadow rows.
std::vector<Piece> OnTheFloor() {
    std::vector<Piece> pieces;
    for (int i = 0; i < 40; ++i) {
        Piece p = Shown(0.025f * static_cast<float>(i), 0.03f + 0.005f * static_cast<float>(i % 9),
                        0.1f * static_cast<float>(i % 4), 0.004f + 0.001f * static_cast<float>(i % 11));
        p.s1[0] = i % 6 == 0 ? 0.0005f : 0.2f + 0.02f * static_cast<float>(i);
        pieces.push_back(p);
    }
    return pieces;
}

// The tile programs are compiled for one shape each, which lets the
// compiler contract a few multiply-adds otherwise: a few float steps
// (about 6e-8) apart. A piece missing from a tile would differ by its
// coverage, which is above 0.001 wherever the render draws it.
constexpr float kShapeProgramSlack = 1e-6f;

void ExpectSamePicture(const Scene& scene, const std::string& what) {
    const testenv::FloatImage tiles = RenderScene(scene);
    const testenv::FloatImage plain = RenderEveryPiece(scene);
    float worst = 0.0f;
    for (size_t i = 0; i < tiles.data.size(); ++i) worst = std::max(worst, std::abs(tiles.data[i] - plain.data[i]));
    EXPECT_LE(worst, kShapeProgramSlack) << what;
}

}  // namespace

// The tiled render draws exactly the picture of the plain loop over all 96
// pieces, for every material, over crafted piece sets: scattered pieces
// straddling tile edges and the frame's border, huge near ones, a crowd in
// one tile, the floor's shadow rows, on outputs whose tiles are uneven.
TEST(DebrisRender, TilesDrawWhatEveryPieceDraws) {
    testenv::Context();
    const std::pair<int, int> sizes[] = {{192, 108}, {101, 67}};
    for (int row = 0; row < debris::kDebrisMaterialRows; ++row) {
        for (const auto& [w, h] : sizes) {
            int set = 0;
            for (const std::vector<Piece>& pieces : {Scattered(17u + static_cast<uint32_t>(row)), Crowded(), OnTheFloor()}) {
                Scene scene;
                scene.pieces = pieces;
                scene.effect = {0.1f, 0.2f, 0.3f, 0.5f};
                scene.atlasColour = {0.6f, 0.3f, 0.1f, 0.8f};
                scene.row = row;
                scene.width = w;
                scene.height = h;
                scene.ptime = 0.1f + 0.37f * static_cast<float>(set);
                ExpectSamePicture(scene, "row " + std::to_string(row) + " size " + std::to_string(w) + "x" +
                                             std::to_string(h) + " set " + std::to_string(set));
                ++set;
            }
        }
    }
}
