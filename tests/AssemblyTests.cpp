// Program assembly and the common parameter block: text work, no GL.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "debris/DebrisSystem.h"
#include "effects/KETA_Strataflux.h"
#include "framework/FXBase.h"
#include "framework/FrameRead.h"
#include "framework/ProgramAssembly.h"
#include "library/CommonLibrary.h"

using assembly::ReplaceCall;
using assembly::RewriteSafeMath;

// ReplaceCall edits the text in place. A name counts as a call when spaces or tabs at most
// separate it from its opening parenthesis and no letter, digit, underscore or dot stands directly
// before it. So v.pow(a) and 2pow(a) stay, and a newline before the parenthesis also prevents the
// match. GLSL comments are not skipped: a call spelled inside one is renamed too.
TEST(ReplaceCall, RecognisesCallsOnly) {
    struct Case {
        const char* in;
        const char* builtin;
        const char* replacement;
        const char* out;
    } cases[] = {
        {"pow(a, b)", "pow", "fxPow", "fxPow(a, b)"},
        {"x = pow (a,b) + pow\t(c,d);", "pow", "fxPow", "x = fxPow (a,b) + fxPow\t(c,d);"},
        {"mypow(a) _pow(a) 2pow(a) v.pow(a) powx(a)", "pow", "fxPow", "mypow(a) _pow(a) 2pow(a) v.pow(a) powx(a)"},
        {"pow\n(a)", "pow", "fxPow", "pow\n(a)"},
        {"float pow;", "pow", "fxPow", "float pow;"},
        {"pow", "pow", "fxPow", "pow"},
        {"inversesqrt(x) + sqrt(x)", "sqrt", "fxSqrt", "inversesqrt(x) + fxSqrt(x)"},
        {"log2  (x)", "log2", "fxLog2", "fxLog2  (x)"},
        {"// pow(x) in a comment", "pow", "fxPow", "// fxPow(x) in a comment"},
        {"(pow(pow(a,b),c))", "pow", "fxPow", "(fxPow(fxPow(a,b),c))"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        ReplaceCall(text, c.builtin, c.replacement);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// The rows can run one after another because an fx name never matches again: in fxPow the tail
// differs in case, and log does not match log2( or log10( since a digit, not a parenthesis,
// follows it.
TEST(ReplaceCall, SevenRowsInOrderNeverRematch) {
    EXPECT_EQ(RewriteSafeMath("log2(x)+log(x)+atan(y,x)+smoothstep(a,b,c)+normalize(v)+sqrt(s)+pow(p,q)"),
              "fxLog2(x)+fxLog(x)+fxAtan(y,x)+fxSmoothstep(a,b,c)+fxNormalize(v)+fxSqrt(s)+fxPow(p,q)");
    // Text that has already been rewritten passes through unchanged, so a second pass over it does
    // no harm.
    EXPECT_EQ(RewriteSafeMath("fxPow(a,b) inversesqrt(x) log10(x)"), "fxPow(a,b) inversesqrt(x) log10(x)");
}

// The expected order is switch defines and globals, safe math block, common library, effect text,
// then the wrapper with the real main. GLSL wants a function declared before it is called, so
// moving a part forward can break the shader even though each part is still present.
TEST(Assembly, MainSourceLayout) {
    // i_uv is replaced as plain text, without word boundaries, so my_i_uvx becomes my_fxUVx. The
    // second main is there to show that only the first one is renamed.
    const std::string effect =
        "// reads i_uv and my_i_uvx\nvoid main() { fragColor = srcPM(i_uv / maxUV); }\nvoid main() {}\n";
    assembly::Switches on;
    on.genericInertia = true;
    on.make3D = true;
    on.motionReveal = false;
    const std::string src = assembly::AssembleMainSource(effect, on);
    // FX_BRAND 0, FX_INERTIA_ROUTE 3 and FX_VOLUME_LIGHT 1 are expected although the test sets
    // none of them; they follow from the defaults of Switches.
    const std::string head =
        "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0\n"
        "#define FX_INERTIA_ROUTE 3\n#define FX_VOLUME_LIGHT 1\n"
        "\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\nuniform sampler2D inertiaField;\n"
        "uniform sampler2D inertiaTapField;\n"
        "uniform float fxInertiaPre;\n";
    // An assertion, because the next check uses head.size() as its offset and would compare the
    // wrong bytes if the head differed.
    ASSERT_EQ(src.compare(0, head.size(), head), 0) << src.substr(0, 400);
    // The block is compared byte for byte, so it must follow the head directly and stay untouched
    // by the call renaming applied to the text behind it.
    EXPECT_EQ(src.compare(head.size(), std::string(kSafeMathBlock).size(), kSafeMathBlock), 0);
    const size_t library = src.find("// KyrFX common");
    const size_t effectAt = src.find("// reads fxUV and my_fxUVx");
    const size_t wrapper = src.find("void main()\n{\n    vec2 uv0 = i_uv / maxUV;");
    // npos is the largest size_t, so a missing wrapper would pass the order checks below. These
    // assertions rule that out first.
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(effectAt, std::string::npos);
    ASSERT_NE(wrapper, std::string::npos);
    EXPECT_LT(library, effectAt);
    EXPECT_LT(effectAt, wrapper);
    EXPECT_NE(src.find("void fxMainKyr() { fragColor = srcPM(fxUV / maxUV); }\nvoid main() {}"), std::string::npos);
    // The wrapper's and the library's calls are rewritten too.
    EXPECT_NE(src.find("Dm *= fxSmoothstep(FX_INERTIA_QUIET_EDGE, 0.005, dl);"), std::string::npos);
    // The leading space limits the search to calls written after a space, such as the one in the
    // wrapper's assignment above.
    EXPECT_EQ(src.find(" smoothstep("), std::string::npos);
}

// The entry point is matched by its exact spelling, void main(). An inner space, a doubled space
// or a void argument leaves the effect's text as it was. The search includes the word void so that
// it looks for a definition and not for a mere call of fxMainKyr.
TEST(Assembly, EntryVariantsThatAreNotRecognised) {
    for (const char* entry : {"void main( ) {}", "void  main() {}", "void main(void) {}"}) {
        const std::string src = assembly::AssembleMainSource(entry, {});
        EXPECT_EQ(src.find("void fxMainKyr"), std::string::npos);
        EXPECT_NE(src.find(entry), std::string::npos) << entry;
    }
}

// The decision is a case-sensitive text search: lower-case inertia anywhere, even in a comment or
// as the start of inertiaD2, turns the generic inertia off, and so does bodyVelP. Inertia_X has a
// capital and does not count.
TEST(Assembly, GenericInertiaTest) {
    EXPECT_TRUE(assembly::WantsGenericInertia("void main() {}"));
    EXPECT_FALSE(assembly::WantsGenericInertia("// no inertia here\nvoid main() {}"));
    EXPECT_FALSE(assembly::WantsGenericInertia("vec2 v = bodyVelP(uv);"));
    EXPECT_FALSE(assembly::WantsGenericInertia("float inertiaD2;"));
    EXPECT_TRUE(assembly::WantsGenericInertia("float Inertia_X;"));
}

// A pass source gets its own main, so the effect's main is renamed out of the way. The effect here
// defines no fxState, yet the state source is still assembled, since nothing is compiled.
TEST(Assembly, PreAndStateSources) {
    const std::string effect = "vec4 fxPre(vec2 p) { return vec4(i_uv, 0, 1); }\nvoid main() {}\n";
    const std::string pre = assembly::AssemblePassSource(effect, assembly::PassKind::Pre);
    // rfind with position 0 can only match at the very start, which makes it a prefix test.
    EXPECT_EQ(pre.rfind("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n", 0), 0u);
    EXPECT_NE(pre.find("return vec4(i_uv, 0, 1);"), std::string::npos);  // i_uv stays
    EXPECT_NE(pre.find("void fxUnusedMainKyr() {}"), std::string::npos);
    // The pre pass keeps negative values down to -65000, while the state pass below cuts them off
    // at 0.
    EXPECT_NE(pre.find("clamp(fxPre(i_uv / maxUV), vec4(-65000.0), vec4(65000.0))"), std::string::npos);
    EXPECT_EQ(pre.find("FX_GENERIC_INERTIA"), std::string::npos);
    EXPECT_EQ(pre.find("inertiaField"), std::string::npos);
    const std::string state = assembly::AssemblePassSource(effect, assembly::PassKind::State);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(state.find("clamp(fxState(i_uv / maxUV), vec4(0.0), vec4(65000.0))"), std::string::npos);
}

// SetupEffect's decisions, seen through small effects built for the test.
namespace {
// A minimal effect whose constructor makes the choices SetupEffect reacts to. Material and subject
// are plain ints so that a test can pass values outside the usual range, such as -3 or 5.
class ProbeEffect : public FXBase {
public:
    ProbeEffect(const char* source, bool ownMotionSens, int make3D, int material, int subject,
                InertiaUse inertia = InertiaUse::FromText) {
        // Added before SetupEffect runs, so that the setup finds a Motion_Sens already present and
        // leaves its own motion parameters out.
        if (ownMotionSens) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.0f, 1.0f}));
        auto system = std::make_unique<debris::DebrisSystem>(static_cast<debris::DebrisMaterialId>(material));
        // Read before the move below; afterwards system is null and can't be dereferenced.
        autoMaterial = static_cast<int>(system->AutoMaterial());
        UseDebris(std::move(system));
        SetupEffect(source, {.make3D = make3D != 0, .subject = static_cast<Subject>(subject), .inertia = inertia});
    }
    int GetDefaultMaterial() const { return autoMaterial; }
    // Names come in parameter order, so the comparisons below check the order of the block as well
    // as its content.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (const auto& p : GetParams()) n.push_back(p->GetName());
        return n;
    }
    std::string Main() const { return MainFragmentSource(); }

private:
    int autoMaterial = -1;
};
}  // namespace

