// plugMain's dispatcher: every host call enters here. Pointers and indices
// from the host are checked before anything reaches a plugin object, so
// null records, unknown instance IDs and unknown codes get a defined result.
//
// Threads. The plugin starts none and expects the host's calls for one
// instance one at a time, with the host's GL context current on the calling
// thread for instantiation, frames and deinstantiation (a frame in any other
// context is refused). Calls for different instances may come from
// different threads: the registry of live instances is guarded by a mutex,
// and the program cache by its own. Everything else process-wide (the
// parameter-only instance, GLEW, the target pool, the pass timer and the
// performance log's state) is touched only by instantiation, frames and
// deinitialisation, which a host makes from its render thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "FFGLPluginInfo.h"
#include "platform/Platform.h"

namespace {

// Set by the CFFGLPluginInfo constructor and not owned here. While it is null no instance can be
// created and the info codes answer with null.
const CFFGLPluginInfo* g_pluginInfo = nullptr;
FFGLLogFunc g_logCallback = nullptr;

// The parameter-only instance: answers metadata and supplies defaults; it
// never sees a GL context.
// Owned here, so that unloading the library frees it even when the host
// never deinitialised.
std::unique_ptr<CFFGLPlugin> g_defaultInstance;

// Instances handed to the host; an ID the host sends that is not in here
// is refused instead of being dereferenced.
struct Registry {
    // Guards `live`, whose entries are compared as addresses and never dereferenced.
    std::mutex mutex;
    std::unordered_set<const void*> live;
};
Registry& Instances() {
    // Built on first use, which the language makes thread-safe, so it does not depend on the order
    // in which static objects are constructed.
    static Registry registry;
    return registry;
}
bool IsLive(const void* id) {
    Registry& r = Instances();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The lock ends with the return, so the answer holds only as long as the host does not
    // deinstantiate the same instance at the same time.
    return r.live.count(id) != 0;
}
void Register(const void* id) {
    Registry& r = Instances();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.insert(id);
}
void Unregister(const void* id) {
    Registry& r = Instances();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(id);
}

enum class GlewState { NotTried, Ready, Failed };
// Moves away from NotTried once and then stays: after a failure, every later instantiation fails
// without another attempt.
GlewState g_glewState = GlewState::NotTried;

using ffgl::FailPointer;
using ffgl::MixedFloat;
using ffgl::MixedPtr;
using ffgl::MixedU32;

// Returns a new instance owned by the caller, or null.
CFFGLPlugin* CreateFromFactory() {
    if (!g_pluginInfo || !g_pluginInfo->GetFactoryMethod()) return nullptr;
    CFFGLPlugin* instance = nullptr;
    if (g_pluginInfo->GetFactoryMethod()(&instance) != ffgl::kSuccess) {
        // The factory may have stored an object before it failed; deleting null does nothing.
        delete instance;
        return nullptr;
    }
    return instance;
}

CFFGLPlugin* DefaultInstance() {
    // Created on first need. A failed creation leaves the pointer null, so the next call tries
    // again.
    if (!g_defaultInstance) g_defaultInstance.reset(CreateFromFactory());
    return g_defaultInstance.get();
}

CFFGLPlugin* LiveInstance(void* id) {
    // The ID is looked up before the cast, so an address the registry does not know is never used
    // as an object.
    if (!id || !IsLive(id)) return nullptr;
    return static_cast<CFFGLPlugin*>(id);
}

// For codes that answer from the instance when one is given, else from the
// parameter-only instance.
CFFGLPlugin* InstanceOrDefault(void* id) {
    // An unknown ID is not an error here: it gets the same answer as no ID at all.
    CFFGLPlugin* live = LiveInstance(id);
    return live ? live : DefaultInstance();
}

// Sends the defaults through the setters the host's own changes use, so a new instance starts in a
// state those setters produce. Both instances come from the same factory, and index i must mean
// the same parameter in both.
bool StoreDefaults(CFFGLPlugin* target, CFFGLPlugin* defaults) {
    for (uint32_t i = 0; i < defaults->GetNumParams(); ++i) {
        const ffglqs::Param* p = defaults->GetParam(i);
        const FFResult r = p->IsTextType() ? target->SetTextParameter(i, p->GetDefaultText().c_str())
                                           : target->SetFloatParameter(i, p->GetDefault());
        // Only kFail stops the copy; other result codes count as stored.
        if (r == ffgl::kFail) return false;
    }
    return true;
}

FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    if (!viewport) return FailPointer();
    // Also makes sure that g_defaultInstance is set, because StoreDefaults below dereferences it.
    if (!DefaultInstance()) return FailPointer();
    CFFGLPlugin* instance = CreateFromFactory();
    if (!instance) return FailPointer();
    if (!StoreDefaults(instance, g_defaultInstance.get())) {
        delete instance;
        return FailPointer();
    }
    // Loading the entry points needs a current GL context, which the host provides for
    // instantiation but need not for kInitialiseV2. It must also come before InitGL.
    if (g_glewState == GlewState::NotTried)
        g_glewState = platform::InitialiseGlew() ? GlewState::Ready : GlewState::Failed;
    if (g_glewState != GlewState::Ready) {
        delete instance;
        return FailPointer();
    }
    if (instance->InitGL(viewport) != ffgl::kSuccess) {
        // DeInitGL runs even after a failed InitGL, so a plugin's DeInitGL must cope with an
        // instance that is only partly set up.
        instance->DeInitGL();
        delete instance;
        return FailPointer();
    }
    // Registered last, so that an ID is accepted only once its instance is complete; the failure
    // paths above have nothing to unregister.
    Register(instance);
    return MixedPtr(instance);
}

