// libFuzzer target: the bytes are a sequence of host calls into plugMain,
// the plugin linked in. Raw calls (any code, integer or struct-shaped
// input, live or bogus instance IDs) mix with well-formed instantiations
// and tiny frames, in one headless GL context. Every instance made is
// dropped at the end of the input, so inputs do not leak into each other.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKYR_FUZZ=ON -DKYR_WERROR=OFF
//   cmake --build build-fuzz --target plugmain_fuzz -j2
//   ./build-fuzz/tests/fuzz/plugmain_fuzz -max_total_time=3600 corpus/
#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostcore/HeadlessGL.h"
#include "hostcore/HostGL.h"
#include "sdk/FFGLTypes.h"

extern "C" FFMixed plugMain(uint32_t code, FFMixed input, void* instanceID);

namespace {

class Reader {
public:
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool More() const { return at < size; }
    uint8_t U8() { return at < size ? data[at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
        return v;
    }
    float F32() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    void Fill(void* out, size_t n) {
        auto* p = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; ++i) p[i] = U8();
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

FFMixed U32(uint32_t v) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.UIntValue = v;
    return m;
}
FFMixed Ptr(const void* p) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

hostcore::HeadlessGL& Context() {
    static std::unique_ptr<hostcore::HeadlessGL> gl = [] {
        std::string error;
        auto made = hostcore::HeadlessGL::Create(&error);
        if (!made) __builtin_trap();
        return made;
    }();
    return *gl;
}

// Codes whose input is a pointer: an integer there would be a garbage
// address (no plugin can check one), so those get null or a struct.
bool TakesPointer(uint32_t code) {
    switch (code) {
    case ffgl::kSetParameter: case ffgl::kProcessOpenGL: case ffgl::kInstantiateGL: case ffgl::kSetTime:
    case ffgl::kResize: case ffgl::kGetParameterElementName: case ffgl::kGetParameterElementValue:
    case ffgl::kSetParameterElementValue: case ffgl::kSetBeatInfo: case ffgl::kSetHostInfo: case ffgl::kGetRange:
    case ffgl::kGetThumbnail: case ffgl::kGetParameterEvents: case ffgl::kGetParamGroup:
    case ffgl::kGetParamDisplayName:
        return true;
    default: return false;
    }
}

// Codes whose struct holds pointers of its own (inputs, texts, buffers to
// write into): only the well-formed operations below send them.
bool HasNestedPointers(uint32_t code) {
    switch (code) {
    case ffgl::kProcessOpenGL: case ffgl::kInstantiateGL: case ffgl::kDeinstantiateGL: case ffgl::kSetHostInfo:
    case ffgl::kGetThumbnail: case ffgl::kGetParameterEvents: case ffgl::kGetParamGroup:
    case ffgl::kGetParamDisplayName:
        return true;
    default: return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Context().MakeCurrent();
    Reader in(data, size);
    std::vector<void*> live;
    alignas(8) uint8_t scratch[256];
    for (int step = 0; step < 48 && in.More(); ++step) {
        const uint8_t op = in.U8() % 8;
        void* instance = nullptr;
        if (!live.empty() && in.U8() % 4 != 0)
            instance = live[in.U8() % live.size()];
        else if (in.U8() % 2)
            instance = scratch;  // an ID the plugin never handed out
        switch (op) {
        case 0: {  // any code with an integer input, or null where it takes a pointer
            const uint32_t code = in.U8() % 64;
            if (code == ffgl::kDeinstantiateGL || code == ffgl::kInstantiateGL) break;
            plugMain(code, TakesPointer(code) ? Ptr(nullptr) : U32(in.U32()), instance);
            break;
        }
        case 1: {  // any code with a struct-shaped input of fuzz bytes
            const uint32_t code = in.U8() % 64;
            if (HasNestedPointers(code)) break;
            in.Fill(scratch, sizeof scratch);
            plugMain(code, Ptr(scratch), instance);
            break;
        }
        case 2: {  // instantiate
            if (live.size() >= 3) break;
            FFGLViewportStruct viewport{in.U32() % 64, in.U32() % 64, in.U32() % 4096, in.U32() % 4096};
            FFMixed r = plugMain(ffgl::kInstantiateGL, Ptr(&viewport), nullptr);
            if (r.UIntValue != ffgl::kFail && r.PointerValue) live.push_back(r.PointerValue);
            break;
        }
        case 3: {  // deinstantiate a live instance
            if (live.empty()) break;
            const size_t k = in.U8() % live.size();
            plugMain(ffgl::kDeinstantiateGL, U32(0), live[k]);
            live.erase(live.begin() + static_cast<long>(k));
            break;
        }
        case 4: {  // set a parameter to any float
            SetParameterStruct p{};
            p.ParameterNumber = in.U8() % 32;
            p.NewParameterValue.UIntValue = in.U32();
            plugMain(ffgl::kSetParameter, Ptr(&p), instance);
            break;
        }
        case 5: {  // a tiny frame, record possibly broken
            const uint32_t w = 1 + in.U8() % 12, h = 1 + in.U8() % 12;
            hostcore::HostTexture texture;
            std::vector<uint8_t> pixels(w * h * 4);
            in.Fill(pixels.data(), pixels.size());
            texture.Create(w, h, pixels.data());
            hostcore::HostFramebuffer target;
            target.Create(w, h);
            target.BindAndClear();
            FFGLTextureStruct record = texture.Record();
            if (in.U8() % 4 == 0) record.Width = in.U32();
            if (in.U8() % 4 == 0) record.HardwareHeight = in.U32();
            FFGLTextureStruct* records[1] = {in.U8() % 8 ? &record : nullptr};
            ProcessOpenGLStruct frame{static_cast<uint32_t>(in.U8() % 3), records, target.Fbo()};
            plugMain(ffgl::kProcessOpenGL, Ptr(&frame), instance);
            while (glGetError() != GL_NO_ERROR) {
            }
            break;
        }
        case 6: {  // time and beat
            double t;
            in.Fill(&t, sizeof t);
            plugMain(ffgl::kSetTime, Ptr(&t), instance);
            SetBeatinfoStruct beat{in.F32(), in.F32()};
            plugMain(ffgl::kSetBeatInfo, Ptr(&beat), instance);
            break;
        }
        default: {  // host information with texts of fuzz bytes
            char name[32], version[32];
            in.Fill(name, sizeof name);
            in.Fill(version, sizeof version);
            name[31] = version[31] = '\0';
            SetHostinfoStruct info{};
            info.name = name;
            info.version = version;
            plugMain(ffgl::kSetHostInfo, Ptr(&info), instance);
            break;
        }
        }
    }
    for (void* instance : live) plugMain(ffgl::kDeinstantiateGL, U32(0), instance);
    return 0;
}