TEST(CommonParameters, BlockFollowsTheEffectsChoices) {
    ProbeEffect plain("void main() {}", false, 1, 6, 0);
    EXPECT_EQ(plain.Names(), (std::vector<std::string>{"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay",
                                                        "Studio_3D", "Debris", "Collide", "Ground", "Material",
                                                        "Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key",
                                                        "Render_Scale"}));
    EXPECT_TRUE(plain.IsMotionEnabled());
    EXPECT_TRUE(plain.IsMotionReveal());
    EXPECT_TRUE(plain.IsGenericInertia());
    EXPECT_EQ(plain.GetDefaultMaterial(), 6);

    // The effect's own Motion_Sens stays first and Motion_Mode, Motion and Motion_Decay are
    // absent; make3D 0 drops Studio_3D, and the word inertia in the comment turns the generic
    // inertia off. Material -3 is raised to 0.
    ProbeEffect own("// inertia\nvoid main() {}", true, 0, -3, 2);
    EXPECT_EQ(own.Names(), (std::vector<std::string>{"Motion_Sens", "Debris", "Collide", "Ground", "Material",
                                                      "Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key",
                                                      "Render_Scale"}));
    EXPECT_FALSE(own.IsMotionEnabled());
    EXPECT_FALSE(own.IsGenericInertia());
    EXPECT_EQ(own.GetDefaultMaterial(), 0);
    const std::string ownMain = own.Main();
    EXPECT_NE(ownMain.find("#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"),
              std::string::npos);
    EXPECT_FLOAT_EQ(own.GetParam(static_cast<uint32_t>(own.FindParamIndex("Scope")))->GetDefault(), 0.0f);

    // Material 12 is lowered to 9, the upper end of the range. Subject 1 starts with both
    // Mask_Source and Scope at 1.
    ProbeEffect lumaKeyed("void main() {}", false, 1, 12, 1);
    EXPECT_EQ(lumaKeyed.GetDefaultMaterial(), 9);
    EXPECT_FLOAT_EQ(lumaKeyed.GetParam(static_cast<uint32_t>(lumaKeyed.FindParamIndex("Mask_Source")))->GetDefault(), 1.0f);
    EXPECT_FLOAT_EQ(lumaKeyed.GetParam(static_cast<uint32_t>(lumaKeyed.FindParamIndex("Scope")))->GetDefault(), 1.0f);
    // Subject 5 gets Scope 1 and Mask_Source 0, so it shares the Scope default of subject 1 but
    // not its mask.
    ProbeEffect other("void main() {}", false, 1, 0, 5);
    EXPECT_FLOAT_EQ(other.GetParam(static_cast<uint32_t>(other.FindParamIndex("Scope")))->GetDefault(), 1.0f);
    EXPECT_FLOAT_EQ(other.GetParam(static_cast<uint32_t>(other.FindParamIndex("Mask_Source")))->GetDefault(), 0.0f);
}

