/*
 * Plays an FFGL plugin in a GLFW window, with an ImGui panel for its parameters, timed script
 * lines, screenshots and recording. Run loads the plugin, makes the window and its GL context,
 * then goes through Open, Loop and Close. Each pass of Loop takes events and due script lines,
 * fetches an input picture, runs the plugin, composites its output and draws the UI on top. Key
 * presses and script lines mostly leave requests in members, which Keep carries out once the frame
 * is drawn. Parameter values go through Send, so that the plugin, the panel and saved presets
 * agree.
 */
#include "Preview.h"

#include <GL/glew.h>
// GLFW after GLEW: it must not pull in a GL header of its own.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/FullScreenTriangle.h"
#include "hostcore/DemoPerformer.h"
#include "hostcore/HostGL.h"
#include "hostcore/Instance.h"
#include "hostcore/Image.h"
#include "hostcore/PassTimes.h"
#include "hostcore/PluginHost.h"
#include "hostcore/Presets.h"
#include "hostcore/RenderJob.h"
#include "platform/HostPlatform.h"
#include "platform/Platform.h"

#include "Compositor.h"
#include "Script.h"

namespace preview {

namespace {

// In window units, not pixels: PanelPixels scales it, so a framebuffer twice as dense as the
// window gives 680.
constexpr float kPanelWidth = 340.0f;
constexpr int kRecordFps = 30;

// Seconds as a double, for differences between two calls; the starting point has no meaning here.
double Now() { return static_cast<double>(platform::SteadyClockNanos()) * 1e-9; }

// A parameter as the panel shows it, and the value the host last sent.
struct Knob {
    hostcore::ParameterInfo info;
    float value = 0.0f;
};

// One preview session, meant for a single Run. GLFW's key callback reaches it through the window's
// user pointer, so the object must stay at its address while the window lives.
class PreviewWindow {
public:
    // Keeps a reference and not a copy, so the options must outlive the session.
    explicit PreviewWindow(const PreviewOptions& o) : options(o) {}

    // Returns the exit status. What can fail without a window, the script and the plugin, is tried
    // first; from the window on, both good and bad endings go through Close.
    int Run() {
        std::string error;
        if (!options.script.empty() && !ReadScript(options.script, &script, &error)) return Fail(error);
        // Frames follow the host time and report where their time goes.
        hostcore::SetPluginSwitches({true, true});
        if (!host.Load(options.plugin, &error)) return Fail(error);
        if (!glfwInit()) return Fail("no display to open a window on (is DISPLAY set? try xvfb-run for a virtual one)");
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        // macOS gives a core context of this version only when it is forward compatible.
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        // The name is a field of 16 bytes that may be full and have no terminating null, so
        // strnlen bounds the read.
        const PluginInfoStruct* info = host.Info();
        const std::string title =
            "kyrhost preview - " + (info ? std::string(info->PluginName, strnlen(info->PluginName, 16)) : options.plugin);
        // The window is the output with the panel beside it.
        window = glfwCreateWindow(options.width + static_cast<int>(kPanelWidth), options.height, title.c_str(), nullptr,
                                  nullptr);
        if (!window) {
            // Close is not reached from here, so GLFW is ended by hand.
            glfwTerminate();
            return Fail("cannot open a window with a GL 4.1 core context");
        }
        glfwMakeContextCurrent(window);
        // Buffer swaps do not wait for the display, so the loop runs as fast as the plugin and the
        // input allow.
        glfwSwapInterval(0);
        // Makes GLEW load entry points that it would otherwise skip in a core profile. It needs
        // the current context made above.
        glewExperimental = GL_TRUE;
        glewInit();
        // In a core profile glewInit can leave a GL error behind; draining the queue keeps later
        // checks from blaming their own calls.
        while (glGetError() != GL_NO_ERROR) {
        }
        glfwSetWindowUserPointer(window, this);
        // Set before Open starts ImGui's GLFW backend, which chains to the callback it finds. Set
        // later, this one would replace ImGui's, and the panel would get no keys. A lambda without
        // captures converts to the C function pointer GLFW wants.
        glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
            (void)scancode;
            (void)mods;
            static_cast<PreviewWindow*>(glfwGetWindowUserPointer(w))->Key(key, action);
        });
        // Close also follows an Open that failed halfway, so it has to cope with members that were
        // not made.
        const int status = Open(&error) ? Loop() : Fail(error);
        Close();
        // Script failures do not stop the window; they turn a good ending into status 1 here.
        if (status == 0 && scriptFailed) {
            std::fprintf(stderr, "kyrhost: a line of the script failed\n");
            return 1;
        }
        return status;
    }

private:
    static int Fail(const std::string& why) {
        std::fprintf(stderr, "kyrhost: %s\n", why.c_str());
        return 1;
    }

