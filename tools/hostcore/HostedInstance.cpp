/*
 * Runs one instance of a plugin the way a host does: it uploads pictures, sets time and beat, lets
 * the plugin draw into its own framebuffer and reads the result back. Open comes first, because
 * the other calls go through the plugin pointer and the instance it stores; the plugin must
 * outlive this object's use of it. A Frame call then leads through Process, and Output fetches
 * what was drawn.
 */
#include "HostedInstance.h"

#include <algorithm>
#include <cmath>

namespace hostcore {

bool HostedInstance::Open(const PluginHost& plugin, uint32_t width, uint32_t height, std::string* error,
                          uint32_t outputWidth, uint32_t outputHeight) {
    Close();
    host = &plugin;
    // The output may differ in size from the input; each side left at 0 takes the input's.
    const uint32_t ow = outputWidth ? outputWidth : width, oh = outputHeight ? outputHeight : height;
    // Made before the instance, so a failure here leaves no instance to undo.
    if (!output.Create(ow, oh)) {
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

void HostedInstance::Close() {
    // The instance goes first, while the GL objects it worked with still exist.
    if (instance) host->Deinstantiate(instance);
    instance = nullptr;
    input.Release();
    secondInput.Release();
    output.Release();
}

uint32_t HostedInstance::Set(uint32_t index, float value) { return host->SetFloat(instance, index, value); }

// A name the plugin does not have gives a negative index, and false without a call to set it.
bool HostedInstance::Set(const std::string& name, float value) {
    const int index = host->FindParameter(name);
    return index >= 0 && Set(static_cast<uint32_t>(index), value) == ffgl::kSuccess;
}

// The result speaks for the new framebuffer alone. It takes the instance's new size, even where
// Open was given a separate output size.
bool HostedInstance::Resize(uint32_t width, uint32_t height) {
    host->Resize(instance, width, height);
    output.Release();
    return output.Create(width, height);
}

uint32_t HostedInstance::Frame(const Image& picture, double seconds, const Image* second) {
    if (inputs >= 2) {
        // A plugin with two inputs gets the first picture twice when there is no second.
        const Image& other = second ? *second : picture;
        const std::vector<uint8_t> pixels = ToBottomUp(other);
        const uint32_t w = static_cast<uint32_t>(other.width), h = static_cast<uint32_t>(other.height);
        if (secondInput.Record().Width != w || secondInput.Record().Height != h)
            secondInput.Create(w, h, pixels.data());
        else
            secondInput.Upload(pixels.data());
    }
    // The flipped copy is a temporary that lives until this whole statement ends, so the pointer
    // stays valid throughout the inner call.
    return Frame(ToBottomUp(picture).data(), picture.width, picture.height, seconds);
}

uint32_t HostedInstance::Frame(const uint8_t* bottomUp, int width, int height, double seconds) {
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (input.Record().Width != w || input.Record().Height != h)
        input.Create(w, h, bottomUp);
    else
        input.Upload(bottomUp);
    host->SetTime(instance, seconds);
    if (beatsPerMinute > 0.0) {
        // The position within a bar of four beats, from 0 up to 1: at 120 beats a minute, 3
        // seconds are 6 beats or 1.5 bars, which gives 0.5.
        const double beats = seconds * beatsPerMinute / 60.0;
        host->SetBeat(instance, static_cast<float>(beatsPerMinute), static_cast<float>(std::fmod(beats / 4.0, 1.0)));
    }
    output.BindAndClear();
    // The hook encloses the plugin's own work, leaving the uploads and the clear outside.
    if (aroundProcess) aroundProcess(true);
    const uint32_t result = Process();
    if (aroundProcess) aroundProcess(false);
    return result;
}

// Draws from the textures as they stand. The records always fill two places, the first standing in
// for a missing second, while the count passed on is what the plugin takes, at most 2.
uint32_t HostedInstance::Process() {
    const bool second = secondInput.Record().Width != 0;
    const FFGLTextureStruct records[2] = {input.Record(), second ? secondInput.Record() : input.Record()};
    return host->ProcessFrame(instance, records, std::min<uint32_t>(inputs, 2), output.Fbo());
}

Image HostedInstance::Output() const {
    return FromBottomUp(static_cast<int>(output.Width()), static_cast<int>(output.Height()), output.Read());
}

}  // namespace hostcore
