// kyrhost info: what a host shows about a plugin.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "hostcore/CommandLine.h"
#include "platform/Platform.h"

namespace kyrhost {

namespace {

// The same as JSON, for scripts.
nlohmann::json Record(const hostcore::PluginHost& host, void* instance) {
    nlohmann::json j;
    const PluginInfoStruct* info = host.Info();
    // Without a plugin record the value stays null, and that is what gets printed as JSON.
    if (!info) return j;
    // These fields are fixed-size character arrays in the plugin's struct, which may be filled
    // without a terminating zero, so their size goes along.
    j["name"] = hostcore::FixedField(info->PluginName, sizeof info->PluginName);
    j["id"] = hostcore::FixedField(info->PluginUniqueID, sizeof info->PluginUniqueID);
    j["type"] = hostcore::PluginTypeName(info->PluginType);
    j["api"] = std::to_string(info->APIMajorVersion) + "." + std::to_string(info->APIMinorVersion);
    // The extended record is optional. Without it the version, description and about keys are
    // absent, not empty, and a reader of the JSON has to allow for that.
    if (const PluginExtendedInfoStruct* ext = host.ExtendedInfo()) {
        j["version"] = std::to_string(ext->PluginMajorVersion) + "." + std::to_string(ext->PluginMinorVersion);
        // A null pointer must not reach the JSON string, so it becomes an empty one.
        j["description"] = ext->Description ? ext->Description : "";
        j["about"] = ext->About ? ext->About : "";
    }
    j["capabilities"] = {{"set_time", host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapSetTime)},
                         {"min_inputs", host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMinInputFrames)},
                         {"max_inputs", host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapMaxInputFrames)},
                         {"top_left_orientation",
                          host.CallU32(ffgl::kGetPluginCaps, ffgl::kCapTopLeftTextureOrientation)}};
    // Made an array explicitly, so that a plugin without parameters gives [] and not null.
    nlohmann::json params = nlohmann::json::array();
    for (const hostcore::ParameterInfo& p : host.Parameters(instance)) {
        nlohmann::json one = {{"index", p.index}, {"name", p.name}, {"display_name", p.displayName},
                              {"type", hostcore::ParameterTypeName(p.type)}};
        // A text parameter has a string as its default and no min or max; the other types have all
        // three as numbers.
        if (p.type == ffgl::kTypeText) {
            one["default"] = p.defaultText;
        } else {
            one["default"] = p.defaultValue;
            one["min"] = p.range.min;
            one["max"] = p.range.max;
        }
        if (p.type == ffgl::kTypeOption) {
            nlohmann::json options = nlohmann::json::array();
            // Stops at the shorter list, because each option needs both a label and a value: three
            // names with two values give two options.
            for (size_t e = 0; e < p.elementNames.size() && e < p.elementValues.size(); ++e)
                options.push_back({{"label", p.elementNames[e]}, {"value", p.elementValues[e]}});
            one["options"] = options;
        }
        params.push_back(one);
    }
    j["parameters"] = params;
    j["display_names_from_instance"] = instance != nullptr;
    return j;
}

// The parameters as a Markdown table: name as the host shows it, its
// values (a range, or the options by label) and its default.
std::string MarkdownTable(const hostcore::PluginHost& host, void* instance) {
    // %g drops trailing zeros, so 1.0f prints as 1 and 0.5f as 0.5, which keeps the table short.
    const auto number = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return std::string(text);
    };
    std::string table = "| Parameter | Values | Default |\n|---|---|---|\n";
    for (const hostcore::ParameterInfo& p : host.Parameters(instance)) {
        std::string values, fallback;
        if (p.type == ffgl::kTypeOption) {
            // Unlike the JSON, this lists each label even when its value is missing; only the
            // search for the default needs the value.
            for (size_t e = 0; e < p.elementNames.size(); ++e) {
                values += (e ? ", " : "") + ("\"" + p.elementNames[e] + "\"");
                // The default arrives as a number and is shown by its label. With values 0, 1, 2
                // and default 1, the second label is taken; if no value equals the default
                // exactly, the cell stays blank.
                if (e < p.elementValues.size() && p.elementValues[e] == p.defaultValue) fallback = "\"" + p.elementNames[e] + "\"";
            }
        } else if (p.type == ffgl::kTypeText) {
            values = "text";
            fallback = "\"" + p.defaultText + "\"";
        } else {
            values = number(p.range.min) + " to " + number(p.range.max);
            fallback = number(p.defaultValue);
        }
        table += "| `" + p.name + "` | " + values + " | " + fallback + " |\n";
    }
    return table;
}

// Loads the plugin, makes an instance if there is a context, prints one of the three forms, then
// takes everything down in reverse. It returns 1 only when the plugin can't be loaded.
int Describe(const std::string& path, bool json, bool markdown) {
    hostcore::PluginHost host;
    // Display names need an instance (code 51), and an instance needs GL.
    std::unique_ptr<hostcore::HeadlessGL> gl;
    // GL is not demanded, so a machine without a context still gets the description, with a null
    // instance passed on to the printers.
    if (!Open(path, false, &host, &gl)) return 1;
    void* instance = gl ? host.Instantiate(640, 360) : nullptr;
    if (json) {
        std::fputs((Record(host, instance).dump(1) + "\n").c_str(), stdout);
    } else if (markdown) {
        std::fputs(MarkdownTable(host, instance).c_str(), stdout);
    } else {
        std::fputs(hostcore::DescribePlugin(host, instance).c_str(), stdout);
        if (!instance) std::fputs("(no GL instance: display names show the parameter names)\n", stdout);
    }
    // The instance goes first, then the plugin is deinitialised, both while `gl` still holds the
    // context. As `gl` is declared after `host`, it is destroyed before it on return, so leaving
    // this to the destructors would come too late for the context.
    if (instance) host.Deinstantiate(instance);
    host.CallU32(ffgl::kDeinitialise, 0);
    return 0;
}

}  // namespace

int Info(int argc, char** argv) {
    // The default is set before parsing, and CLI11 overwrites it only when a plugin is given. The
    // transform below works on what was typed, so it doesn't touch this path.
    std::string path = DefaultPlugin();
    CLI::App app{Summary("info"), "kyrhost info"};
    bool json = false;
    app.add_option("plugin", path, "the plugin library (default: KyrStrataflux of this build)")
        ->transform(hostcore::PluginPathAsTyped());
    bool markdown = false;
    CLI::Option* asJson = app.add_flag("--json", json, "the same as JSON: the record, capabilities and parameters");
    // Giving both flags is a parse error, so the order in which Describe tests them never decides
    // the output.
    app.add_flag("--markdown", markdown, "the parameters as a Markdown table (the README's is made so)")->excludes(asJson);
    if (const int status = hostcore::ParseCommand(app, argc, argv); status >= 0) return status;
    return Describe(path, json, markdown);
}

}  // namespace kyrhost
