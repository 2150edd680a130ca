// kyrshaderstats: a GPU compiler's own statistics for GL programs, for
// `kyrhost cost`, which starts it (a process of its own per GPU family,
// so that a driver that fails for one family takes nothing else down).
//
//   kyrshaderstats translate DIR   GLSL to SPIR-V (glslangValidator, for
//                                  Vulkan with its relaxed rules) for each
//                                  unit DIR/units.json lists
//   kyrshaderstats compile DIR     each unit's SPIR-V through the Vulkan
//                                  device of AMD's driver that
//                                  RADV_FORCE_FAMILY names (its null
//                                  device: no GPU needed), with the
//                                  pipeline executables' statistics
//
// Both print JSON on standard output, one entry per unit, in order.
#include <GL/glcorearb.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "SpirvReflect.h"
#include "platform/HostPlatform.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A Vulkan record of its type, everything else zero.
template <class T>
T Vk(VkStructureType type) {
    // The braces zero the whole record, so pNext, flags, counts and pointers a caller doesn't set
    // read as "none" to the driver. Only sType has to be filled in for every record.
    T v{};
    v.sType = type;
    return v;
}

// A file that can't be opened reads as empty, and json::parse throws on empty text. The exception
// goes up to main, which prints it and returns 1.
json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// --- translate ---

