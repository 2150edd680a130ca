// FXBase: the base of every effect of the family. It owns everything an
// effect needs beyond its own fragment text: the common parameters, the
// assembled programs, the analysis fields and their targets, the optional
// memory passes and the per-frame pipeline.
//
// Life: constructor (no GL) -> SetupEffect (from the effect constructor,
// no GL) -> InitGL / Init (host context) -> frames (Render) -> DeInitGL /
// Clean -> destructor (no GL). Clean may run any number of times.
//
// Where the code is: FXBase.cpp (set-up, life, and Render, the frame's
// table of contents), then one file per pass family in pipeline order:
// InputPasses.cpp, FieldPasses.cpp, PhysicsPasses.cpp, MemoryPasses.cpp,
// EffectPasses.cpp. FrameResources.h holds the owners of the GL resources.
#pragma once

#include <memory>
#include <string>

#include "DebrisRoute.h"
#include "Diagnostics.h"
#include "FrameResources.h"
#include "MainVariants.h"
#include "gl/PassDraw.h"
#include "sdk/FFGLPlugin.h"

// Rows of the debris material table, "Fragment" to "Digital"; the Material
// option "Auto" selects the effect's default row.
enum class DebrisMaterialId : int {
    Fragment = 0,
    Solid,
    LeafPaper,
    Water,
    Viscous,
    GasFire,
    Light,
    Sparks,
    SandDust,
    Digital,
};
constexpr int kDebrisMaterialCount = 10;

// Who the effect is about by default: the defaults of Scope and Mask_Source.
enum class Subject : int {
    Person = 0,     // "Person", "Alpha (KyrAlpha)"
    LumaKeyed = 1,  // "Person", "Luma Key"
    FullFrame = 2,  // "Full Frame", "Alpha (KyrAlpha)"
};

// What an effect constructor tells SetupEffect besides its fragment text.
struct EffectSetup {
    bool make3D = false;  // add Studio_3D and the studio lighting step
    DebrisMaterialId defaultMaterial = DebrisMaterialId::Fragment;
    Subject subject = Subject::Person;
};

// A control at or below this counts as off.
constexpr float kOffGate = 0.001f;

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override;

    // Compiles the framework's programs in their fixed order (host context).
    FFResult Init() override;
    // One frame; the main program is current and its uniforms are uploaded.
    FFResult Render(ProcessOpenGLStruct* pGL) override;
    // Releases every program and target; repeatable.
    void Clean() override;

    // Hooks for derived effects, all empty here.
    // Main pass, just before each draw of the main program's quad (a main
    // pass drawn by regions draws it once per batch and program).
    virtual void OnBeforeMainDraw() {}
    // Main pass, just after each such draw.
    virtual void OnAfterMainDraw() {}
    // After the analysis passes and the viewport restore.
    virtual void OnAfterAnalysis() {}
    // Main pass, before OnBeforeMainDraw, only with the brand switch on.
    virtual void OnBrandUniforms(GLuint /*mainProgram*/) {}
    // After OnAfterMainDraw, only with the brand switch on.
    virtual void OnAfterBrand() {}

    // Set-up results, fixed once the constructor has run.
    int GetDefaultMaterial() const { return defaultMaterial; }
    bool IsMotionEnabled() const { return motionEnabled; }
    bool IsMotionReveal() const { return motionReveal; }
    bool IsGenericInertia() const { return genericInertia; }
    const std::string& GetPreSource() const { return preSource; }
    const std::string& GetStateSource() const { return stateSource; }

protected:
    // Called once by the effect constructor after its own parameters:
    // adds the common parameters, then assembles the program sources.
    void SetupEffect(const char* effectSource, const EffectSetup& setup);

    // Switch the optional passes on; call before SetupEffect.
    void EnableHistory(int pastFrames, float scale = 0.5f, float delaySeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);
    // Gives the effect a debris system: with one, the Material and Debris
    // parameters throw pieces off the moving subject. Call in the constructor.
    void UseDebris(std::unique_ptr<DebrisRoute> system) { debris = std::move(system); }

