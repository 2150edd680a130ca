// The checked build's look at every draw: each fault it names, provoked on
// a small program of its own, and none in the product's frames over the
// settings a show uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/DrawCheck.h"
#include "gl/FullScreenTriangle.h"
#include "gl/HostGLState.h"
#include "gl/PassDraw.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/PassTimes.h"
#include "support/TestInstance.h"
#include "support/GLTestEnv.h"

namespace {

const char* const kVertex = gl::kFullScreenTriangleVS;
// Two samplers it reads, and a uniform it declares but never uses (the
// compiler removes it).
const char* const kFragment = R"(#version 410 core
// draw check probe
in vec2 uv;
out vec4 colour;
uniform sampler2D firstTex;
uniform sampler2D secondTex;
uniform float unusedGain;
void main() { colour = texture(firstTex, uv) + texture(secondTex, uv); }
)";

const gl::UniformName kFirst{"firstTex"};
const gl::UniformName kSecond{"secondTex"};
const gl::UniformName kUnused{"unusedGain"};
const gl::UniformName kNever{"neverDeclared"};

std::vector<std::string> Faults() {
    std::vector<std::string> out;
    for (const gl::DrawFault& f : gl::TakeDrawFaults()) out.push_back(gl::DrawFaultText(f));
    return out;
}

}  // namespace

TEST(DrawChecks, EachFaultIsNamedAndAnUnusedUniformIsNone) {
    testenv::Context();
    gl::EnableDrawChecks(true);
    gl::ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVertex, kFragment));
    gl::RenderTarget target, source;
    gl::ScreenQuad quad;
    ASSERT_TRUE(target.Initialise(8, 8, GL_RGBA8) && source.Initialise(8, 8, GL_RGBA8) && quad.Initialise());
    gl::TakeDrawFaults();

    struct Case {
        const char* name;
        std::vector<gl::PassInput> inputs;
        const gl::UniformName* set;  // a uniform set by name, or none
        std::vector<std::string> faults;
    };
    const std::vector<Case> cases = {
        {"both bound, the unused uniform set", {{&kFirst, source.Texture()}, {&kSecond, source.Texture()}}, &kUnused, {}},
        {"a sampler left unbound", {{&kFirst, source.Texture()}}, nullptr,
         {"missing binding: secondTex in draw check probe"}},
        {"an absent texture", {{&kFirst, source.Texture()}, {&kSecond, 0}}, nullptr,
         {"absent texture: secondTex in draw check probe"}},
        {"a uniform no stage declares", {{&kFirst, source.Texture()}, {&kSecond, source.Texture()}}, &kNever,
         {"unknown uniform: neverDeclared in draw check probe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl::DrawPass(gl::Whole(target), program, quad, c.inputs, [&](gl::ShaderProgram& p) {
            if (c.set) p.SetFloat(*c.set, 1.0f);
        });
        EXPECT_EQ(Faults(), c.faults);
    }

    // A program that did not build is not drawn with: the draw is dropped.
    gl::ShaderProgram broken;
    EXPECT_FALSE(broken.Compile(kVertex, "#version 410 core\nvoid main() { undefinedName = 1.0; }\n"));
    gl::DrawPass(gl::Whole(target), broken, quad, {}, {});
    const std::vector<std::string> dropped = Faults();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].rfind("dropped draw: a program not ready", 0), 0u) << dropped[0];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Around a frame: a state the frame's restore does not cover (the blend
    // colour), and a GL error left pending.
    {
        gl::HostGLState frame;
        frame.Enter();
        glBlendColor(0.5f, 0.0f, 0.0f, 1.0f);
        glEnable(GL_TEXTURE_2D);  // not a capability in a core context: GL_INVALID_ENUM
        frame.Leave();
        const std::vector<std::string> left = Faults();
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left[0], "GL error left: GL_INVALID_ENUM in frame");
        EXPECT_EQ(left[1].rfind("host state changed: blend.color", 0), 0u) << left[1];
        glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    gl::EnableDrawChecks(false);
    program.Release();
    target.Release();
    source.Release();
    quad.Release();
}

// The checked build of the product over a show's settings, at a small size
// and at one where the tile paths draw: every draw binds what its program
// samples, never an absent texture, and sets no uniform its program lacks.
class DrawChecksAtSize : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(DrawChecksAtSize, TheProductsFramesHaveNoFault) {
    const auto [w, h] = GetParam();
    testenv::Instance rig(KYR_CHECKED_PLUGIN_PATH, static_cast<uint32_t>(w), static_cast<uint32_t>(h), w, h);
    using FaultsFunc = int (*)(char*, int);
    const auto faults = reinterpret_cast<FaultsFunc>(rig.host.Symbol("KyrDrawFaults"));
    ASSERT_NE(faults, nullptr);
    int clock = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const double t = 0.5 + clock++ / 30.0;
            ASSERT_EQ(rig.Frame(hostcore::DemoPerformer(w, h, t), t), ffgl::kSuccess);
        }
    };
    struct Look {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const std::vector<Look> looks = {
        {"the defaults", {}},
        {"the studio 3D step", {{"Studio_3D", 0.8f}, {"Volume_3D", 0.6f}}},
        {"the motion reveal", {{"Motion_Mode", testenv::OptionValue(rig.host, "Motion_Mode", "Motion")}}},
        {"Luma Key", {{"Mask_Source", testenv::OptionValue(rig.host, "Mask_Source", "Luma Key")}}},
        {"Full Frame", {{"Scope", testenv::OptionValue(rig.host, "Scope", "Full Frame")}}},
        {"render scale 50 %", {{"Render_Scale", testenv::OptionValue(rig.host, "Render_Scale", "50%")}}},
        {"debris on", {{"Debris", 0.8f}, {"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::Fragment)}}},
        {"debris of the cloud shape", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::GasFire)}}},
        {"debris of the spark shape", {{"Material", testenv::MaterialValue(rig.host, debris::DebrisMaterialId::Sparks)}}},
        {"inertia 2", {{"Inertia", 2.0f}}},
    };
    char text[8192];
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        for (const auto& [name, value] : look.settings) rig.Set(name, value);
        frames(6);
        EXPECT_EQ(faults(text, sizeof text), 0) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawChecksAtSize, testing::Values(std::make_pair(320, 180), std::make_pair(1920, 1080)),
                         [](const testing::TestParamInfo<std::pair<int, int>>& param) {
                             return std::to_string(param.param.first) + "x" + std::to_string(param.param.second);
                         });

// The checked build's pass timer reaches the tools as data, through its
// entry (no standard error read): a report every 30 frames of the process,
// each slot by the name the release build's line gives it.
TEST(DrawChecks, PassTimesReachTheToolsThroughTheEntry) {
    testenv::Instance rig(KYR_CHECKED_PLUGIN_PATH, 320, 180, 320, 180);
    hostcore::PassTimeReader reader;
    ASSERT_TRUE(reader.Start(&rig.host));
    EXPECT_TRUE(reader.ReadsTheEntry());
    for (int i = 0; i < 31; ++i) {
        const double t = 0.5 + i / 30.0;
        ASSERT_EQ(rig.Frame(hostcore::DemoPerformer(320, 180, t), t), ffgl::kSuccess);
    }
    const hostcore::PassTimes times = reader.Collect();
    ASSERT_TRUE(times.present);
    std::vector<std::string> names;
    for (const hostcore::PassTimes::Pass& p : times.passes) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"stab", "fields", "echo", "pre", "state", "main", "blit", "debris"}));
    EXPECT_GT(times.Ms("main"), 0.0);
    EXPECT_FALSE(reader.Collect().present);  // no report since
}