// An effect that declares its use of the inertia is taken at its word,
// whatever its text names.
TEST(CommonParameters, DeclaredInertiaOverridesTheText) {
    // By its text alone this effect would be refused the generic inertia, because its comment
    // contains the word. The second probe below is the reverse case.
    ProbeEffect generic("// reads no inertia of its own\nvoid main() {}", false, 0, 0, 0, InertiaUse::Generic);
    EXPECT_TRUE(generic.IsGenericInertia());
    EXPECT_NE(generic.Main().find("#define FX_GENERIC_INERTIA 1\n"), std::string::npos);
    ProbeEffect own("void main() {}", false, 0, 0, 0, InertiaUse::Own);
    EXPECT_FALSE(own.IsGenericInertia());
}

TEST(Strataflux, MainSourceHasTheHeaderUniformsAndSwitches) {
    KETA_Strataflux fx;
    const std::string src = fx.MainFragmentSource();
    // GLSL allows only white space and comments before the version line, so the header has to
    // precede the defines that open the assembled text.
    EXPECT_EQ(src.rfind("#version 410 core\n", 0), 0u);
    for (const char* decl : {"uniform float Columns;\n", "uniform float Volume_3D;\n", "uniform float Render_Scale;\n",
                             "in vec2 i_uv;\n", "uniform sampler2D inputTexture;\n", "uniform int frame;\n",
                             "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n"})
        EXPECT_NE(src.find(decl), std::string::npos) << decl;
    EXPECT_LT(src.find("uniform float Columns;"), src.find("uniform float Glitch;"));
    EXPECT_NE(src.find("fxPow(y, 2.0)"), std::string::npos);
    // An effect without a pre or state pass reports it by an empty source.
    EXPECT_TRUE(fx.GetPreSource().empty());
    EXPECT_TRUE(fx.GetStateSource().empty());
}