    // The panel's width in framebuffer pixels (none while hidden).
    int PanelPixels() const {
        if (!showPanel) return 0;
        int windowWidth = 0, windowHeight = 0, fbWidth = 0, fbHeight = 0;
        glfwGetWindowSize(window, &windowWidth, &windowHeight);
        glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
        // The ratio of framebuffer to window is above 1 on dense displays. A window of zero width,
        // as when minimised, falls back to 1 instead of dividing by zero.
        const double scale = windowWidth > 0 ? static_cast<double>(fbWidth) / windowWidth : 1.0;
        return static_cast<int>(std::lround(static_cast<double>(kPanelWidth) * scale));
    }
    // The output's size: the window's framebuffer without the panel.
    void OutputSize(int* w, int* h) const {
        // Both sizes are held to at least 1 where the results are stored, so a minimised window,
        // or one narrower than the panel, still gives a size to render at.
        int fbWidth = 0, fbHeight = 0;
        glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
        *w = std::max(1, fbWidth - PanelPixels());
        *h = std::max(1, fbHeight);
    }

    // A file name no earlier run wrote: kyrhost-preview-N.EXT, N from 1.
    static std::string NextFree(const char* suffix) {
        // With kyrhost-preview-1.png present the answer is kyrhost-preview-2.png. The file is not
        // created, so the name is not reserved.
        for (int n = 1;; ++n) {
            const std::string name = "kyrhost-preview-" + std::to_string(n) + suffix;
            if (!hostcore::FileExists(name)) return name;
        }
    }

    // Builds the session in order of need: inputs, the plugin's instance, its parameters, the
    // preset, the compositor and last the UI. False leaves the reason in error, and Run then calls
    // Close.
    bool Open(std::string* error) {
        // Measured from the real window, since its framebuffer can differ from the size asked for.
        OutputSize(&width, &height);
        // Without ffmpeg a video or a camera cannot be read: the preview
        // says so once and plays the demo performer.
        std::string source = options.input;
        if (hostcore::NeedsFfmpeg(source) && hostcore::FindFfmpeg().empty()) {
            std::printf("kyrhost: no ffmpeg to read %s with%s; playing the demo performer\n", source.c_str(),
                        hostcore::FfmpegHint().c_str());
            std::fflush(stdout);
            source = "demo";
        }
        hostcore::InputOptions in;
        in.width = width;
        in.height = height;
        in.placement = options.placement;
        // Clips start again at their end, because the preview has no last frame.
        in.loop = true;
        input = hostcore::OpenInput(source, in, error);
        if (!input) return false;
        const uint32_t inputs = host.InputCount();
        const std::string file = PluginFile();
        // The second input is opened for mixers alone; for other plugins a message below says that
        // it is not used.
        if (inputs >= 2 && !options.secondInput.empty()) {
            second = hostcore::OpenInput(options.secondInput, in, error);
            if (!second) return false;
        }
        if (inputs >= 2)
            std::printf("kyrhost: %s is a mixer: its second input is %s\n", file.c_str(),
                        options.secondInput.empty() ? "the demo performer mirrored, a second and a half on"
                                                    : options.secondInput.c_str());
        else if (!options.secondInput.empty())
            std::printf("kyrhost: %s is %s: it takes %s, so the second --input is not used\n", file.c_str(),
                        inputs == 0 ? "a source" : "an effect", inputs == 0 ? "no input" : "1 input");
        if (inputs == 0 && options.input != "demo")
            std::printf("kyrhost: %s is a source: it takes no input, so --input is not used\n", file.c_str());
        if (!hosted.Open(host, static_cast<uint32_t>(width), static_cast<uint32_t>(height), error)) return false;
        hosted.SendBeats(120.0);
        // Comes after the instance is open, because the parameters are asked for by its id. Knobs
        // start at the plugin's defaults.
        for (const hostcore::ParameterInfo& p : host.Parameters(hosted.Id())) knobs.push_back({p, p.defaultValue});
        // Needs the knobs filled: Apply goes through Send, which updates the knob of the same
        // index. One bad setting stops the start.
        if (!options.preset.empty()) {
            std::vector<hostcore::ParameterSetting> settings;
            if (!hostcore::ReadPreset(options.preset, &settings, error)) return false;
            for (const hostcore::ParameterSetting& s : settings)
                if (!Apply(s, error)) return false;
        }
        if (!compositor.Initialise(error) || !Resize(width, height, error)) return false;
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        // Keeps ImGui from writing its imgui.ini into the current folder.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        // True installs ImGui's own callbacks, which pass keys on to the one set in Run.
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 410");
        // From here on Key may ask ImGui for its state and Close has a context to destroy.
        imgui = true;
        passTimes.Start();
        return true;
    }