std::string ReadAll(platform::ChildProcess& child) {
    std::string text;
    char buffer[4096];
    // Collects until a read gives 0. The length goes to append, so zero bytes in the output are
    // kept too.
    for (size_t n; (n = child.ReadSome(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
}

// The compiler's first message that names an error, else its whole output.
std::string FirstError(const std::string& output) {
    // With "note\nERROR: x\nmore" the result is "ERROR: x": from the marker up to the line's end,
    // or to the end of the text when no newline follows. Without the marker, at most the first 400
    // characters come back, which keeps the JSON entry short.
    const size_t at = output.find("ERROR: ");
    if (at == std::string::npos) return output.substr(0, 400);
    const size_t end = output.find('\n', at);
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Runs the translator once per unit. A unit that fails gets an entry with its error and the loop
// goes on, so the return value is 0 even if no unit translated; a caller has to look at each
// entry's "ok".
int Translate(const fs::path& dir) {
    const json units = ReadJson(dir / "units.json");
    json out = json::array();
    for (const json& unit : units["units"]) {
        const fs::path folder = dir / unit["dir"].get<std::string>();
        // -V asks for SPIR-V for Vulkan, -R for the relaxed rules that let GL-style GLSL through,
        // and -l links the stages together. The two auto-map options hand out bindings and
        // locations the source leaves open, which SPIR-V for Vulkan must have.
        std::vector<std::string> argv = {"glslangValidator", "-V", "-R", "--auto-map-bindings",
                                         "--auto-map-locations", "-l"};
        // glslangValidator tells the stage from the file's extension: "vert" and "frag" become the
        // inputs s.vert and s.frag. Their outputs vert.spv and frag.spv are the names CompileUnit
        // later reads from the same folder.
        for (const json& stage : unit["stages"]) argv.push_back("s." + stage.get<std::string>());
        // The outputs are named by stage in the current folder.
        if (chdir(folder.c_str()) != 0) {
            // Every path through the loop pushes exactly one entry, so entry k of the output
            // belongs to unit k of units.json. A new early exit has to keep this.
            out.push_back({{"ok", false}, {"error", "no folder " + folder.string()}});
            continue;
        }
        platform::ChildProcess child;
        std::string error;
        if (!child.Start(argv, platform::ChildProcess::Pipe::FromChildOutputAndError, false, &error)) {
            out.push_back({{"ok", false}, {"error", error}});
            continue;
        }
        // The output is drained before Finish: a child that writes more than the pipe holds would
        // block, and waiting for it first would never end.
        const std::string said = ReadAll(child);
        const int status = child.Finish();
        if (status != 0) out.push_back({{"ok", false}, {"error", "glslang: " + FirstError(said)}});
        else out.push_back({{"ok", true}});
    }
    // The JSON is printed once, after the last unit, so an exception on the way leaves standard
    // output empty and not half a document.
    std::printf("%s\n", json{{"units", out}}.dump().c_str());
    return 0;
}

// --- compile ---

VkFormat FormatOf(uint32_t gl) {
    // The unsized GL_RGBA, GL_RED and GL_RG count as 8 bits a channel. A format not listed, and
    // the 0 CompileUnit passes for an output without a given format, ends at RGBA8, so every input
    // yields a usable colour format.
    switch (gl) {
    case GL_RGBA8: case GL_RGBA: return VK_FORMAT_R8G8B8A8_UNORM;
    case GL_SRGB8_ALPHA8: return VK_FORMAT_R8G8B8A8_SRGB;
    case GL_RGBA16F: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case GL_RGBA32F: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case GL_RGBA16: return VK_FORMAT_R16G16B16A16_UNORM;
    case GL_R8: case GL_RED: return VK_FORMAT_R8_UNORM;
    case GL_RG8: case GL_RG: return VK_FORMAT_R8G8_UNORM;
    case GL_R16F: return VK_FORMAT_R16_SFLOAT;
    case GL_RG16F: return VK_FORMAT_R16G16_SFLOAT;
    case GL_R32F: return VK_FORMAT_R32_SFLOAT;
    case GL_RG32F: return VK_FORMAT_R32G32_SFLOAT;
    case GL_R16: return VK_FORMAT_R16_UNORM;
    case GL_RG16: return VK_FORMAT_R16G16_UNORM;
    // Vulkan names packed formats from the highest bits down, so GL's RGB10_A2, with red in the
    // lowest bits, has its letters in reverse here. The same goes for R11F_G11F_B10F below.
    case GL_RGB10_A2: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case GL_R11F_G11F_B10F: return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case GL_R32UI: return VK_FORMAT_R32_UINT;
    case GL_R32I: return VK_FORMAT_R32_SINT;
    case GL_RG32UI: return VK_FORMAT_R32G32_UINT;
    case GL_RGBA32UI: return VK_FORMAT_R32G32B32A32_UINT;
    case GL_RGBA32I: return VK_FORMAT_R32G32B32A32_SINT;
    case GL_RGBA8UI: return VK_FORMAT_R8G8B8A8_UINT;
    case GL_RGBA16UI: return VK_FORMAT_R16G16B16A16_UINT;
    default: return VK_FORMAT_R8G8B8A8_UNORM;
    }
}

VkFormat AttributeFormat(const cost::Interface& a) {
    static const VkFormat kFloat[4] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                       VK_FORMAT_R32G32B32A32_SFLOAT};
    static const VkFormat kInt[4] = {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT,
                                     VK_FORMAT_R32G32B32A32_SINT};
    static const VkFormat kUint[4] = {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT,
                                      VK_FORMAT_R32G32B32A32_UINT};
    // Turns a component count into a table index: 3 components give index 2, the R32G32B32 row. A
    // count outside 1 to 4 gives index 3, the four-component format, so the lookup stays inside
    // the tables.
    const uint32_t n = a.components >= 1 && a.components <= 4 ? a.components - 1 : 3;
    // A scalar kind that is neither Float nor Int is taken as unsigned.
    return a.scalar == cost::ScalarKind::Float ? kFloat[n] : a.scalar == cost::ScalarKind::Int ? kInt[n] : kUint[n];
}

VkDescriptorType DescriptorType(cost::ResourceKind k) {
    // There is no default case, so a compiler can warn when a new ResourceKind is not handled. The
    // return after the switch serves values that match no case.
    switch (k) {
    case cost::ResourceKind::CombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case cost::ResourceKind::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case cost::ResourceKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case cost::ResourceKind::StorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case cost::ResourceKind::UniformTexelBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case cost::ResourceKind::StorageTexelBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case cost::ResourceKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case cost::ResourceKind::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
}

// The strings are the stage names of units.json, which are also the file names of the SPIR-V. Any
// name but the four tested, "frag" among them, gives the fragment bit.
VkShaderStageFlagBits StageBit(const std::string& s) {
    if (s == "vert") return VK_SHADER_STAGE_VERTEX_BIT;
    if (s == "tesc") return VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    if (s == "tese") return VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    if (s == "geom") return VK_SHADER_STAGE_GEOMETRY_BIT;
    return VK_SHADER_STAGE_FRAGMENT_BIT;
}

// A missing file gives an empty vector, which CompileUnit reports as a stage without SPIR-V. Bytes
// beyond the last whole word are dropped: 10 bytes make 2 words.
std::vector<uint32_t> ReadWords(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    // Copying into uint32_t storage gives the words the alignment that pCode needs, which a cast
    // of the char buffer would not promise. The byte order stays that of the file.
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// One device of the forced family, and the calls the compile needs.
struct Device {
    // The handles start null and are set one by one in Open, so Close can tell how far Open came.
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // These belong to a device extension, so they are fetched from the opened device and not
    // linked by name. They are valid only as long as that device is.
    PFN_vkGetPipelineExecutablePropertiesKHR properties = nullptr;
    PFN_vkGetPipelineExecutableStatisticsKHR statistics = nullptr;
    std::string name, driver;

    // Goes from the instance to the first RADV device, then to a logical device with the
    // statistics extension, then to its two functions. On failure it sets the error and returns
    // false without undoing earlier steps; the caller must still call Close.
    bool Open(std::string* error) {
        auto app = Vk<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        app.pApplicationName = "kyrshaderstats";
        // The 1.2 properties and 1.3 features records used below, and dynamic rendering without
        // its extension, belong to the core API only from these versions on.
        app.apiVersion = VK_API_VERSION_1_3;
        auto ci = Vk<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        ci.pApplicationInfo = &app;
        if (vkCreateInstance(&ci, nullptr, &instance) != VK_SUCCESS) {
            *error = "no Vulkan instance (is libvulkan1 installed?)";
            return false;
        }
        uint32_t n = 0;
        // The first call only asks for the number, the second fills the list. With no devices the
        // list stays empty, the loop does nothing and the null check on physical reports it.
        vkEnumeratePhysicalDevices(instance, &n, nullptr);
        std::vector<VkPhysicalDevice> devices(n);
        vkEnumeratePhysicalDevices(instance, &n, devices.data());
        for (VkPhysicalDevice d : devices) {
            auto v12 = Vk<VkPhysicalDeviceVulkan12Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES);
            auto p = Vk<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
            p.pNext = &v12;
            vkGetPhysicalDeviceProperties2(d, &p);
            // The driver is told by its ID, not by its device name, because a software renderer or
            // another vendor's driver may be listed beside it. The first match is taken.
            if (v12.driverID != VK_DRIVER_ID_MESA_RADV) continue;
            physical = d;
            name = p.properties.deviceName;
            driver = v12.driverInfo;
            break;
        }
        if (!physical) {
            *error = "no RADV device (is mesa-vulkan-drivers installed, and the family known to it?)";
            return false;
        }
        // Everything the device supports is turned on as it was reported, so a shader that uses an
        // optional feature is not invalid merely because the feature was left off.
        VkPhysicalDeviceFeatures features{};
        vkGetPhysicalDeviceFeatures(physical, &features);
        // Feature records form a chain through pNext: the device info points to v13, and v13 to
        // this one. They are all locals, which is enough because they need to live only until
        // vkCreateDevice returns.
        auto executable = Vk<VkPhysicalDevicePipelineExecutablePropertiesFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PIPELINE_EXECUTABLE_PROPERTIES_FEATURES_KHR);
        executable.pipelineExecutableInfo = VK_TRUE;
        auto v13 = Vk<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
        // Lets CompileUnit describe its colour targets by format alone, with no render pass object
        // to build.
        v13.dynamicRendering = VK_TRUE;
        v13.pNext = &executable;
        const float priority = 1.0f;
        // A device is created with at least one queue, though nothing is ever submitted to it
        // here. The family index stays 0 from the zeroed record.
        auto queue = Vk<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        const char* extensions[] = {VK_KHR_PIPELINE_EXECUTABLE_PROPERTIES_EXTENSION_NAME};
        auto dci = Vk<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
        dci.pNext = &v13;
        dci.queueCreateInfoCount = 1;
        dci.pQueueCreateInfos = &queue;
        dci.enabledExtensionCount = 1;
        dci.ppEnabledExtensionNames = extensions;
        // The core features go in here and not in a VkPhysicalDeviceFeatures2 on the chain; Vulkan
        // allows one way or the other, not both.
        dci.pEnabledFeatures = &features;
        if (vkCreateDevice(physical, &dci, nullptr, &device) != VK_SUCCESS) {
            *error = "the RADV device refused to open";
            return false;
        }
        properties = reinterpret_cast<PFN_vkGetPipelineExecutablePropertiesKHR>(
            vkGetDeviceProcAddr(device, "vkGetPipelineExecutablePropertiesKHR"));
        statistics = reinterpret_cast<PFN_vkGetPipelineExecutableStatisticsKHR>(
            vkGetDeviceProcAddr(device, "vkGetPipelineExecutableStatisticsKHR"));
        // Checked here once, so CompileUnit can call both pointers without a test.
        if (!properties || !statistics) {
            *error = "the driver reports no pipeline statistics";
            return false;
        }
        return true;
    }
    // The device goes before the instance it came from. The null tests make this work after an
    // Open that stopped early, but the handles are not reset, so call it once.
    void Close() {
        if (device) vkDestroyDevice(device, nullptr);
        if (instance) vkDestroyInstance(instance, nullptr);
    }
};

// The value is a union and the format says which member holds it; reading another would give
// garbage. As doubles, integers are exact up to 2^53. An unknown format gives 0.
double StatisticValue(const VkPipelineExecutableStatisticKHR& s) {
    switch (s.format) {
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_BOOL32_KHR: return s.value.b32 ? 1.0 : 0.0;
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_INT64_KHR: return static_cast<double>(s.value.i64);
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_UINT64_KHR: return static_cast<double>(s.value.u64);
    case VK_PIPELINE_EXECUTABLE_STATISTIC_FORMAT_FLOAT64_KHR: return s.value.f64;
    default: return 0.0;
    }
}

// One unit: its pipeline built around its stages, and the fragment
// stage's statistics.
json CompileUnit(Device& d, const fs::path& folder, const json& unit) {
    struct Module {
        VkShaderStageFlagBits stage;
        VkShaderModule module = VK_NULL_HANDLE;
        cost::Reflection reflection;
    };
    std::vector<Module> modules;
    std::vector<VkDescriptorSetLayout> setLayouts;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    json result;
    // Destroys whatever exists so far: handles not yet made are null, and the lists hold only what
    // was created. It must run exactly once on each way out, through fail or at the end.
    auto release = [&] {
        if (pipeline) vkDestroyPipeline(d.device, pipeline, nullptr);
        if (layout) vkDestroyPipelineLayout(d.device, layout, nullptr);
        for (VkDescriptorSetLayout s : setLayouts) vkDestroyDescriptorSetLayout(d.device, s, nullptr);
        for (Module& m : modules)
            if (m.module) vkDestroyShaderModule(d.device, m.module, nullptr);
    };
    auto fail = [&](const std::string& why) {
        release();
        return json{{"ok", false}, {"error", why}};
    };

    // Bindings by set number, then by binding number, merged over all stages. The maps keep both
    // in ascending order, which the set count below relies on.
    std::map<uint32_t, std::map<uint32_t, VkDescriptorSetLayoutBinding>> sets;
    for (const json& s : unit["stages"]) {
        const std::string stage = s.get<std::string>();
        const std::vector<uint32_t> words = ReadWords(folder / (stage + ".spv"));
        if (words.empty()) return fail("no SPIR-V for the " + stage + " stage");
        // The module handle stays null until creation succeeds, and m joins the list only after
        // that, so a failure in between leaves nothing that release would miss.
        Module m{StageBit(stage), VK_NULL_HANDLE, cost::Reflect(words)};
        if (!m.reflection.ok) return fail(stage + ".spv: " + m.reflection.why);
        auto mci = Vk<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        mci.codeSize = words.size() * 4;
        mci.pCode = words.data();
        if (vkCreateShaderModule(d.device, &mci, nullptr, &m.module) != VK_SUCCESS)
            return fail("the driver refused the " + stage + " module");
        for (const cost::Resource& r : m.reflection.resources) {
            // A first use creates a zeroed binding, so the max and the |= below start from 0. If
            // the vertex stage uses set 0, binding 1 with count 1 and the fragment stage the same
            // with count 4, the result is one binding of count 4 visible to both.
            VkDescriptorSetLayoutBinding& b = sets[r.set][r.binding];
            b.binding = r.binding;
            b.descriptorType = DescriptorType(r.kind);
            b.descriptorCount = std::max(b.descriptorCount, r.count);
            b.stageFlags |= static_cast<VkShaderStageFlags>(m.stage);
        }
        modules.push_back(m);
    }
    // The highest set number plus one, not the number of sets in use, because the pipeline layout
    // finds a set by its position. Sets 0 and 2 give 3 layouts.
    const uint32_t setCount = sets.empty() ? 0 : sets.rbegin()->first + 1;
    for (uint32_t i = 0; i < setCount; ++i) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        // For a number no stage uses, sets[i] makes an empty entry, and an empty layout then fills
        // the gap so that later sets keep their places.
        for (const auto& [binding, b] : sets[i]) bindings.push_back(b);
        auto sci = Vk<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        sci.bindingCount = static_cast<uint32_t>(bindings.size());
        sci.pBindings = bindings.data();
        VkDescriptorSetLayout s = VK_NULL_HANDLE;
        if (vkCreateDescriptorSetLayout(d.device, &sci, nullptr, &s) != VK_SUCCESS) return fail("a descriptor set layout was refused");
        setLayouts.push_back(s);
    }
    auto lci = Vk<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    lci.setLayoutCount = setCount;
    lci.pSetLayouts = setLayouts.data();
    if (vkCreatePipelineLayout(d.device, &lci, nullptr, &layout) != VK_SUCCESS) return fail("the pipeline layout was refused");

    // The vertex stage's attributes, one buffer each.
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    // The binding is a running number while the location is the shader's own: attributes at
    // locations 0 and 3 get bindings 0 and 1. The stride of 16 bytes holds the widest format
    // AttributeFormat gives, four 32-bit components.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkFormat> colourFormats;
    const json formats = unit.value("formats", json::array());
    for (const Module& m : modules) {
        if (m.stage == VK_SHADER_STAGE_VERTEX_BIT)
            for (const cost::Interface& a : m.reflection.inputs) {
                const uint32_t binding = static_cast<uint32_t>(vertexBindings.size());
                vertexBindings.push_back({binding, 16, VK_VERTEX_INPUT_RATE_VERTEX});
                attributes.push_back({a.location, binding, AttributeFormat(a), 0});
            }
        if (m.stage == VK_SHADER_STAGE_FRAGMENT_BIT)
            for (const cost::Interface& o : m.reflection.outputs) {
                // Keeps the list below at eight entries or fewer, whatever location a shader
                // declares.
                if (o.location >= 8) continue;
                // The list is indexed by location. Outputs at 0 and 2 make it three long, with
                // slot 1 left undefined until the loop after this one gives it RGBA8.
                if (colourFormats.size() <= o.location) colourFormats.resize(o.location + 1, VK_FORMAT_UNDEFINED);
                // "formats" is indexed by location as well; where it is missing or too short, 0
                // leads FormatOf to its default.
                const uint32_t gl = o.location < formats.size() ? formats[o.location].get<uint32_t>() : 0;
                colourFormats[o.location] = FormatOf(gl);
            }
    }
    for (VkFormat& f : colourFormats)
        if (f == VK_FORMAT_UNDEFINED) f = VK_FORMAT_R8G8B8A8_UNORM;

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    for (const Module& m : modules) {
        auto s = Vk<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        s.stage = m.stage;
        s.module = m.module;
        // The entry point's name has to match the one in the SPIR-V, and GLSL's is main.
        s.pName = "main";
        stages.push_back(s);
    }
    auto vertexInput = Vk<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    auto assembly = Vk<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Only the counts are given: the rectangles are dynamic state, so their pointers may stay
    // null.
    auto viewport = Vk<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    auto raster = Vk<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    auto multisample = Vk<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // One per colour format, since the blend state and the rendering info must agree on the
    // attachment count. Blending stays off from the zeroed records, but the write mask has to be
    // set: with 0 no colour is written, and the driver could drop the very work to be measured.
    std::vector<VkPipelineColorBlendAttachmentState> blends(colourFormats.size());
    for (VkPipelineColorBlendAttachmentState& b : blends)
        b.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                           VK_COLOR_COMPONENT_A_BIT;
    auto blend = Vk<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = static_cast<uint32_t>(blends.size());
    blend.pAttachments = blends.data();
    const VkDynamicState dynamic[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto dynamicState = Vk<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamicState.dynamicStateCount = 2;
    dynamicState.pDynamicStates = dynamic;
    // Stands in for a render pass, which stays null in the create info. No depth or stencil format
    // is named, so the pipeline needs no depth-stencil state.
    auto rendering = Vk<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = static_cast<uint32_t>(colourFormats.size());
    rendering.pColorAttachmentFormats = colourFormats.data();
    auto pci = Vk<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    pci.pNext = &rendering;
    // Without this flag the pipeline may not be asked for its statistics later.
    pci.flags = VK_PIPELINE_CREATE_CAPTURE_STATISTICS_BIT_KHR;
    pci.stageCount = static_cast<uint32_t>(stages.size());
    pci.pStages = stages.data();
    pci.pVertexInputState = &vertexInput;
    pci.pInputAssemblyState = &assembly;
    pci.pViewportState = &viewport;
    pci.pRasterizationState = &raster;
    pci.pMultisampleState = &multisample;
    pci.pColorBlendState = &blend;
    pci.pDynamicState = &dynamicState;
    pci.layout = layout;
    // Creating the pipeline is what makes the driver compile. All the state above is pointed to,
    // not copied, so those locals must stay alive and the vectors unchanged up to this call.
    if (vkCreateGraphicsPipelines(d.device, VK_NULL_HANDLE, 1, &pci, nullptr, &pipeline) != VK_SUCCESS)
        return fail("the driver did not compile the pipeline");

    auto info = Vk<VkPipelineInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_INFO_KHR);
    info.pipeline = pipeline;
    uint32_t count = 0;
    d.properties(d.device, &info, &count, nullptr);
    // Each element needs its sType before the driver fills it, hence the prepared record as the
    // fill value; the same holds for the statistics below.
    std::vector<VkPipelineExecutablePropertiesKHR> executables(count, Vk<VkPipelineExecutablePropertiesKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_PROPERTIES_KHR));
    d.properties(d.device, &info, &count, executables.data());
    for (uint32_t i = 0; i < count; ++i) {
        // The stages field is a mask, so an executable that covers several stages counts if the
        // fragment stage is among them. If more than one qualifies, the last one's values stand.
        if (!(executables[i].stages & VK_SHADER_STAGE_FRAGMENT_BIT)) continue;
        auto which = Vk<VkPipelineExecutableInfoKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_INFO_KHR);
        which.pipeline = pipeline;
        which.executableIndex = i;
        uint32_t n = 0;
        d.statistics(d.device, &which, &n, nullptr);
        std::vector<VkPipelineExecutableStatisticKHR> stats(n, Vk<VkPipelineExecutableStatisticKHR>(VK_STRUCTURE_TYPE_PIPELINE_EXECUTABLE_STATISTIC_KHR));
        d.statistics(d.device, &which, &n, stats.data());
        json values = json::object();
        // The driver's own statistic names become the JSON keys, so the set of keys depends on the
        // driver.
        for (const VkPipelineExecutableStatisticKHR& s : stats) values[s.name] = StatisticValue(s);
        result = {{"ok", true}, {"subgroup_size", executables[i].subgroupSize}, {"stats", values}};
    }
    // The values are already copied into the JSON, so the pipeline can go. Result is still null if
    // no executable had the fragment bit, as with a unit that lists only a vertex stage.
    release();
    if (result.is_null()) return json{{"ok", false}, {"error", "the pipeline has no fragment executable"}};
    return result;
}