FFMixed Deinstantiate(CFFGLPlugin* instance) {
    // Gives a connected instance its Disconnect if the host did not send one, while the object is
    // still whole.
    if (instance->IsConnected()) {
        instance->Disconnect();
        instance->SetConnected(false);
    }
    // Must come before the delete: once the memory is free, another thread's new instance could
    // get the same address, and this would then erase its entry.
    Unregister(instance);
    instance->DeInitGL();
    delete instance;
    return MixedU32(ffgl::kSuccess);
}

FFMixed ProcessFrame(CFFGLPlugin* instance, ProcessOpenGLStruct* pGL) {
    if (!pGL) return MixedU32(ffgl::kFail);
    // Too few textures is a failure here, before Connect or the plugin's frame code runs.
    if (pGL->numInputTextures < instance->GetMinInputs()) return MixedU32(ffgl::kFail);
    if (pGL->numInputTextures > 0) {
        if (!pGL->inputTextures) return MixedU32(ffgl::kFail);
        // Only textures the plugin can use are checked: with a maximum of 2 and 3 supplied, a null
        // third one does not fail the frame.
        const uint32_t checked = pGL->numInputTextures < instance->GetMaxInputs() ? pGL->numInputTextures
                                                                                  : instance->GetMaxInputs();
        for (uint32_t i = 0; i < checked; ++i)
            if (!pGL->inputTextures[i]) return MixedU32(ffgl::kFail);
    }
    // A host that never sends kConnect still gets its instance connected, at the first frame that
    // passes the checks above. The result of Connect does not stop the frame.
    if (!instance->IsConnected()) {
        instance->Connect();
        instance->SetConnected(true);
    }
    return MixedU32(instance->ProcessOpenGL(pGL));
}

// Copies min(maxToWrite, length) bytes without a NUL: the host zeroes its buffer.
FFMixed WriteHostString(GetStringStruct* s, const std::string& text) {
    // A buffer without room or address fails even when the text is empty.
    if (!s || s->stringBuffer.maxToWrite == 0 || !s->stringBuffer.address) return MixedU32(ffgl::kFail);
    // Longer text is cut: "Brightness" with room for 4 bytes gives "Brig".
    const size_t n = text.size() < s->stringBuffer.maxToWrite ? text.size() : s->stringBuffer.maxToWrite;
    if (n) std::memcpy(s->stringBuffer.address, text.data(), n);
    return MixedU32(ffgl::kSuccess);
}

