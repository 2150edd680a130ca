/*
 * Declares this effect's own controls, installs the Light debris system, then passes its fragment
 * text and traits to the base class.
 */
#include "KETA_Strataflux.h"

#include "debris/DebrisSystem.h"

using ffglqs::ParamRange;

KETA_Strataflux::KETA_Strataflux() {
    AddParam(ParamRange::Create("Columns", 160.0f, {30.0f, 400.0f}));
    AddParam(ParamRange::Create("Glitch", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Gold", 0.85f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Blue", 0.4f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Rate", 8.0f, {0.0f, 30.0f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    UseDebris(debris::MakeDebrisSystem(debris::DebrisMaterialId::Light));
    // InertiaUse::Generic turns generic inertia on without searching the effect text for it.
    SetupEffect(kStratafluxFS, {.make3D = true, .subject = Subject::Person, .inertia = InertiaUse::Generic});
}
