// The only two symbols a plugin library exports. Compiled into each plugin
// module next to that plugin's registration.
#include "FFGLPluginInfo.h"

// Nothing may unwind into a host: any exception (an allocation that failed,
// say) ends the call with the failure code.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(uint32_t code, FFMixed input, void* instanceID) {
    try {
        return ffgl::Dispatch(code, input, instanceID);
    } catch (...) {
        return ffgl::FailPointer();
    }
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogFunc log) { ffgl::StoreLogCallback(log); }