private:
    // The parameters the pipeline reads, found once when SetupEffect has
    // added them (an effect may lack some, or bring its own).
    struct CommonParams {
        ParamHandle motionMode, motion, motionSens, motionDecay;
        ParamHandle debris, collide, ground, material;
        ParamHandle edgeSmooth, inertia;
        ParamHandle scope, maskSource, lumaKey, renderScale;
        ParamHandle delay;  // an effect's own past-frame delay, if it has one
        ParamHandle studio3D;
        ParamHandle volume3D;  // the effect's own volume light amount, when it has one
    };

    // What a frame fixes in its prologue and both halves read.
    struct Frame {
        PassTarget host;  // the framebuffer bound on entry, at the host viewport
        GLuint inputTexture = 0;
        int allocWidth = 0;
        int allocHeight = 0;
        GLuint currentInput = 0;  // the stabilised input once the stabiliser ran
        bool stabilised = false;
        float maxU = 1.0f;
        float maxV = 1.0f;
        float scale = 1.0f;
        TargetSize scaled;
        bool largeOutput = false;
        bool regionFlags = false;  // the main pass's region flags were drawn this frame
        bool scopeOn = true;  // Scope on "Person", or no Scope parameter
        float maskMode = 0.0f;
        float lumaKey = 0.12f;
        float edgeSmooth = 0.8f;
        float amin = 1.0f;
        bool revealWanted = false;
        float beatClock = 0.0f;  // bars elapsed on the host's clock, for every pass of the frame
    };

    float Param(ParamHandle handle, float absent) const { return FiniteValue(handle, absent); }
    // Advances the beat clock by this frame's bar phase; once per frame,
    // before any pass reads it.
    float AdvanceBeatClock();

    // Analysis (first half of Render).
    void RunInputStabiliser(Frame& frame);
    void RunRevealTrail(const Frame& frame);
    void RunFieldChain(const Frame& frame);
    float StepTime();
    void RunPhysics(float dt);
    // The inertia's field: the low-pass for large outputs, else the taps' copy
    // and the region flags; true when it drew the region flags.
    bool RunInertiaField(const Frame& frame);
    // Effect passes and output (second half).
    void CaptureHistory(const Frame& frame);
    void RunPrePass(const Frame& frame);
    void RunStatePasses(const Frame& frame);
    void DrawEffect(const Frame& frame);
    void RunDebris(const Frame& frame, int materialOption);
    void UploadMemoryUniforms(ShaderProgram& program, const Frame& frame, float resolutionX, float resolutionY);
    void SetFieldTexel(ShaderProgram& program) const;
    void SetMemoryTexels(ShaderProgram& program, bool state, bool pre) const;
    static void RestoreHostViewport(const Frame& frame);
    float DecayFactor(ParamHandle decay, float absent) const;

    void AddCommonParameters(bool make3D, Subject subject, const std::string& effectSource);
    // The main program's features a frame of this output size uses, by the
    // values the shaders see; and the program that draws it (a variant when
    // one is ready or may be compiled now, else the full program).
    MainFeatures FeaturesFor(bool largeOutput) const;
    ShaderProgram& MainProgramFor(const MainFeatures& features);
    // The variant of these features when ready (asking for it on the way), else null.
    ShaderProgram* MainProgramOf(const MainFeatures& features);
    struct RegionPrograms {
        ShaderProgram* taps = nullptr;
        ShaderProgram* quiet = nullptr;
    };
    RegionPrograms RegionProgramsFor(const Frame& frame, MainFeatures taps);
    void DrawByRegions(const PassTarget& destination, const RegionPrograms& pair,
                       const std::vector<PassInput>& inputs, const UniformSetter& uniforms,
                       const std::function<void(ShaderProgram&)>& draw);
    // Whether the inertia reads its low-pass field: a host size (through the
    // render scale), or the scaled size of a frame.
    bool LargeOutputAt(int width, int height) const;
    bool IsLargeOutput(TargetSize scaled) const;
    bool CompileFieldProgram(ShaderProgram& program, const char* fragment);
    // A field program that draws by regions (through the region stage).
    bool CompileFieldRegionProgram(ShaderProgram& program, const char* fragment);
    // What a field pass drawn by regions reads: up to `across` and `down`
    // texels beyond each texel of its target, of `size` texels, whose first
    // texel is field texel (origin, origin).
    struct FieldReach {
        float across = 0.0f;
        float down = 0.0f;
        TargetSize size;
        int origin = 0;
    };
    // Flags the field regions of two passes (channel r and g) live where
    // some block of `sources` (one, or three) lies within the pass's reach.
    void FlagFieldRegions(const std::vector<GLuint>& sources, const FieldReach& r, const FieldReach& g);
    enum class FlagChannel { R, G };
    // Clears `target`, then draws `program` into the regions whose flag in
    // `channel` of the field regions is live; the others keep the clear.
    void DrawFieldByRegions(const PassTarget& target, ShaderProgram& program, std::vector<PassInput> inputs,
                            const UniformSetter& uniforms, FlagChannel channel);
    bool CompileEffectPassProgram(ShaderProgram& program, const std::string& source);

    // Set-up results.
    int defaultMaterial = 0;
    bool brandEnabled = false;
    bool motionEnabled = false;
    bool stateEnabled = false;
    bool preEnabled = false;
    bool motionReveal = false;
    bool genericInertia = false;
    std::string preSource;
    std::string stateSource;
    std::string effectText;          // the effect's fragment text, for the variants
    assembly::Switches mainSwitches;  // the full program's
    bool volumeFollowsParam = false;  // every volume light of the effect takes Volume_3D
    CommonParams params;

    // Settings of the optional passes.
    HistorySettings historySettings;
    PreSettings preSettings;
    StateSettings stateSettings;

    // GL resources, each owner releasing its own (the main program and the
    // quad are the kit's).
    FrameworkPrograms programs;
    FieldSet fields;
    InputStabiliser stabiliser;
    History history;
    EffectMemory memory;
    PoolSlot scaledSlot;  // pooled target of the reduced-scale route
    MainVariants variants;
    std::unique_ptr<DebrisRoute> debris;  // none: the debris route stays off
    diagnostics::PerfLog perfLog;
    bool timerJoined = false;  // this instance holds its context's pass-timer queries

    // Clocks of the frame; they survive Clean.
    double physClock = -1.0;
    float frameDt = 1.0f / 60.0f;
    float barCount = 0.0f;
    float lastPhase = 0.0f;
};
