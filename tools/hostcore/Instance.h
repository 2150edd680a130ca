// One plugin instance as a host drives it, and owns it: the input textures
// it is given, the framebuffer it draws into, and the frame call (the input
// uploaded, the host time and beat set, the output cleared, the frame
// processed). Every tool, check and test draws frames through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostGL.h"
#include "Image.h"
#include "PluginHost.h"

namespace hostcore {

class Instance {
public:
    Instance() = default;
    ~Instance() { Close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Instantiates the plugin at a stored viewport of `width` x `height`,
    // drawing into a framebuffer of the same size, or of `outputWidth` x
    // `outputHeight`, in `outputFormat` (host context current).
    bool Open(const PluginHost& plugin, uint32_t width, uint32_t height, std::string* error, uint32_t outputWidth = 0,
              uint32_t outputHeight = 0, GLenum outputFormat = GL_RGBA8);
    // Deinstantiates it (the plugin's answer; success when none was open)
    // and releases the textures and framebuffer.
    uint32_t Close();
    bool IsOpen() const { return instance != nullptr; }
    void* Id() const { return instance; }
    const PluginHost& Host() const { return *host; }

    // A parameter by index; by name (false when the plugin has none).
    uint32_t Set(uint32_t index, float value);
    uint32_t SetText(uint32_t index, const std::string& text) { return host->SetText(instance, index, text); }
    bool Set(const std::string& name, float value);
    // A new stored viewport (the plugin's answer), and the output
    // framebuffer at that size (false in `made` when it cannot be made).
    uint32_t Resize(uint32_t width, uint32_t height, bool* made = nullptr);
    // The output framebuffer alone at a new size; false when it cannot be made.
    bool SetOutputSize(uint32_t width, uint32_t height);
    // The inputs' pictures fill the lower left of textures this large (0:
    // the picture's size), as some hosts hand them over.
    void SetInputAllocation(uint32_t width, uint32_t height) {
        allocWidth = width;
        allocHeight = height;
    }
    // Or in textures `width` and `height` texels larger than the picture
    // (a margin right of it and above it), whatever the picture's size.
    void SetInputMargin(uint32_t width, uint32_t height) {
        marginWidth = width;
        marginHeight = height;
    }
    // Whether a frame sends the host time first (on unless a check asks).
    bool sendsTime = true;
    // Beat information sent with every frame, at `bpm` on the host time
    // (none until set).
    void SendBeats(double bpm) { beatsPerMinute = bpm; }
    // Runs around the process call only (after the upload and the clear).
    std::function<void(bool before)> aroundProcess;

    // One frame of `input` (top row first) at host time `seconds`; the
    // plugin's result code. A mixer is handed `second` as its second
    // input (or `input` again without one), a source no input at all.
    uint32_t Frame(const Image& input, double seconds, const Image* second = nullptr);
    // The same from pixels already bottom row first (one input).
    uint32_t Frame(const uint8_t* bottomUp, int width, int height, double seconds);
    // The inputs each frame hands the plugin (from its capabilities, when opened).
    uint32_t Inputs() const { return inputs; }

    // The last frame's output, top row first.
    Image Output() const;
    HostFramebuffer& OutputFramebuffer() { return output; }
    HostTexture& InputTexture() { return input; }

private:
    const PluginHost* host = nullptr;
    void* instance = nullptr;
    HostTexture input, secondInput;
    HostFramebuffer output;
    uint32_t inputs = 1;
    uint32_t allocWidth = 0, allocHeight = 0;
    uint32_t marginWidth = 0, marginHeight = 0;
    // The allocation of an input texture for a picture of w x h (0: its own size).
    uint32_t AllocatedWidth(uint32_t w) const { return allocWidth ? allocWidth : marginWidth ? w + marginWidth : 0; }
    uint32_t AllocatedHeight(uint32_t h) const { return allocHeight ? allocHeight : marginHeight ? h + marginHeight : 0; }
    uint32_t Process();
    double beatsPerMinute = 0.0;
};

// The same frame call on an effect object of this process, for the tests
// that build their own instance (another program text, a limited GPU
// memory, a driven clock) and so cannot load it through plugMain: the host
// time set, the output cleared, the frame processed with the input, or
// with none. `Plugin` is the kit's plugin class.
template <class Plugin>
uint32_t FrameInProcess(Plugin& plugin, const HostTexture& input, HostFramebuffer& output, double seconds,
                        bool withInput = true) {
    FFGLTextureStruct record = input.Record();
    FFGLTextureStruct* records[1] = {&record};
    ProcessOpenGLStruct frame{withInput ? 1u : 0u, records, output.Fbo()};
    plugin.SetTime(seconds);
    output.BindAndClear();
    return plugin.ProcessOpenGL(&frame);
}

}  // namespace hostcore
