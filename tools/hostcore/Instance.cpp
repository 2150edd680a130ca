/*
 * Runs one plugin instance from creation to readback. Open builds the output framebuffer and then
 * the instance; each frame fills the input textures, sends time and beat, clears the output and
 * has the host draw into it, and Output reads the result. Set, Resize and Frame go through the
 * host pointer that Open stores, so Open must succeed first.
 */
#include "Instance.h"

#include <algorithm>
#include <cmath>

namespace hostcore {

bool Instance::Open(const PluginHost& plugin, uint32_t width, uint32_t height, std::string* error,
                    uint32_t outputWidth, uint32_t outputHeight, GLenum outputFormat) {
    // Comes before `host` is replaced, because an instance still open has to be deinstantiated
    // through its own host.
    Close();
    host = &plugin;
    // Each zero falls back separately: 1280x720 with an output of 0x360 draws into 1280x360.
    const uint32_t ow = outputWidth ? outputWidth : width, oh = outputHeight ? outputHeight : height;
    if (!output.Create(ow, oh, outputFormat)) {
        if (error) *error = "cannot make a " + std::to_string(ow) + "x" + std::to_string(oh) + " framebuffer";
        return false;
    }
    inputs = plugin.InputCount();
    instance = plugin.Instantiate(width, height);
    if (!instance) {
        if (error) *error = "the plugin refused to instantiate (see its messages above)";
        return false;
    }
    return true;
}

uint32_t Instance::Close() {
    // `host` is touched only when an instance exists, so this also works before Open, after a
    // failed one, or twice.
    const uint32_t result = instance ? host->Deinstantiate(instance) : ffgl::kSuccess;
    instance = nullptr;
    input.Release();
    secondInput.Release();
    output.Release();
    return result;
}

uint32_t Instance::Set(uint32_t index, float value) { return host->SetFloat(instance, index, value); }

bool Instance::Set(const std::string& name, float value) {
    const int index = host->FindParameter(name);
    return index >= 0 && Set(static_cast<uint32_t>(index), value) == ffgl::kSuccess;
}

uint32_t Instance::Resize(uint32_t width, uint32_t height, bool* made) {
    const uint32_t result = host->Resize(instance, width, height);
    const bool ok = SetOutputSize(width, height);
    if (made) *made = ok;
    return result;
}

bool Instance::SetOutputSize(uint32_t width, uint32_t height) {
    // Read before the release, so the new framebuffer keeps the format chosen in Open.
    const GLenum format = output.Format();
    output.Release();
    return output.Create(width, height, format);
}

uint32_t Instance::Frame(const Image& picture, double seconds, const Image* second) {
    if (inputs >= 2) {
        const Image& other = second ? *second : picture;
        const std::vector<uint8_t> pixels = ToBottomUp(other);
        const uint32_t w = static_cast<uint32_t>(other.width), h = static_cast<uint32_t>(other.height);
        if (secondInput.Record().Width != w || secondInput.Record().Height != h)
            secondInput.Create(w, h, pixels.data(), AllocatedWidth(w), AllocatedHeight(h));
        else
            secondInput.Upload(pixels.data());
    }
    return Frame(ToBottomUp(picture).data(), picture.width, picture.height, seconds);
}

uint32_t Instance::Frame(const uint8_t* bottomUp, int width, int height, double seconds) {
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Allocation and margin count only when a texture is created; a frame of unchanged size reuses
    // the existing one.
    if (input.Record().Width != w || input.Record().Height != h)
        input.Create(w, h, bottomUp, AllocatedWidth(w), AllocatedHeight(h));
    else
        input.Upload(bottomUp);
    if (sendsTime) host->SetTime(instance, seconds);
    if (beatsPerMinute > 0.0) {
        // The phase runs from 0 to 1 over four beats: at 120 bpm, 3 seconds is 6 beats, 1.5 bars,
        // phase 0.5.
        const double beats = seconds * beatsPerMinute / 60.0;
        host->SetBeat(instance, static_cast<float>(beatsPerMinute), static_cast<float>(std::fmod(beats / 4.0, 1.0)));
    }
    output.BindAndClear();
    if (aroundProcess) aroundProcess(true);
    const uint32_t result = Process();
    if (aroundProcess) aroundProcess(false);
    return result;
}

uint32_t Instance::Process() {
    // Without a second texture, the first input fills both records.
    const bool second = secondInput.Record().Width != 0;
    const FFGLTextureStruct records[2] = {input.Record(), second ? secondInput.Record() : input.Record()};
    return host->ProcessFrame(instance, records, std::min<uint32_t>(inputs, 2), output.Fbo());
}

Image Instance::Output() const {
    return FromBottomUp(static_cast<int>(output.Width()), static_cast<int>(output.Height()), output.Read());
}

}  // namespace hostcore