    std::string PluginFile() const {
        // Cuts at the last slash of either kind, so build/Plugin.so gives Plugin.so; a path
        // without one comes back whole.
        const size_t slash = options.plugin.find_last_of("/\\");
        return slash == std::string::npos ? options.plugin : options.plugin.substr(slash + 1);
    }

    // Undoes Open in a fixed order. The recording is finished first, GL objects go while the
    // context exists, the instance closes before the plugin is deinitialised, and the window and
    // GLFW go last.
    void Close() {
        if (recorder) StopRecording();
        passTimes.Stop();
        if (imgui) {
            // The backends refer to the ImGui context, so they shut down before it is destroyed.
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
            ImGui::DestroyContext();
        }
        hosted.Close();
        host.CallU32(ffgl::kDeinitialise, 0);
        compositor.Release();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    bool Resize(int w, int h, std::string* error) {
        // Recorded even if the framebuffer then fails; Open and Loop both treat false as the end
        // of the session.
        width = std::max(1, w);
        height = std::max(1, h);
        bool made = false;
        hosted.Resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &made);
        if (!made) {
            *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
            return false;
        }
        return true;
    }

    // A NAME=VALUE setting (options by label), sent as the host sends it.
    bool Apply(const hostcore::ParameterSetting& s, std::string* error) {
        // ResolveSetting turns the name and text into an index and a value, or says why it cannot.
        // A warning is printed and the setting is still sent.
        hostcore::ResolvedSetting r{};
        if (!hostcore::ResolveSetting(host, s, &r, error)) return false;
        if (!r.warning.empty()) std::fprintf(stderr, "kyrhost preview: warning: %s\n", r.warning.c_str());
        // Text goes straight to the plugin and leaves the knobs alone, so CurrentSettings does not
        // save it.
        if (r.isText) {
            hosted.SetText(r.index, r.text);
            return true;
        }
        Send(r.index, r.value);
        return true;
    }
    // Sends a value and records it in the matching knob. Setting the instance directly would leave
    // the panel and saved presets showing the old value.
    void Send(uint32_t index, float value) {
        hosted.Set(index, value);
        for (Knob& k : knobs)
            if (k.info.index == index) k.value = value;
    }

    // Turns the knobs into the settings that a preset holds. Options are saved by label, found by
    // exact comparison with the element values, and one that matches no element is left out.
    // Events, text and files are skipped.
    std::vector<hostcore::ParameterSetting> CurrentSettings() const {
        std::vector<hostcore::ParameterSetting> settings;
        for (const Knob& k : knobs) {
            if (k.info.type == ffgl::kTypeOption) {
                for (size_t e = 0; e < k.info.elementValues.size(); ++e)
                    if (k.info.elementValues[e] == k.value) settings.push_back({k.info.name, k.info.elementNames[e]});
            } else if (k.info.type != ffgl::kTypeEvent && k.info.type != ffgl::kTypeText && k.info.type != ffgl::kTypeFile) {
                char number[32];
                // %g keeps six significant digits, so 0.123456789 is saved as 0.123457.
                std::snprintf(number, sizeof number, "%g", static_cast<double>(k.value));
                settings.push_back({k.info.name, number});
            }
        }
        return settings;
    }

