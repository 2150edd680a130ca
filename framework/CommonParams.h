// The host parameters the framework adds after an effect's own (motion
// reveal, studio 3D, debris, edge smoothing, inertia, subject selection,
// render scale), and those it reads when an effect brings them: one row
// each, which drives adding them, finding them, the values a frame reads
// when an effect lacks one, and (with every parameter) the display names.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sdk/FFGLPlugin.h"

enum class Common {
    MotionMode,
    Motion,
    MotionSens,
    MotionDecay,
    Studio3D,
    Debris,
    Collide,
    Ground,
    Material,
    EdgeSmooth,
    Inertia,
    Scope,
    MaskSource,
    LumaKey,
    RenderScale,
    Delay,     // an effect's own past-frame delay
    Volume3D,  // an effect's own volume light amount
    Count,
};
constexpr size_t kCommonCount = static_cast<size_t>(Common::Count);

// When the framework adds a row's parameter.
enum class Added {
    WithMotion,  // the motion group: unless the effect has its own Motion_Sens
    With3D,      // when the effect asks for the studio 3D step
    Always,
    Never,       // the effect's own, read when it has it
};

// What a row's parameter is.
enum class CommonKind {
    Range,
    Option,     // `labels`
    Materials,  // an option of the debris route's materials ("None" without one)
};

// Where a row's default depends on the effect's subject.
enum class SubjectDefault { None, Scope, MaskSource };

// The passes that read a parameter with fallbacks of their own.
enum class Reader { Reveal, MotionField };

struct CommonRow {
    Common id;
    const char* name;  // the FFGL name; hosts show it with blanks for underscores
    Added added;
    CommonKind kind;
    float defaultValue;
    float min, max;                   // a range's
    std::vector<std::string> labels;  // an option's
    SubjectDefault subjectDefault;
    // The value a frame reads when the effect lacks the parameter; the
    // motion field's where it differs from the reveal's (Motion_Sens and
    // Motion_Decay), else the same.
    float absent;
    float absentForMotionField;
};

// Every row, in the order the framework adds them.
const std::array<CommonRow, kCommonCount>& CommonRows();
const CommonRow& RowOf(Common id);

// The common parameters of an effect, found by name once it has added them.
struct CommonParams {
    std::array<ParamHandle, kCommonCount> handles;

    ParamHandle operator[](Common id) const { return handles[static_cast<size_t>(id)]; }
    static CommonParams Find(const CFFGLPluginManager& plugin);
};