// Opens the device once for all units. If that fails, the output is a single object with "ok"
// false and no "units", and the return value is 1. A failing unit only marks its own entry, and
// the return value stays 0.
int Compile(const fs::path& dir) {
    const json units = ReadJson(dir / "units.json");
    Device d;
    std::string error;
    if (!d.Open(&error)) {
        d.Close();
        std::printf("%s\n", json{{"ok", false}, {"error", error}}.dump().c_str());
        return 1;
    }
    json out = json::array();
    for (const json& unit : units["units"]) {
        const fs::path folder = dir / unit["dir"].get<std::string>();
        out.push_back(CompileUnit(d, folder, unit));
    }
    std::printf("%s\n", json{{"ok", true}, {"device", d.name}, {"driver", d.driver}, {"units", out}}.dump().c_str());
    d.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors return 2, apart from the 1 of a run that failed. The mode is fully checked
    // here, so the choice below can take anything but "translate" as "compile".
    if (argc != 3 || (std::strcmp(argv[1], "translate") != 0 && std::strcmp(argv[1], "compile") != 0)) {
        std::fprintf(stderr, "usage: kyrshaderstats translate|compile DIR\n");
        return 2;
    }
    try {
        // Translate changes the current folder for each unit. With a relative path such as "work",
        // the second unit's folder would be looked up inside the first one's.
        const fs::path dir = fs::absolute(argv[2]);
        return std::strcmp(argv[1], "translate") == 0 ? Translate(dir) : Compile(dir);
    } catch (const std::exception& e) {
        // Mostly JSON that doesn't parse or has a value of the wrong type ends here. The message
        // goes to standard error, so standard output carries only JSON.
        std::fprintf(stderr, "kyrshaderstats: %s\n", e.what());
        return 1;
    }
}