// The volume light may be left out of a variant only when the effect lights
// with that one amount everywhere.
TEST(Assembly, VolumeAmountIsAlways) {
    // The final argument of each vol3D or vol3DPM call must be exactly the given name, apart from
    // surrounding spaces. Commas inside nested parentheses don't separate arguments, as in
    // clamp(col, 0.0, 1.0). One differing call is enough for false, and so is a call that never
    // closes; a text without calls gives true, and myvol3D is not a call.
    const struct {
        const char* text;
        bool always;
    } cases[] = {
        {"vec3 c = vol3D(col, uv, Volume_3D);", true},
        {"vec3 c = vol3D(clamp(col, 0.0, 1.0), fn(uv, 2.0), Volume_3D );", true},
        {"vec4 p = vol3DPM(c, uv, Volume_3D) + vol3D(x, uv, Volume_3D);", true},
        {"no light at all", true},
        {"vec3 c = vol3D(col, uv, 0.5);", false},
        {"vec3 c = vol3D(col, uv, Volume_3D * 0.5);", false},
        {"vec4 p = vol3DPM(c, uv, Volume_3D) + vol3D(x, uv, Studio_3D);", false},
        {"vec3 c = vol3D(col, uv, Volume_3D", false},
        {"float myvol3D(float a) { return a; } float v = myvol3D(2.0);", true},
    };
    for (const auto& c : cases) EXPECT_EQ(assembly::VolumeAmountIsAlways(c.text, "Volume_3D"), c.always) << c.text;
}

