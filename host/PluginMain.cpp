// What the library declares about itself, and its factory. The exported
// entry points are the kit's (sdk/FFGLExports.cpp).
#include "effects/KETA_Strataflux.h"
#include "sdk/FFGLPluginInfo.h"

namespace {

FFResult CreateStrataflux(CFFGLPlugin** ppOutInstance) {
    if (!ppOutInstance) return ffgl::kFail;
    *ppOutInstance = new KETA_Strataflux();
    return ffgl::kSuccess;
}

const CFFGLPluginInfo g_pluginInfo(CreateStrataflux, "KX3T", "Kyr Strataflux", 2, 1, 1, 0, ffgl::kEffect, "", "");

}  // namespace
