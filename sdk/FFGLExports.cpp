// The only two symbols a plugin library exports. Compiled into each plugin
// module next to that plugin's registration.
#include "FFGLPluginInfo.h"

FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instanceID) {
    return ffgl::Dispatch(code, input, instanceID);
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogFunc log) { ffgl::StoreLogCallback(log); }
