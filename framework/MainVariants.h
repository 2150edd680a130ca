// Variants of the main program, each without the features that are off in
// a frame (the studio 3D step, the motion reveal, one of the two inertia
// reads or the inertia altogether, the volume light): on a GPU that pays for code behind a
// false test, a switched-off feature then costs nothing. Variants are
// compiled on first need, at most one a frame, and shared through the
// program cache like every program. Where the driver compiles in the
// background (parallel shader compilation) a variant is started and the
// full program draws the frames until it is ready, so a knob turned live
// never waits for a compile; elsewhere the variant is compiled when first
// needed. A variant may also carry the region stage, for a main pass drawn
// by regions; its fragment stage is the variant's own.
#pragma once

#include <string>
#include <vector>

#include "ProgramAssembly.h"
#include "gl/Program.h"

// The features of the main program a frame uses.
struct MainFeatures {
    bool studio3D = true;
    bool reveal = true;
    bool inertia = true;
    bool lowPass = false;  // the inertia reads the low-pass field, not the nine taps
    bool volume = true;    // the library's volume light
    bool regions = false;  // drawn by regions (a geometry stage picks them); the fragment stage is the same

    static constexpr int kCount = 64;
    // The variant's program label ("main variant: 3D reveal ...").
    std::string Label() const;
    int Index() const {
        return (studio3D ? 1 : 0) | (reveal ? 2 : 0) | (inertia ? 4 : 0) | (lowPass ? 8 : 0) | (volume ? 16 : 0) |
               (regions ? 32 : 0);
    }
    // The assembly switches of this variant, from the effect's own.
    assembly::Switches Apply(assembly::Switches full) const;
};

// The texts the main program and its variants are built from, fixed once
// the effect is set up: the kit's fragment header, the effect's own text
// and the full program's assembly switches.
struct MainSources {
    std::string header;
    std::string effectText;
    assembly::Switches full;

    // The program of a variant.
    gl::ProgramDesc Variant(const MainFeatures& features) const;
};

class MainVariants {
public:
    // The variant's program when it is ready, else null (the full program
    // draws). Asks for it on the way: starts its compile in the background,
    // or compiles it now when the driver cannot (`background` false), one
    // such compile a frame. A failure stays until Release.
    gl::ShaderProgram* Get(const MainFeatures& features, const MainSources& sources, bool background);
    // A new frame: it may compile one variant.
    void BeginFrame() { compiledThisFrame = false; }
    // Asks for the first of `next` (variants a live change may lead to)
    // not asked for yet, as Get does; false when every one was.
    bool BuildAhead(const std::vector<MainFeatures>& next, const MainSources& sources, bool background);
    bool IsReady(const MainFeatures& features) const { return programs[features.Index()].IsReady(); }
    void Release();

private:
    gl::Program programs[MainFeatures::kCount];
    bool compiledThisFrame = false;
};
