// FXBase: the base of every effect of the family. It owns everything an
// effect needs beyond its own fragment text: the common parameters, the
// assembled programs, the analysis fields and their targets, the optional
// memory passes and the per-frame pipeline.
//
// Life: constructor (no GL) -> SetupEffect (from the effect constructor,
// no GL) -> InitGL / Init (host context) -> frames (Render) -> DeInitGL /
// Clean -> destructor (no GL). Clean may run any number of times.
#pragma once

#include <string>

#include "PassDraw.h"
#include "RenderTarget.h"
#include "sdk/FFGLPlugin.h"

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
    // Main pass, just before the main program's quad is drawn.
    virtual void OnBeforeMainDraw() {}
    // Main pass, just after that draw.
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
    void SetupEffect(const char* effectSource, int make3D, int defaultMaterial, int subjectDefault);

    // Switch the optional passes on; call before SetupEffect.
    void EnableHistory(int pastFrames, float scale = 0.5f, float delaySeconds = 0.1f);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int iterations = 1);

    // Current value of the parameter with exactly this name, or `absent`.
    float ParamValue(const char* name, float absent) const;
    bool HasParam(const char* name) const { return FindParamIndex(name) >= 0; }

    // Makes the field-sized targets when the size changed (or after Clean).
    bool EnsureFieldTargets(int width, int height);

private:
    // What a frame fixes in its prologue and both halves read.
    struct Frame {
        PassTarget host;  // the framebuffer bound on entry, at the host viewport
        GLuint inputTexture = 0;
        int allocWidth = 0;
        int allocHeight = 0;
        GLuint currentInput = 0;
        float maxU = 1.0f;
        float maxV = 1.0f;
        float scale = 1.0f;
        TargetSize scaled;
        bool largeOutput = false;
        bool scopeOn = true;  // Scope on "Person", or no Scope parameter
        float maskMode = 0.0f;
        float lumaKey = 0.12f;
        float edgeSmooth = 0.8f;
        float amin = 1.0f;
        bool revealWanted = false;
    };

    // Analysis (first half of Render).
    void RunInputStabiliser(Frame& frame);
    void RunFieldChain(const Frame& frame);
    void RunMotionField(const Frame& frame);
    float StepTime();
    void RunPhysics(float dt);
    void RunInertiaLowPass(const Frame& frame);
    // Effect passes and output (second half).
    void CaptureHistory(const Frame& frame);
    void RunPrePass(const Frame& frame);
    void RunStatePasses(const Frame& frame);
    void DrawEffect(const Frame& frame);
    bool EnsureDebrisResources(int width, int height);
    void UploadMemoryUniforms(ShaderProgram& program, const Frame& frame, float resolutionX, float resolutionY);
    static PassTarget Whole(const RenderTarget& target);
    static void RestoreHostViewport(const Frame& frame);
    float DecayFactor(const char* name, float absent) const;

    void AddCommonParameters(int make3D, int subjectDefault, const std::string& effectSource);
    bool CompileFieldProgram(ShaderProgram& program, const char* fragment);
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

    // Settings of the optional passes.
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyDelay = 0.1f;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preFixedWidth = 0;
    int preFixedHeight = 0;
    float stateScale = 1.0f;
    int stateIterations = 1;

    // Programs (the main program is the kit's `shader`).
    ShaderProgram maskFieldProgram;    // kMaskFieldFS
    ShaderProgram fieldBlurProgram;    // kFieldBlurFS
    ShaderProgram motionProgram;       // kMotionFS
    ShaderProgram stateProgram;        // stateSource
    ShaderProgram preProgram;          // preSource
    ShaderProgram inputCopyProgram;    // kInputCopyFS
    ShaderProgram physicsProgram;      // kPhysicsFS
    ShaderProgram inputStabProgram;    // kInputStabFS
    ShaderProgram fieldStabProgram;    // kFieldStabFS
    ShaderProgram inertiaProgram;      // kInertiaFS
    ShaderProgram copyProgram;         // kCopyFS, on first reduced-scale frame
    ShaderProgram revealProgram;       // kRevealMotionFS, on first reveal

    // One-shot failure flags of the programs compiled on first use.
    bool copyFailed = false;
    bool revealFailed = false;

    // Field-sized targets (the field set) and their pairs.
    RenderTarget fieldWork[2];
    RenderTarget maskField[2];
    RenderTarget motionField[2];
    RenderTarget physField[2];
    RenderTarget springState[2];
    RenderTarget inertiaField;
    int fieldWidth = 0;
    int fieldHeight = 0;
    int maskFieldIndex = 0;
    int motionFieldIndex = 0;
    int physIndex = 0;
    int fieldWarm = 2;
    int motionWarm = 0;
    int physWarm = 0;

    // Input-sized targets.
    RenderTarget stabInput[2];
    RenderTarget revealField[2];
    TargetSize stabSize;
    int stabIndex = 0;
    int revealIndex = 0;
    int stabWarm = 2;
    int revealWarm = 2;
    bool stabActive = false;
    bool revealWanted = false;

    // Past frames.
    RenderTarget echo[4];
    TargetSize historySize;
    int historyWriteIndex = 0;
    double historyClock = -1.0;
    double historyTimes[4] = {0.0, 0.0, 0.0, 0.0};

    // Effect memory and pre-pass.
    RenderTarget stateTargets[2];
    TargetSize stateSize;
    int stateIndex = 0;
    double stateClock = -1.0;
    float stateDt = 1.0f / 60.0f;
    RenderTarget preTarget;
    TargetSize preSize;

    // Pooled scratch target of the reduced-scale route.
    PoolSlot scaledSlot;

    // Clocks of the frame.
    double physClock = -1.0;
    float frameDt = 1.0f / 60.0f;
    float barCount = 0.0f;
    float lastPhase = 0.0f;
};