    void Key(int key, int action) {
        // Acts on the press, not on repeats or the release. While a text field has the keyboard,
        // typing an s into the preset's name must not take a screenshot. The imgui test comes
        // first because GetIO needs a context.
        if (action != GLFW_PRESS || (imgui && ImGui::GetIO().WantTextInput)) return;
        if (key == GLFW_KEY_ESCAPE) glfwSetWindowShouldClose(window, GLFW_TRUE);
        else if (key == GLFW_KEY_SPACE) paused = !paused;
        else if (key == GLFW_KEY_S) screenshotPath = NextFree(".png");
        else if (key == GLFW_KEY_R) recordToggle = true;
        else if (key == GLFW_KEY_TAB) TogglePanel();
    }

    // Hides or shows the panel; the window narrows or widens by it, so that
    // the output keeps its size.
    void TogglePanel() {
        int w = 0, h = 0;
        glfwGetWindowSize(window, &w, &h);
        showPanel = !showPanel;
        // Hiding takes a window of 1620 to 1280 and showing it brings it back. The size is read
        // before the change and held to at least 1.
        glfwSetWindowSize(window, std::max(1, w + (showPanel ? 1 : -1) * static_cast<int>(kPanelWidth)), h);
    }

    // Runs the lines that are due, in the script's order. The time is real time since the loop
    // began, so pausing does not hold the script. With 1.3 s elapsed, lines at 1.0 and 1.2 both
    // run in this pass if they have not yet.
    void RunScript(double elapsed) {
        for (ScriptLine& line : script) {
            if (line.done || line.at > elapsed) continue;
            // Marked before it runs, so a line that fails is not tried again on the next pass.
            line.done = true;
            std::string error;
            if (line.kind == ScriptLine::Kind::Set) {
                // Splits at the first '=', so a value may contain one itself.
                const size_t eq = line.argument.find('=');
                if (!Apply({line.argument.substr(0, eq), line.argument.substr(eq + 1)}, &error)) ScriptFailed(error);
            } else if (line.kind == ScriptLine::Kind::Screenshot) {
                screenshotPath = line.argument;
                // Lets Keep count a failed write against the script; for a screenshot by key it
                // just prints the error.
                screenshotFromScript = true;
            } else if (line.kind == ScriptLine::Kind::Save) {
                if (hostcore::WritePreset(line.argument, CurrentSettings(), &error))
                    std::printf("kyrhost: saved %s\n", line.argument.c_str());
                else
                    ScriptFailed(error);
            } else if (line.kind == ScriptLine::Kind::Load) {
                std::vector<hostcore::ParameterSetting> settings;
                bool ok = hostcore::ReadPreset(line.argument, &settings, &error);
                // Stops at the first setting that fails; the ones before it stay applied.
                for (size_t i = 0; ok && i < settings.size(); ++i) ok = Apply(settings[i], &error);
                if (!ok) ScriptFailed(error);
            } else {
                // What remains is quit. The pass under way still finishes, so a screenshot due at
                // the same moment is written.
                glfwSetWindowShouldClose(window, GLFW_TRUE);
            }
        }
    }

    void ScriptFailed(const std::string& why) {
        std::printf("kyrhost: script: %s\n", why.c_str());
        scriptFailed = true;
    }

