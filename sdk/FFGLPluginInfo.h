// Plugin registration and the plugMain dispatcher.
//
// One CFFGLPluginInfo object, defined at namespace scope by the plugin,
// registers the plugin during static initialisation. The exported entry
// points forward to Dispatch and StoreLogCallback.
#pragma once

#include <cstdint>
#include <string>

#include "FFGLPlugin.h"
#include "FFGLTypes.h"

// Creates one plugin object on the heap; no GL context may be current.
typedef FFResult (*FPCreateInstanceGL)(CFFGLPlugin** ppOutInstance);

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FPCreateInstanceGL factory, const char* uniqueID, const char* name, uint32_t apiMajor,
                    uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t pluginType,
                    const char* description, const char* about);

    const PluginInfoStruct* GetPluginInfo() const { return &info; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo; }
    FPCreateInstanceGL GetFactoryMethod() const { return factory; }

private:
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
    FPCreateInstanceGL factory;
};

namespace ffgl {

// The FFGL 2.1 dispatcher behind plugMain.
FFMixed Dispatch(uint32_t code, FFMixed input, void* instanceID);

// The host's log function. Stored process-wide; nothing calls it.
void StoreLogCallback(FFGLLogFunc log);

// The name field of the registered plugin-information record (at most 16
// characters), or empty when none is registered.
std::string RegisteredPluginName();

// The instance behind an ID the dispatcher handed a host, or null for any
// other pointer (for a test build's extra entries).
CFFGLPlugin* LiveInstanceOf(void* instanceID);

}  // namespace ffgl