// Works in two modes: with a null `events` it only counts, so the host can size its array, and
// with an array it fills that and clears what it handed over.
FFMixed GetParameterEvents(CFFGLPlugin* instance, GetParamEventsStruct* s) {
    if (!s) return MixedU32(ffgl::kFail);
    // Runs in both modes and before any parameter is looked at, so events the plugin raises in it
    // are included.
    instance->OnBeforeParamEvents();
    if (!s->events) {
        uint32_t pending = 0;
        for (uint32_t i = 0; i < instance->GetNumParams(); ++i)
            if (instance->GetParam(i)->PendingEvents() != 0) ++pending;
        s->numEvents = pending;
        return MixedU32(ffgl::kSuccess);
    }
    uint32_t written = 0;
    // Stops when the array is full. With 5 parameters pending and room for 3, three are written
    // and cleared, and the other two stay pending for the next call.
    for (uint32_t i = 0; i < instance->GetNumParams() && written < s->numEvents; ++i) {
        ffglqs::Param* p = instance->GetParam(i);
        if (p->PendingEvents() == 0) continue;
        s->events[written].ParameterNumber = i;
        // Copied before ClearEvents, which would otherwise lose the flags.
        s->events[written].eventFlags = p->PendingEvents();
        p->ClearEvents();
        ++written;
    }
    // On the way in this was the room in the array; on the way out it is the number of entries
    // filled.
    s->numEvents = written;
    return MixedU32(ffgl::kSuccess);
}