    // Draws the parameter list and the preset controls anew each frame. Widgets edit a local copy
    // of the value, and a change goes out through Send at the end of its round.
    void Panel() {
        if (!showPanel) return;
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(kPanelWidth, static_cast<float>(height)));
        ImGui::SetNextWindowBgAlpha(0.85f);
        ImGui::Begin("Parameters", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
        ImGui::TextDisabled("double-click: default   space: pause");
        ImGui::TextDisabled("S: screenshot   R: record   Esc: quit");
        ImGui::TextDisabled("Tab: hide this panel");
        ImGui::Separator();
        ImGui::PushItemWidth(170.0f);
        for (Knob& k : knobs) {
            // ImGui shows the text before ## and uses the whole string as identity, so two
            // parameters with the same display name stay apart.
            const std::string label = k.info.displayName + "##" + std::to_string(k.info.index);
            float v = k.value;
            bool changed = false;
            switch (k.info.type) {
            case ffgl::kTypeOption: {
                // A value that matches no element shows the first one; nothing is sent until the
                // user picks.
                int chosen = 0;
                for (size_t e = 0; e < k.info.elementValues.size(); ++e)
                    if (k.info.elementValues[e] == v) chosen = static_cast<int>(e);
                // These pointers refer to the knob's own strings, which stay put during the call.
                std::vector<const char*> labels;
                for (const std::string& l : k.info.elementNames) labels.push_back(l.c_str());
                if (ImGui::Combo(label.c_str(), &chosen, labels.data(), static_cast<int>(labels.size()))) {
                    v = k.info.elementValues[static_cast<size_t>(chosen)];
                    changed = true;
                }
                break;
            }
            case ffgl::kTypeBoolean: {
                bool on = v > 0.5f;
                if (ImGui::Checkbox(label.c_str(), &on)) {
                    v = on ? 1.0f : 0.0f;
                    changed = true;
                }
                break;
            }
            case ffgl::kTypeEvent:
                if (ImGui::Button(label.c_str())) {
                    v = 1.0f;
                    changed = true;
                }
                break;
            case ffgl::kTypeText:
            case ffgl::kTypeFile:
            case ffgl::kTypeBuffer:
                ImGui::TextDisabled("%s (not set here)", k.info.displayName.c_str());
                // Goes to the next knob, past the double-click reset, since there is no value to
                // set.
                continue;
            default:
                // NoInput turns off typing a number into the slider.
                changed = ImGui::SliderFloat(label.c_str(), &v, k.info.range.min, k.info.range.max, "%.3f",
                                             ImGuiSliderFlags_NoInput);
                break;
            }
            // Both calls ask about the widget drawn last, so this must follow the switch directly.
            // The reset overrides what the widget itself did with the click.
            if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                v = k.info.defaultValue;
                changed = true;
            }
            if (changed) Send(k.info.index, v);
        }
        ImGui::PopItemWidth();
        ImGui::Separator();
        static char presetPath[512] = "";
        // Refilled whenever it is empty, first from --preset or preset.txt. A path longer than 511
        // characters is cut.
        if (presetPath[0] == '\0')
            std::snprintf(presetPath, sizeof presetPath, "%s", options.preset.empty() ? "preset.txt" : options.preset.c_str());
        ImGui::InputText("preset", presetPath, sizeof presetPath);
        std::string error;
        if (ImGui::Button("Save")) message = hostcore::WritePreset(presetPath, CurrentSettings(), &error) ? "saved" : error;
        ImGui::SameLine();
        if (ImGui::Button("Load")) {
            std::vector<hostcore::ParameterSetting> settings;
            bool ok = hostcore::ReadPreset(presetPath, &settings, &error);
            for (size_t i = 0; ok && i < settings.size(); ++i) ok = Apply(settings[i], &error);
            message = ok ? "loaded" : error;
        }
        if (!message.empty()) ImGui::TextWrapped("%s", message.c_str());
        ImGui::End();
    }

    void Overlay(double frameSeconds) {
        // The pivot of 1, 0 pins the top right corner 10 units in from the window's edge, so the
        // box grows to the left.
        ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x - 10.0f, 10.0f), 0, ImVec2(1.0f, 0.0f));
        ImGui::SetNextWindowBgAlpha(0.6f);
        ImGui::Begin("##stats", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs);
        // A frame time of 0.02 s prints as 50.0 fps (20.0 ms); zero prints 0 fps instead of
        // dividing by it.
        ImGui::Text("%.1f fps (%.1f ms)  %dx%d%s%s", frameSeconds > 0.0 ? 1.0 / frameSeconds : 0.0, frameSeconds * 1e3,
                    width, height, paused ? "  paused" : "", recorder ? "  REC" : "");
        for (size_t k = 0; k < slots.passes.size(); ++k) {
            // Four passes to a row: indices 0, 4 and 8 start a new line.
            if (k % 4) ImGui::SameLine();
            ImGui::Text("%-6s %6.1f ms", slots.passes[k].name.c_str(), slots.passes[k].ms);
        }
        ImGui::End();
    }

    // A region of the back buffer, opaque.
    static hostcore::Image ReadRegion(int x, int w, int h) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The read has to come before the buffers are swapped, as the back buffer's contents are
        // undefined afterwards.
        glReadBuffer(GL_BACK);
        glReadPixels(x, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL hands over the bottom row first, so the image is turned the right way up.
        hostcore::Image image = hostcore::FromBottomUp(w, h, pixels);
        // Alpha is every fourth byte, from index 3: 3, 7, 11. What the window's framebuffer holds
        // there would otherwise make the picture see-through.
        for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
        return image;
    }

    // Needs a running recorder, so callers test for one first.
    void StopRecording() {
        recorder->Finish();
        recorder.reset();
        std::printf("kyrhost: recorded %s\n", recordPath.c_str());
    }

    // What a screenshot or a recording shows: the output alone, or with
    // --with-ui the whole window, panel and overlay included.
    hostcore::Image Capture(bool afterUi) const {
        if (afterUi) {
            int w = 0, h = 0;
            glfwGetFramebufferSize(window, &w, &h);
            return ReadRegion(0, w, h);
        }
        // The panel takes the left of the window, so the output starts at its width in pixels.
        return ReadRegion(PanelPixels(), width, height);
    }

    // A screenshot and the recording's frame, read before the UI is drawn
    // (the output alone) or after it (with --with-ui).
    void Keep(bool afterUi) {
        // Loop calls this twice a frame, and one of the two calls matches --with-ui; the other
        // returns here.
        if (afterUi != options.withUi) return;
        std::string error;
        if (!screenshotPath.empty()) {
            if (hostcore::WritePng(screenshotPath, Capture(afterUi), &error)) {
                std::printf("kyrhost: wrote %s\n", screenshotPath.c_str());
            } else if (screenshotFromScript) {
                ScriptFailed(error);
            } else {
                std::printf("kyrhost: %s\n", error.c_str());
            }
            // Clearing the path ends the request, whether or not the write worked.
            screenshotPath.clear();
            screenshotFromScript = false;
        }
        if (recordToggle) {
            recordToggle = false;
            if (recorder) {
                StopRecording();
            } else {
                recordPath = NextFree(".mp4");
                // The first capture gives the video its size. It is not written here: the write at
                // the end of this call captures the same frame again.
                const hostcore::Image first = Capture(afterUi);
                recorder = std::make_unique<hostcore::VideoWriter>();
                if (!recorder->Open(recordPath, first.width, first.height, {kRecordFps, 1}, false, std::string(), 0.0, 0.0, nullptr, &error)) {
                    std::printf("kyrhost: %s\n", error.c_str());
                    recorder.reset();
                }
            }
        }
        // Also writes the first frame of a recording started just above. A failed write drops the
        // recorder, and the preview plays on.
        if (recorder && !recorder->Write(Capture(afterUi))) {
            std::printf("kyrhost: ffmpeg stopped recording %s (its own message above says why)\n", recordPath.c_str());
            recorder.reset();
        }
    }

    // Runs until the window is asked to close, and returns 0 then; an input or a resize that fails
    // ends it with 1.
    int Loop() {
        const double start = Now();
        // hostTime is the plugin's clock and stands still while paused, unlike the real time that
        // now and last measure.
        double last = start, frameSeconds = 0.0, hostTime = 0.0;
        int frameIndex = 0, processed = 0;
        hostcore::Image picture, secondPicture;
        std::string error;
        while (!glfwWindowShouldClose(window)) {
            glfwPollEvents();
            const double now = Now();
            const double dt = now - last;
            last = now;
            // A running average that steadies the displayed rate: after 0.020 s, a frame of 0.030
            // s moves it to 0.021. The first frame is taken whole.
            frameSeconds = frameSeconds == 0.0 ? dt : 0.9 * frameSeconds + 0.1 * dt;
            RunScript(now - start);

            int w = 0, h = 0;
            OutputSize(&w, &h);
            // Comparing sizes each pass catches a resize by the user and one caused by the panel
            // alike.
            if (w != width || h != height) {
                if (recorder) StopRecording();  // a video keeps one size
                if (!Resize(w, h, &error)) return Fail(error);
            }
            // Paused before the first picture, the loop still fetches one so that the plugin has
            // something to draw. Otherwise a pause keeps the picture and the host time.
            if (!paused || picture.Empty()) {
                hostTime += paused ? 0.0 : dt;
                if (!input->Frame(frameIndex, hostTime, &picture, &error)) return Fail(error);
                if (hosted.Inputs() >= 2) {
                    if (second) {
                        if (!second->Frame(frameIndex, hostTime, &secondPicture, &error)) return Fail(error);
                    } else {
                        // Without a second --input a mixer gets the demo performer 1.5 s ahead and
                        // mirrored, so that its two pictures differ.
                        secondPicture = hostcore::Mirrored(hostcore::DemoPerformer(width, height, hostTime + 1.5));
                    }
                }
                ++frameIndex;
            }
            const hostcore::Image* other = hosted.Inputs() >= 2 ? &secondPicture : nullptr;
            // Runs while paused too, so that moving a knob shows at once. Pass times are collected
            // on every 30th frame the plugin accepted; a refused one does not count.
            if (hosted.Frame(picture, hostTime, other) == ffgl::kSuccess && ++processed % 30 == 0) {
                const hostcore::PassTimes read = passTimes.Collect();
                // An empty reading leaves the last times on the overlay.
                if (read.present) slots = read;
            }
            // These numbers are the ones the compositor's shader tests: 1 has no branch there and
            // leaves black, and 0 is the checkerboard.
            const int mode = options.background == hostcore::Background::Black   ? 1
                             : options.background == hostcore::Background::Input ? 2
                                                                                 : 0;
            int fbWidth = 0, fbHeight = 0;
            glfwGetFramebufferSize(window, &fbWidth, &fbHeight);
            // Clears the whole window, so the strip behind the half-transparent panel is black and
            // not the last frame's UI.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, fbWidth, fbHeight);
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            compositor.Draw(hosted.OutputFramebuffer().Texture(), hosted.InputTexture().Id(), mode, PanelPixels(),
                            width, height);
            // The output is in the back buffer and the UI is not yet, which is what a capture
            // without --with-ui needs.
            Keep(false);

            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            Panel();
            Overlay(frameSeconds);
            ImGui::Render();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            Keep(true);
            glfwSwapBuffers(window);
            // Messages reach a pipe or a log during the run, not when it ends.
            std::fflush(stdout);
        }
        return 0;
    }

    const PreviewOptions& options;
    // Declared before hosted, so it is destroyed after the instance that was opened on it.
    hostcore::PluginHost host;
    GLFWwindow* window = nullptr;
    hostcore::Instance hosted;
    // second stays null for plugins with fewer than two inputs, and for a mixer given one --input.
    std::unique_ptr<hostcore::InputSource> input, second;
    Compositor compositor;
    std::vector<Knob> knobs;
    std::vector<ScriptLine> script;
    hostcore::PassTimeReader passTimes;
    hostcore::PassTimes slots;
    std::unique_ptr<hostcore::VideoWriter> recorder;
    // A screenshotPath that is not empty is a request for Keep; message is the panel's last result
    // from Save or Load.
    std::string recordPath, screenshotPath, message;
    // In framebuffer pixels, without the panel.
    int width = 0, height = 0;  // the output's
    // recordToggle is set by the R key and taken up by Keep, where a frame exists to record.
    bool paused = false, recordToggle = false, imgui = false;
    bool showPanel = true, scriptFailed = false, screenshotFromScript = false;
};

}  // namespace

// The session refers to the caller's options, which last until Run returns.
int RunPreview(const PreviewOptions& options) {
    PreviewWindow session(options);
    return session.Run();
}

}  // namespace preview
