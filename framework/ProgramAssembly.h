// Turns an effect's fragment text into the sources the framework compiles:
// the main program (renamed entry, inertia-displaced i_uv, switches,
// framework globals, safe math, common library, wrapper main) and the
// optional pre and state programs. Text work only; runs without GL.
#pragma once

#include <string>

namespace assembly {

// Which reads of the body's displacement the generic inertia keeps
// (FX_INERTIA_ROUTE): the nine taps of small outputs, the low-pass field of
// large ones, or both with the choice made per frame (the full program).
enum class InertiaRoute { Taps = 1, LowPass = 2, Both = 3 };

struct Switches {
    bool genericInertia = false;  // FX_GENERIC_INERTIA
    bool make3D = false;          // FX_MAKE_3D
    bool motionReveal = false;    // FX_MOTION_REVEAL
    InertiaRoute inertiaRoute = InertiaRoute::Both;  // FX_INERTIA_ROUTE
    bool volumeLight = true;                          // FX_VOLUME_LIGHT
};

// True when every call of the library's volume light (vol3D, vol3DPM) in the
// effect's text passes exactly `amount` as its last argument: then the
// light is off whenever that value is.
bool VolumeAmountIsAlways(const std::string& effectSource, const std::string& amount);

enum class PassKind { Pre, State };

// On unless the effect reads the body physics itself ("bodyVel" or
// "inertia" anywhere in its text, comments included).
bool WantsGenericInertia(const std::string& effectSource);

// Renames calls of `builtin` to `replacement` in place. A call is the name
// not preceded by a letter, digit, '.' or '_', followed (after blanks and
// tabs only) by '('.
void ReplaceCall(std::string& text, const char* builtin, const char* replacement);

// The seven rows, in order: smoothstep normalize sqrt pow atan log2 log.
std::string RewriteSafeMath(std::string text);

// Replaces every occurrence, left to right, resuming after the replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

std::string AssembleMainSource(const std::string& effectSource, const Switches& switches);
std::string AssemblePassSource(const std::string& effectSource, PassKind kind);

extern const char* const kMainPrelude;
extern const char* const kPrePrelude;
extern const char* const kStatePrelude;
extern const char* const kWrapperMain;
extern const char* const kPreMain;
extern const char* const kStateMain;

}  // namespace assembly