// Codes whose answer comes from the parameter-only instance alone.
FFMixed DispatchMetadata(uint32_t code, FFMixed input, void* instanceID, bool* handled) {
    *handled = true;
    // Meaningful only for codes that pass a plain number; codes that pass a record read
    // PointerValue instead.
    const uint32_t index = input.UIntValue;
    switch (code) {
    case ffgl::kGetNumParameters: {
        CFFGLPlugin* d = DefaultInstance();
        return d ? MixedU32(d->GetNumParams()) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetParameterName: {
        CFFGLPlugin* d = DefaultInstance();
        const ffglqs::Param* p = d ? d->GetParam(index) : nullptr;
        return MixedPtr(p ? p->GetName().c_str() : nullptr);
    }
    case ffgl::kGetParameterDefault: {
        CFFGLPlugin* d = DefaultInstance();
        const ffglqs::Param* p = d ? d->GetParam(index) : nullptr;
        if (!p) return MixedU32(ffgl::kFail);
        // The answer is a pointer for text parameters and a float for the others, so the caller
        // has to know the parameter's type to read it.
        return p->IsTextType() ? MixedPtr(p->GetDefaultText().c_str()) : MixedFloat(p->GetDefault());
    }
    case ffgl::kGetParameterType: {
        CFFGLPlugin* d = DefaultInstance();
        const ffglqs::Param* p = d ? d->GetParam(index) : nullptr;
        return p ? MixedU32(p->GetType()) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetParameterUsage: {
        CFFGLPlugin* d = DefaultInstance();
        return (d && d->GetParam(index)) ? MixedU32(0) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetPluginCaps: {
        CFFGLPlugin* d = DefaultInstance();
        return d ? MixedU32(d->GetCapability(index)) : MixedU32(ffgl::kFalse);
    }
    case ffgl::kGetNumParameterElements: {
        // The element codes ask the host's instance first, so that elements which differ from the
        // initial ones are reported as that instance has them.
        CFFGLPlugin* d = InstanceOrDefault(instanceID);
        const ffglqs::Param* p = d ? d->GetParam(index) : nullptr;
        return p ? MixedU32(p->GetNumElements()) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetParameterElementName: {
        auto* s = static_cast<ParamElementIndexStruct*>(input.PointerValue);
        CFFGLPlugin* d = InstanceOrDefault(instanceID);
        const ffglqs::Param* p = (s && d) ? d->GetParam(s->ParameterNumber) : nullptr;
        return MixedPtr(p ? p->GetElementName(s->ElementNumber) : nullptr);
    }
    case ffgl::kGetParameterElementValue: {
        auto* s = static_cast<ParamElementIndexStruct*>(input.PointerValue);
        CFFGLPlugin* d = InstanceOrDefault(instanceID);
        const ffglqs::Param* p = (s && d) ? d->GetParam(s->ParameterNumber) : nullptr;
        float v = 0.0f;
        // GetElementValue reports through its result whether the element exists, so a real value
        // of 0 is not mistaken for a failure.
        return (p && p->GetElementValue(s->ElementNumber, &v)) ? MixedFloat(v) : MixedU32(ffgl::kFail);
    }
    case ffgl::kGetRange: {
        auto* s = static_cast<GetRangeStruct*>(input.PointerValue);
        if (!s) return MixedU32(ffgl::kFail);
        CFFGLPlugin* d = DefaultInstance();
        const ffglqs::Param* p = d ? d->GetParam(s->parameterNumber) : nullptr;
        // An unknown parameter still succeeds and gets the range 0 to 1; only a null record fails.
        s->range = p ? p->GetRange() : RangeStruct{0.0f, 1.0f};
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kGetThumbnail: return MixedU32(ffgl::kFail);  // no thumbnail
    case ffgl::kGetNumFileParameterExtensions: return MixedU32(0);
    case ffgl::kGetFileParameterExtension: return MixedPtr(nullptr);
    case ffgl::kGetParameterVisibility: {
        CFFGLPlugin* live = LiveInstance(instanceID);
        CFFGLPlugin* d = live ? live : DefaultInstance();
        const ffglqs::Param* p = d ? d->GetParam(index) : nullptr;
        if (!p) return MixedU32(ffgl::kFail);
        // A live instance answers with its present visibility. The parameter-only one can speak
        // only for the start, so it is asked for the initial state.
        return MixedU32((live ? p->IsVisible() : p->IsVisibleInitially()) ? 1u : 0u);
    }
    case ffgl::kGetNumElementSeparators: return MixedU32(0);
    case ffgl::kGetSeparatorElementIndex: return MixedU32(ffgl::kFail);
    case ffgl::kGetParamGroup: {
        auto* s = static_cast<GetStringStruct*>(input.PointerValue);
        CFFGLPlugin* d = DefaultInstance();
        const ffglqs::Param* p = (s && d) ? d->GetParam(s->parameterNumber) : nullptr;
        // A null record is refused inside WriteHostString. An unknown parameter writes an empty
        // group name and succeeds.
        return WriteHostString(s, p ? p->GetGroup() : std::string());
    }
    case ffgl::kGetPluginShortName: {
        CFFGLPlugin* d = DefaultInstance();
        return MixedPtr(d ? d->GetShortName() : nullptr);
    }
    // Lets Dispatch tell a code nobody knows from a known code that failed.
    default: *handled = false; return MixedU32(ffgl::kFail);
    }
}

// Codes that need a live instance.
FFMixed DispatchInstance(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    const uint32_t index = input.UIntValue;
    switch (code) {
    case ffgl::kGetParameterDisplay: {
        const char* text = instance->GetParameterDisplay(index);
        // This code answers with a pointer, so failure is the special pointer value and not a
        // plain kFail.
        return text ? MixedPtr(text) : FailPointer();
    }
    case ffgl::kSetParameter: {
        auto* s = static_cast<SetParameterStruct*>(input.PointerValue);
        if (!s) return MixedU32(ffgl::kFail);
        const ffglqs::Param* p = instance->GetParam(s->ParameterNumber);
        if (!p) return MixedU32(ffgl::kFail);
        // The parameter's type decides which member of NewParameterValue is read; a float's bits
        // must not be taken for a text pointer.
        if (p->IsTextType())
            return MixedU32(instance->SetTextParameter(s->ParameterNumber,
                                                       static_cast<const char*>(s->NewParameterValue.PointerValue)));
        return MixedU32(instance->SetFloatParameter(s->ParameterNumber, ffgl::FloatFromMixed(s->NewParameterValue)));
    }
    case ffgl::kGetParameter: {
        const ffglqs::Param* p = instance->GetParam(index);
        if (p && p->IsTextType()) return MixedPtr(instance->GetTextParameter(index));
        // An index without a parameter also ends up here and is left to GetFloatParameter.
        return MixedFloat(instance->GetFloatParameter(index));
    }
    case ffgl::kGetInputStatus: return MixedU32(instance->GetInputStatus(index));
    case ffgl::kProcessOpenGL: return ProcessFrame(instance, static_cast<ProcessOpenGLStruct*>(input.PointerValue));
    // The instance is deleted when this returns, so nothing after it may use the pointer.
    case ffgl::kDeinstantiateGL: return Deinstantiate(instance);
    case ffgl::kSetTime: {
        auto* t = static_cast<const double*>(input.PointerValue);
        // A NaN or infinite time is refused before it can reach the plugin's calculations.
        if (!t || !std::isfinite(*t)) return MixedU32(ffgl::kFail);
        return MixedU32(instance->SetTime(*t));
    }
    // The flag is set whatever Connect returns, so ProcessFrame does not connect a second time.
    case ffgl::kConnect: instance->SetConnected(true); return MixedU32(instance->Connect());
    // With the flag cleared, a later frame connects the instance again.
    case ffgl::kDisconnect: instance->SetConnected(false); return MixedU32(instance->Disconnect());
    case ffgl::kResize: {
        auto* v = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        return v ? MixedU32(instance->Resize(v)) : MixedU32(ffgl::kFail);
    }
    case ffgl::kSetParameterElementValue: {
        auto* s = static_cast<SetParameterElementValueStruct*>(input.PointerValue);
        if (!s) return MixedU32(ffgl::kFail);
        const ffglqs::Param* p = instance->GetParam(s->ParameterNumber);
        // Only buffer parameters take element values; this kit has none.
        return MixedU32(p && p->GetType() == ffgl::kTypeBuffer ? ffgl::kSuccess : ffgl::kFail);
    }
    case ffgl::kSetBeatInfo: {
        auto* s = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        // Both values must be finite, or neither is passed on.
        if (!s || !std::isfinite(s->bpm) || !std::isfinite(s->barPhase)) return MixedU32(ffgl::kFail);
        instance->SetBeatInfo(s->bpm, s->barPhase);
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kSetHostInfo: {
        auto* s = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (!s) return MixedU32(ffgl::kFail);
        instance->SetHostInfo(s->name, s->version);
        return MixedU32(ffgl::kSuccess);
    }
    case ffgl::kSetSampleRate: instance->SetSampleRate(index); return MixedU32(ffgl::kSuccess);
    case ffgl::kGetParameterEvents:
        return GetParameterEvents(instance, static_cast<GetParamEventsStruct*>(input.PointerValue));
    case ffgl::kEnablePluginCap: return MixedU32(ffgl::kFail);  // top-left orientation is not offered
    case ffgl::kGetParamDisplayName: {
        auto* s = static_cast<GetStringStruct*>(input.PointerValue);
        const ffglqs::Param* p = s ? instance->GetParam(s->parameterNumber) : nullptr;
        // Unlike kGetParamGroup, an unknown parameter fails here. A null record goes on to
        // WriteHostString, which refuses it.
        if (s && !p) return MixedU32(ffgl::kFail);
        return WriteHostString(s, p ? p->GetDisplayName() : std::string());
    }
    default: return MixedU32(ffgl::kFail);
    }
}

// Must list the same codes as DispatchInstance. A code handled there but left out here would go to
// DispatchMetadata and come back as kFail.
bool NeedsInstance(uint32_t code) {
    switch (code) {
    case ffgl::kGetParameterDisplay:
    case ffgl::kSetParameter:
    case ffgl::kGetParameter:
    case ffgl::kGetInputStatus:
    case ffgl::kProcessOpenGL:
    case ffgl::kDeinstantiateGL:
    case ffgl::kSetTime:
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kResize:
    case ffgl::kSetParameterElementValue:
    case ffgl::kSetBeatInfo:
    case ffgl::kSetHostInfo:
    case ffgl::kSetSampleRate:
    case ffgl::kGetParameterEvents:
    case ffgl::kEnablePluginCap:
    case ffgl::kGetParamDisplayName: return true;
    default: return false;
    }
}

}  // namespace

std::string ffgl::RegisteredPluginName() {
    if (!g_pluginInfo) return std::string();
    // Bound as a reference to the array, so that sizeof below gives the size of the whole field
    // and not that of a pointer.
    const auto& name = g_pluginInfo->GetPluginInfo()->PluginName;
    // A name that fills its field has no NUL; the search then stops at the end of the field and
    // the whole field is used.
    return std::string(name, std::find(name, name + sizeof name, '\0'));
}

CFFGLPlugin* ffgl::LiveInstanceOf(void* instanceID) { return LiveInstance(instanceID); }

// Fills both info records once and makes this object the one Dispatch answers from. The object
// must outlive the host's calls, since only its address is kept; if several are constructed, the
// last one counts.
CFFGLPluginInfo::CFFGLPluginInfo(FPCreateInstanceGL createInstance, const char* uniqueID, const char* name,
                                 uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor,
                                 uint32_t pluginType, const char* description, const char* about)
    : info(), extendedInfo(), factory(createInstance) {
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    // Fixed fields: at most 4 and 16 characters, zero-padded, no NUL when full.
    for (size_t i = 0; i < sizeof info.PluginUniqueID && uniqueID[i] != '\0'; ++i) info.PluginUniqueID[i] = uniqueID[i];
    // The record was zeroed by info() above, so the bytes after a shorter name are already the
    // padding.
    for (size_t i = 0; i < sizeof info.PluginName && name[i] != '\0'; ++i) info.PluginName[i] = name[i];
    info.PluginType = pluginType;
    extendedInfo.PluginMajorVersion = pluginMajor;
    extendedInfo.PluginMinorVersion = pluginMinor;
    // A null text becomes an empty one, so the host can read the field without a check.
    extendedInfo.Description = description ? description : "";
    extendedInfo.About = about ? about : "";
    extendedInfo.FreeFrameExtendedDataSize = 0;
    extendedInfo.FreeFrameExtendedDataBlock = nullptr;
    g_pluginInfo = this;
}

namespace ffgl {

void StoreLogCallback(FFGLLogFunc log) { g_logCallback = log; }

// Sorts a code in three steps: those for the whole plugin are answered at once, those that need an
// instance go to DispatchInstance after the ID is checked, and the rest go to DispatchMetadata.
FFMixed Dispatch(uint32_t code, FFMixed input, void* instanceID) {
    switch (code) {
    case kGetInfo: return MixedPtr(g_pluginInfo ? g_pluginInfo->GetPluginInfo() : nullptr);
    case kGetExtendedInfo: return MixedPtr(g_pluginInfo ? g_pluginInfo->GetPluginExtendedInfo() : nullptr);
    // Creating the parameter-only instance is all the initialisation there is; repeating the call
    // keeps the existing one.
    case kInitialiseV2: return MixedU32(DefaultInstance() ? kSuccess : kFail);
    case kDeinitialise:
        // Frees only the parameter-only instance. Instances the host still holds stay registered,
        // and a later metadata call creates a new default one.
        g_defaultInstance.reset();
        return MixedU32(kSuccess);
    case kInstantiateGL: return Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
    default: break;
    }
    if (NeedsInstance(code)) {
        CFFGLPlugin* instance = LiveInstance(instanceID);
        // kGetParameterDisplay answers with a pointer, so its failure has to take the pointer form
        // as well.
        if (!instance) return code == kGetParameterDisplay ? FailPointer() : MixedU32(kFail);
        return DispatchInstance(code, input, instance);
    }
    bool handled = false;
    // The ID goes along unchecked, because the few metadata codes that use it look it up
    // themselves and fall back to the parameter-only instance.
    FFMixed result = DispatchMetadata(code, input, instanceID, &handled);
    return handled ? result : MixedU32(kFail);
}

}  // namespace ffgl
