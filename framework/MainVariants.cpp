#include "MainVariants.h"

#include <atomic>

assembly::Switches MainFeatures::Apply(assembly::Switches full) const {
    full.make3D = full.make3D && studio3D;
    full.motionReveal = full.motionReveal && reveal;
    full.genericInertia = full.genericInertia && inertia;
    full.inertiaRoute = lowPass ? assembly::InertiaRoute::LowPass : assembly::InertiaRoute::Taps;
    return full;
}

ShaderProgram* MainVariants::Ready(const MainFeatures& features) {
    ShaderProgram& p = programs[features.Index()];
    return p.IsReady() ? &p : nullptr;
}

ShaderProgram* MainVariants::Compile(const MainFeatures& features, const std::string& vertex,
                                     const std::string& fragment) {
    const int i = features.Index();
    if (programs[i].IsReady()) return &programs[i];
    if (failed[i]) return nullptr;
    if (!programs[i].Compile(vertex, fragment)) {
        failed[i] = true;
        return nullptr;
    }
    return &programs[i];
}

void MainVariants::Release() {
    for (int i = 0; i < MainFeatures::kCount; ++i) {
        programs[i].Release();
        failed[i] = false;
    }
}

namespace framework::testing {
namespace {
std::atomic<bool> g_variantsEnabled{true};
}
void SetMainVariantsEnabled(bool enabled) { g_variantsEnabled = enabled; }
bool MainVariantsEnabled() { return g_variantsEnabled; }
}  // namespace framework::testing
