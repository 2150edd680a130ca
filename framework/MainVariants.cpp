#include "MainVariants.h"

#include "sdk/FFGLPlugin.h"
#include "shaders/AnalysisShaders.h"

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

std::string MainSources::Full() const { return header + assembly::AssembleMainSource(effectText, full); }

std::string MainSources::Vertex(const MainFeatures& features) const {
    return features.regions ? kMainRegionsVS : ffglqs::kEffectVertexShader;
}

std::string MainSources::Geometry(const MainFeatures& features) const { return features.regions ? kRegionsGS : ""; }

std::string MainSources::Fragment(const MainFeatures& features) const {
    return header + assembly::AssembleMainSource(effectText, features.Apply(full));
}

ShaderProgram* MainVariants::Get(const MainFeatures& features, const MainSources& sources, bool background) {
    const int i = features.Index();
    ShaderProgram& p = programs[i];
    if (p.IsReady()) return &p;
    if (failed[i]) return nullptr;
    if (p.label.empty()) p.label = features.Label();
    if (p.IsPending()) {
        const ShaderProgram::Background state = p.PollBackgroundCompile();
        failed[i] = state == ShaderProgram::Background::Failed;
        return state == ShaderProgram::Background::Ready ? &p : nullptr;
    }
    if (background) {
        const ShaderProgram::Background state =
            p.BeginBackgroundCompile(sources.Vertex(features), sources.Geometry(features), sources.Fragment(features));
        failed[i] = state == ShaderProgram::Background::Failed;
        return state == ShaderProgram::Background::Ready ? &p : nullptr;
    }
    if (compiledThisFrame) return nullptr;
    compiledThisFrame = true;
    const std::string vertex = sources.Vertex(features);
    const std::string geometry = sources.Geometry(features);
    const std::string fragment = sources.Fragment(features);
    if (!p.Compile(vertex.c_str(), geometry.empty() ? nullptr : geometry.c_str(), fragment.c_str())) {
        failed[i] = true;
        return nullptr;
    }
    return &p;
}

void MainVariants::Release() {
    for (int i = 0; i < MainFeatures::kCount; ++i) {
        programs[i].Release();
        failed[i] = false;
    }
}
