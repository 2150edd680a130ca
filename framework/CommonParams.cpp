// The block of host parameters every effect of the framework shows after
// its own: motion reveal, studio 3D, debris, edge smoothing, inertia,
// subject selection and render scale.
#include "FXBase.h"
#include "ProgramAssembly.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Without a debris system the Material option has nothing to choose.
const std::vector<std::string> kNoMaterials = {"None"};

}  // namespace

void FXBase::AddCommonParameters(const EffectSetup& setup, const std::string& effectSource) {
    const Subject subject = setup.subject;
    // An effect with its own motion controls keeps them; otherwise the
    // framework adds the motion group and turns the motion reveal on.
    if (FindParamIndex("Motion_Sens") < 0) {
        AddParam(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
        motionReveal = true;
        motionEnabled = true;
    }
    genericInertia = setup.inertia == InertiaUse::Generic ||
                     (setup.inertia == InertiaUse::FromText && assembly::WantsGenericInertia(effectSource));
    if (setup.make3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));

    // Any value outside the three subjects acts as Person.
    const uint32_t scopeDefault = subject == Subject::FullFrame ? 0u : 1u;      // "Full Frame" : "Person"
    const uint32_t maskSourceDefault = subject == Subject::LumaKeyed ? 1u : 0u;  // "Luma Key" : "Alpha (KyrAlpha)"
    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    const DebrisRoute* route = output.Debris();
    AddParam(ParamOption::Create("Material", route ? route->MaterialLabels() : kNoMaterials, 0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", {"Full Frame", "Person"}, scopeDefault));
    AddParam(ParamOption::Create("Mask_Source", {"Alpha (KyrAlpha)", "Luma Key"}, maskSourceDefault));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    // Hosts show blanks where the names (and the uniforms) have underscores.
    for (uint32_t i = 0; i < GetNumParams(); ++i) {
        std::string shown = GetParam(i)->GetName();
        for (char& c : shown)
            if (c == '_') c = ' ';
        SetParamDisplayName(i, shown, false);
    }
}
