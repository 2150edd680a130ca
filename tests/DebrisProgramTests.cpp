// The debris programs on the GPU, on crafted pieces and fields: the flight
// of a live piece against the closed-form drag solution, floor and walls,
// leaving the frame, spawning and its conditions, the atlas capture, and
// the render's output guarantee.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "debris/DebrisMaterials.h"
#include "debris/shaders/DebrisShaders.h"
#include "framework/shaders/AnalysisShaders.h"
#include "support/GLTestEnv.h"

using debris::DebrisMaterial;
using debris::kDebrisMaterials;

namespace {

enum Row { kFragment, kSolid, kLeaf, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital };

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
    const GLuint field = Uniform4(w.field);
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
                testenv::BindInput(p, "motionTex", field, 6);
                testenv::BindInput(p, "s3Tex", state[3], 7);
                testenv::SetFloat(p, "useMotion", 0.0f);
                testenv::SetFloat(p, "dt", w.dt);
                testenv::SetFloat(p, "amount", w.amount);
                testenv::SetFloat(p, "inertia", w.inertia);
                testenv::SetFloat(p, "seed", w.seed);
                testenv::SetFloat(p, "stage", static_cast<float>(stage));
                testenv::SetFloat(p, "aspect", w.aspect);
                testenv::SetFloat(p, "mFloor", w.ground);
                SetMaterial(p, kDebrisMaterials[w.row], w.collide);
            },
            kFieldVS);
        for (int i = 0; i < n; ++i) {
            auto& s = stage == 0 ? out[i].s0 : stage == 1 ? out[i].s1 : stage == 2 ? out[i].s2 : out[i].s3;
            std::copy_n(img.At(i, 0), 4, s.begin());
        }
    }
    glDeleteTextures(4, state);
    for (GLuint t : {field, phys, effect}) glDeleteTextures(1, &t);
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
        const DebrisMaterial& m = kDebrisMaterials[c.row];
        const Piece before = Live(0.5f, 0.7f, 0.1f, 0.2f, c.grav, c.size);
        const Piece after = Step({before}, w)[0];

        const float sMid = (m.mSizeMin + m.mSizeMax) / 2.0f;
        const float tau = m.mTau * std::clamp(c.size / sMid, 0.35f, 2.8f);
        const float k = std::exp(-c.dt / tau);
        const float gvy = -c.grav * tau;
        // Buffeting (Gas Fire) changes the velocity, not this step's path.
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
        EXPECT_GE(p.Size(), 0.4f * kDebrisMaterials[kSandDust].mSizeMin - 1e-7f);
        EXPECT_LE(p.Size(), 2.0f * kDebrisMaterials[kSandDust].mSizeMax + 1e-7f);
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

// The render's last step: alpha in 0..1 and colour in 0..alpha, whatever
// the layers carried; with no live piece the output is the effect.
TEST(DebrisRender, OutputIsTheEffectWithoutPiecesAndAlwaysValid) {
    testenv::Context();
    const std::vector<float> zeros(96 * 4, 0.0f);
    GLuint state[4];
    for (GLuint& s : state) s = testenv::MakeTexture(96, 1, zeros);
    const GLuint atlas = testenv::MakeTexture(384, 256, {});
    for (const std::array<float, 4> effect :
         {std::array<float, 4>{0.2f, 0.4f, 0.1f, 0.5f}, std::array<float, 4>{1.5f, 0.9f, -0.2f, 1.3f}}) {
        const GLuint fx = Uniform4(effect);
        const testenv::FloatImage out = testenv::Evaluate(
            kDebrisRenderFS, 8, 8,
            [&](GLuint p) {
                testenv::BindInput(p, "fxTex", fx, 0);
                testenv::BindInput(p, "atlasTex", atlas, 1);
                for (int k = 0; k < 4; ++k)
                    testenv::BindInput(p, ("s" + std::to_string(k) + "Tex").c_str(), state[k], 2 + k);
                testenv::SetFloat(p, "aspect", 1.0f);
                testenv::SetFloat(p, "mLife", 1.0f);
                testenv::SetFloat(p, "lastDt", 1.0f / 60.0f);
            },
            kFieldVS);
        const float a = std::clamp(effect[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.At(4, 4)[c], std::clamp(effect[c], 0.0f, a), 1e-6f) << c;
        EXPECT_NEAR(out.At(4, 4)[3], a, 1e-6f);
        glDeleteTextures(1, &fx);
    }
    glDeleteTextures(4, state);
    glDeleteTextures(1, &atlas);
}
