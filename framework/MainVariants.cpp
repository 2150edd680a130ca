#include "MainVariants.h"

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

ShaderProgram* MainVariants::Get(const MainFeatures& features, const std::string& vertex, const std::string& geometry,
                                 const SourceOf& fragment, bool background) {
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
        const ShaderProgram::Background state = p.BeginBackgroundCompile(vertex, geometry, fragment(features));
        failed[i] = state == ShaderProgram::Background::Failed;
        return state == ShaderProgram::Background::Ready ? &p : nullptr;
    }
    if (compiledThisFrame) return nullptr;
    compiledThisFrame = true;
    const std::string source = fragment(features);
    if (!p.Compile(vertex.c_str(), geometry.empty() ? nullptr : geometry.c_str(), source.c_str())) {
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
