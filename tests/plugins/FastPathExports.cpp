// The checked build's entries for the fast-path tests: which fast paths an
// instance takes, and what its effect pass has drawn so far. Both sides are
// built from the same headers, so the records cross as they are.
#include "framework/FXBase.h"
#include "sdk/FFGLPluginInfo.h"
#include "sdk/FFGLTypes.h"

namespace {
FXBase* EffectOf(void* instance) { return dynamic_cast<FXBase*>(ffgl::LiveInstanceOf(instance)); }
}  // namespace

// 1 when `instance` is a live effect instance and now draws by `paths`.
FFGL_EXPORT int FFGL_CALL KyrSetFastPaths(void* instance, const FastPaths* paths) {
    FXBase* fx = EffectOf(instance);
    if (!fx || !paths) return 0;
    fx->SetFastPaths(*paths);
    return 1;
}

// 1 when `instance` is a live effect instance; its counts in `counts`.
FFGL_EXPORT int FFGL_CALL KyrEffectPassCounts(void* instance, EffectPassCounts* counts) {
    FXBase* fx = EffectOf(instance);
    if (!fx || !counts) return 0;
    *counts = fx->EffectPassCountsSoFar();
    return 1;
}
