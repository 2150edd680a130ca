// The block of host parameters every effect of the framework shows after
// its own, from the one table of them.
#include "CommonParams.h"

#include "FXBase.h"
#include "ProgramAssembly.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Without a debris system the Material option has nothing to choose.
const std::vector<std::string> kNoMaterials = {"None"};

}  // namespace

const std::array<CommonRow, kCommonCount>& CommonRows() {
    using K = CommonKind;
    using S = SubjectDefault;
    static const std::array<CommonRow, kCommonCount> rows = {{
        {Common::MotionMode, "Motion_Mode", Added::WithMotion, K::Option, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}, S::None, 0.0f, 0.0f},
        {Common::Motion, "Motion", Added::WithMotion, K::Range, 1.0f, 0.0f, 1.0f, {}, S::None, 1.0f, 1.0f},
        {Common::MotionSens, "Motion_Sens", Added::WithMotion, K::Range, 0.6f, 0.0f, 1.0f, {}, S::None, 0.6f, 0.5f},
        {Common::MotionDecay, "Motion_Decay", Added::WithMotion, K::Range, 0.92f, 0.0f, 0.99f, {}, S::None, 0.92f, 0.9f},
        {Common::Studio3D, "Studio_3D", Added::With3D, K::Range, 0.0f, 0.0f, 1.0f, {}, S::None, 0.0f, 0.0f},
        {Common::Debris, "Debris", Added::Always, K::Range, 0.35f, 0.0f, 1.0f, {}, S::None, 0.0f, 0.0f},
        {Common::Collide, "Collide", Added::Always, K::Range, 1.0f, 0.0f, 1.0f, {}, S::None, 1.0f, 1.0f},
        {Common::Ground, "Ground", Added::Always, K::Range, 1.0f, 0.0f, 1.0f, {}, S::None, 1.0f, 1.0f},
        {Common::Material, "Material", Added::Always, K::Materials, 0.0f, 0.0f, 1.0f, {}, S::None, 0.0f, 0.0f},
        {Common::EdgeSmooth, "Edge_Smooth", Added::Always, K::Range, 0.8f, 0.0f, 1.0f, {}, S::None, 0.8f, 0.8f},
        {Common::Inertia, "Inertia", Added::Always, K::Range, 1.0f, 0.0f, 2.0f, {}, S::None, 1.0f, 1.0f},
        // Absent, every pixel is in scope.
        {Common::Scope, "Scope", Added::Always, K::Option, 1.0f, 0.0f, 1.0f, {"Full Frame", "Person"}, S::Scope, 1.0f, 1.0f},
        {Common::MaskSource, "Mask_Source", Added::Always, K::Option, 0.0f, 0.0f, 1.0f, {"Alpha (KyrAlpha)", "Luma Key", "Person Matte"},
         S::MaskSource, 0.0f, 0.0f},
        {Common::LumaKey, "Luma_Key", Added::Always, K::Range, 0.12f, 0.0f, 1.0f, {}, S::None, 0.12f, 0.12f},
        // Absent, the scale is "Auto".
        {Common::RenderScale, "Render_Scale", Added::Always, K::Option, 0.0f, 0.0f, 1.0f, {"Auto", "Full", "75%", "50%"},
         S::None, 0.0f, 0.0f},
        {Common::Delay, "Delay", Added::Never, K::Range, 0.0f, 0.0f, 1.0f, {}, S::None, 0.0f, 0.0f},
        {Common::Volume3D, "Volume_3D", Added::Never, K::Range, 0.0f, 0.0f, 1.0f, {}, S::None, 0.0f, 0.0f},
    }};
    return rows;
}

const CommonRow& RowOf(Common id) { return CommonRows()[static_cast<size_t>(id)]; }

CommonParams CommonParams::Find(const CFFGLPluginManager& plugin) {
    CommonParams p;
    for (const CommonRow& row : CommonRows()) p.handles[static_cast<size_t>(row.id)] = plugin.FindParam(row.name);
    return p;
}

namespace {

// A row's default for the effect's subject: any value outside the three
// subjects acts as Person.
uint32_t OptionDefault(const CommonRow& row, Subject subject) {
    switch (row.subjectDefault) {
    case SubjectDefault::Scope: return subject == Subject::FullFrame ? 0u : 1u;       // "Full Frame" : "Person"
    case SubjectDefault::MaskSource: return subject == Subject::LumaKeyed ? 1u : 0u;  // "Luma Key" : "Alpha (KyrAlpha)"
    case SubjectDefault::None: break;
    }
    return static_cast<uint32_t>(row.defaultValue);
}

}  // namespace

void FXBase::AddCommonParameters(const EffectSetup& setup, const std::string& effectSource) {
    // An effect with its own motion controls keeps them; otherwise the
    // framework adds the motion group and turns the motion reveal on.
    const bool withMotion = FindParamIndex(RowOf(Common::MotionSens).name) < 0;
    if (withMotion) motionReveal = motionEnabled = true;
    genericInertia = setup.inertia == InertiaUse::Generic ||
                     (setup.inertia == InertiaUse::FromText && assembly::WantsGenericInertia(effectSource));
    const DebrisRoute* route = requested.debris.get();
    for (const CommonRow& row : CommonRows()) {
        const bool add = row.added == Added::Always || (row.added == Added::WithMotion && withMotion) ||
                         (row.added == Added::With3D && setup.make3D);
        if (!add) continue;
        switch (row.kind) {
        case CommonKind::Range:
            AddParam(ParamRange::Create(row.name, row.defaultValue, {row.min, row.max}));
            break;
        case CommonKind::Option: AddParam(ParamOption::Create(row.name, row.labels, OptionDefault(row, setup.subject))); break;
        case CommonKind::Materials:
            AddParam(ParamOption::Create(row.name, route ? route->MaterialLabels() : kNoMaterials, 0));
            break;
        }
    }

    // Hosts show blanks where the names (and the uniforms) have underscores.
    for (uint32_t i = 0; i < GetNumParams(); ++i) {
        std::string shown = GetParam(i)->GetName();
        for (char& c : shown)
            if (c == '_') c = ' ';
        SetParamDisplayName(i, shown, false);
    }
}