// A frame's values are read once, and a value a host sends as NaN or
// infinity reads as the parameter's default everywhere: the reveal and the
// motion field, the physics and the main program's features agree. Only a
// parameter the effect lacks takes each pass's own fallback.
TEST(FrameRead, ANonFiniteValueIsTheDefaultForEveryPass) {
    KETA_Strataflux fx;
    FrameSetup setup;
    setup.params = CommonParams::Find(fx);
    setup.motionReveal = setup.genericInertia = true;
    setup.mainSwitches.genericInertia = setup.mainSwitches.make3D = setup.mainSwitches.motionReveal = true;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // The setter has to report success for NaN and infinity; what matters is the value that
    // ReadFrameIn delivers afterwards.
    for (const auto& [name, value] : std::vector<std::pair<std::string, float>>{
             {"Motion_Sens", kNaN}, {"Motion_Decay", -kInf}, {"Inertia", kNaN}, {"Debris", kInf}, {"Material", kNaN}})
        ASSERT_EQ(fx.SetFloatParameter(static_cast<uint32_t>(fx.FindParamIndex(name)), value), ffgl::kSuccess) << name;
    FrameClocks clocks;
    clocks.trailDt = 1.0f / 30.0f;
    const FrameIn in = ReadFrameIn(setup, fx.ReadSharedUniforms(), {0, 0, 0, 640, 360}, {480, 270}, {}, clocks);
    // With the default Motion_Sens of 0.6 the threshold is 0.14 - 0.066 = 0.074.
    EXPECT_FLOAT_EQ(in.revealThreshold, 0.14f - 0.11f * 0.6f);
    EXPECT_FLOAT_EQ(in.motionSens, 0.6f);
    EXPECT_FLOAT_EQ(in.revealDecay, DecayFactor(0.92f, clocks.trailDt));
    // Both decays derive from the Motion_Decay default 0.92 over the same time step, so the reveal
    // and the motion field fade together.
    EXPECT_FLOAT_EQ(in.motionDecay, in.revealDecay);
    EXPECT_FLOAT_EQ(in.inertia, 1.0f);
    EXPECT_FLOAT_EQ(in.debris.inertia, 1.0f);
    EXPECT_FLOAT_EQ(in.debris.amount, 0.35f);
    EXPECT_EQ(in.debris.materialOption, 0);
    EXPECT_TRUE(FeaturesOf(setup, in).inertia) << "the shaders see the default Inertia, 1";

    // An effect without these parameters: each pass's own value.
    FrameSetup bare;
    // The uniforms still come from fx, but the bare setup has no parameters looked up, so the
    // fallbacks apply.
    const FrameIn absent = ReadFrameIn(bare, fx.ReadSharedUniforms(), {0, 0, 0, 640, 360}, {480, 270}, {}, clocks);
    EXPECT_FLOAT_EQ(absent.revealThreshold, 0.14f - 0.11f * 0.6f);
    // Here the passes differ: the motion field takes 0.5 while the reveal threshold still assumes
    // 0.6, and the decays are 0.9 and 0.92. Merging the two sets of fallbacks would change one of
    // the passes.
    EXPECT_FLOAT_EQ(absent.motionSens, 0.5f);
    EXPECT_FLOAT_EQ(absent.revealDecay, DecayFactor(0.92f, clocks.trailDt));
    EXPECT_FLOAT_EQ(absent.motionDecay, DecayFactor(0.9f, clocks.trailDt));
    EXPECT_FLOAT_EQ(absent.inertia, 1.0f);
    EXPECT_TRUE(absent.scopeOn);
    EXPECT_FLOAT_EQ(absent.lumaKey, 0.12f);
    EXPECT_FALSE(absent.delay.has_value());
}
