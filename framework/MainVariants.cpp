/*
 * Picks, builds and hands out the main program without the features a frame leaves off. A
 * MainFeatures value gives both the slot in the program table and the switches the source is
 * assembled with; Get moves that slot from unbuilt to ready or failed, and BuildAhead feeds it
 * likely variants early. Foreground compiles share one allowance a frame, which BeginFrame renews.
 */
#include "MainVariants.h"

#include "sdk/FFGLPlugin.h"
#include "framework/shaders/Shaders.h"

// A variant can only take features away: one the effect lacks stays off whatever the frame asks.
// The regions flag has no switch, as it changes only the vertex and geometry stages.
assembly::Switches MainFeatures::Apply(assembly::Switches full) const {
    full.make3D = full.make3D && studio3D;
    full.motionReveal = full.motionReveal && reveal;
    full.genericInertia = full.genericInertia && inertia;
    full.inertiaRoute = lowPass ? assembly::InertiaRoute::LowPass : assembly::InertiaRoute::Taps;
    full.volumeLight = full.volumeLight && volume;
    return full;
}

std::string MainFeatures::Label() const {
    std::string text = "main variant:";
    if (studio3D) text += " 3D";
    if (reveal) text += " reveal";
    if (inertia) text += lowPass ? " inertia-low-pass" : " inertia-taps";
    if (volume) text += " volume";
    if (regions) text += " regions";
    return text;
}

gl::ProgramDesc MainSources::Variant(const MainFeatures& features) const {
    // Without its fragment text, which is made only when the program is built.
    gl::ProgramDesc desc;
    desc.vertex.text = features.regions ? kMainRegionsVS : ffglqs::kEffectVertexShader;
    desc.geometry.text = features.regions ? kRegionsGS : nullptr;
    desc.label = features.Label();
    return desc;
}

gl::ShaderProgram* MainVariants::Get(const MainFeatures& features, const MainSources& sources, bool background) {
    // The default features, for example, give slot 1 + 2 + 4 + 16 = 23.
    gl::Program& p = programs[features.Index()];
    switch (p.GetState()) {
    case gl::Program::State::Ready: return &p.Get();
    case gl::Program::State::Failed: return nullptr;
    case gl::Program::State::Pending: break;
    case gl::Program::State::Unbuilt:
        if (!background && compiledThisFrame) return nullptr;
        break;
    }
    gl::ProgramDesc desc = sources.Variant(features);
    // A pending build is only moved along, so the costly assembly of the fragment text is skipped.
    if (p.GetState() == gl::Program::State::Pending) {
        p.BuildInBackground(desc);
        return p.IsReady() ? &p.Get() : nullptr;
    }
    // Must outlive the build calls below, since the description holds only a pointer into it.
    const std::string fragment =
        sources.header + assembly::AssembleMainSource(sources.effectText, features.Apply(sources.full));
    desc.fragment.text = fragment.c_str();
    if (background) {
        p.BuildInBackground(desc);
    } else {
        // Set before the build, so a compile that fails uses up the frame's allowance too.
        compiledThisFrame = true;
        p.Build(desc);
    }
    return p.IsReady() ? &p.Get() : nullptr;
}

bool MainVariants::BuildAhead(const std::vector<MainFeatures>& next, const MainSources& sources, bool background) {
    for (const MainFeatures& f : next) {
        // Pending variants are passed over as well: it is Get that moves them along.
        if (programs[f.Index()].GetState() != gl::Program::State::Unbuilt) continue;
        // This frame has compiled its one variant already: the next frame asks.
        if (!background && compiledThisFrame) return true;
        Get(f, sources, background);
        return true;
    }
    return false;
}

void MainVariants::Release() {
    for (gl::Program& p : programs) p.Release();
}
