/*
 * Draws the builder's batches on Mesa's software Vulkan driver and reads the picture back for
 * comparison with the software renderer. Gpu::New opens the loader, picks the device and makes the
 * programs, or says through skip what the machine lacks. Drawn builds a scene's batches, and Draw
 * records one command buffer: uploads first, then the batches in order, the target's render pass
 * ended and resumed around each backdrop read, then the copy into a mapped buffer. Device,
 * pipelines and compiled effects last as long as the object; buffers, textures and descriptor sets
 * go when Draw returns.
 */
#include "vexo/internal/gpu/vulkan/harness_test.h"

#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/internal/gpu/passes.h"

// The software driver keeps a few allocations past the instance's end, from a library the
// loader unloads then, so that leak reports could neither name nor suppress them: this test
// program looks for no leaks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }
#endif
#endif

// The driver's threads meet in its own code, which the thread checker does not see into.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libvulkan_lvp.so\n";
}
#endif

namespace vexo::gpu::vulkan {

// quad_spirv.cpp and hlslFiles.cpp, made at build time.
extern const std::span<const uint32_t> vsCode, psCode, passvsCode, downpsCode, blurpsCode;
extern const std::pair<std::string_view, std::string_view> hlslFiles[];
extern const size_t hlslFilesCount;

namespace {

using base::Errorf;
using base::Fail;
using base::Result;

// The functions fetched through the instance, listed once and expanded twice: into Api's fields
// and into the loading code in init. A new Vulkan call needs its name added here and nowhere else.
// vkGetInstanceProcAddr and vkCreateInstance stay out of the list because they are needed before
// an instance exists.
#define VEXO_VK_INSTANCE(X)                                                              \
  X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)    \
  X(vkGetPhysicalDeviceFeatures) X(vkGetPhysicalDeviceQueueFamilyProperties)              \
  X(vkGetPhysicalDeviceMemoryProperties) X(vkCreateDevice) X(vkDestroyDevice)             \
  X(vkGetDeviceQueue) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) \
  X(vkAllocateMemory) X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory)               \
  X(vkCreateImage) X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkBindImageMemory) \
  X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateSampler) X(vkDestroySampler)      \
  X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreateDescriptorSetLayout)        \
  X(vkDestroyDescriptorSetLayout) X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout)   \
  X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateGraphicsPipelines)              \
  X(vkDestroyPipeline) X(vkCreateFramebuffer) X(vkDestroyFramebuffer)                    \
  X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets)       \
  X(vkUpdateDescriptorSets) X(vkCreateCommandPool) X(vkDestroyCommandPool)               \
  X(vkAllocateCommandBuffers) X(vkResetCommandPool) X(vkBeginCommandBuffer)              \
  X(vkEndCommandBuffer) X(vkCmdPipelineBarrier) X(vkCmdCopyBufferToImage)                \
  X(vkCmdCopyImageToBuffer) X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass)                \
  X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets) X(vkCmdBindVertexBuffers)              \
  X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdDraw) X(vkQueueSubmit) X(vkQueueWaitIdle)   \
  X(vkCmdCopyImage) X(vkGetPhysicalDeviceFormatProperties)

// The Vulkan functions, from the loader opened at run time.
struct Api {
  void* lib = nullptr;
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
  PFN_vkCreateInstance vkCreateInstance = nullptr;
#define VEXO_VK_FIELD(f) PFN_##f f = nullptr;
  VEXO_VK_INSTANCE(VEXO_VK_FIELD)
#undef VEXO_VK_FIELD
};

// Turns a Vulkan result into the project's error type. Any code other than VK_SUCCESS counts as a
// failure, including the positive ones such as VK_INCOMPLETE.
Result<void> ok(VkResult r, const char* what) {
  if (r == VK_SUCCESS) return {};
  return Fail(Errorf("vulkan: {}: error {}", what, int(r)));
}

// The program's second output (SV_Target1) as the blend's second source of output 0: glslang
// gives it location 1, which Vulkan's dual-source blending reads as a second target.
Result<std::vector<uint32_t>> dualSource(std::span<const uint32_t> code) {
  // SPIR-V's own numbers for the opcodes, the storage class and the decorations that are looked
  // for below.
  constexpr uint32_t opVariable = 59, opDecorate = 71, storageOutput = 3, location = 30,
                     index = 32;
  std::set<uint32_t> outputs;
  // Five header words come first; then each instruction holds its length in words in the upper 16
  // bits of its first word and its opcode in the lower 16. This first walk collects the ids of the
  // output variables. It has to be a walk of its own, since in a module the decorations stand
  // before the variables that they name.
  for (size_t at = 5; at < code.size(); at += code[at] >> 16) {
    // A length of 0 would keep the walk on the same word for ever. The second walk covers the same
    // words, so it needs no check.
    if ((code[at] >> 16) == 0) return Fail(Errorf("vulkan: a broken SPIR-V instruction"));
    if ((code[at] & 0xffff) == opVariable && code[at + 3] == storageOutput) {
      outputs.insert(code[at + 2]);
    }
  }
  // The second walk copies the module and changes the one decoration on the way: an output at
  // location 1 becomes location 0 with index 1 after it. Other instructions are copied as they
  // are, so the module grows by four words for each decoration changed.
  std::vector<uint32_t> out(code.begin(), code.begin() + 5);
  bool found = false;
  for (size_t at = 5; at < code.size(); at += code[at] >> 16) {
    size_t n = code[at] >> 16;
    out.insert(out.end(), code.begin() + at, code.begin() + at + n);
    // The id must be one of the outputs found above, because inputs carry location decorations too
    // and an input at location 1 has to keep it.
    if ((code[at] & 0xffff) == opDecorate && n == 4 && outputs.contains(code[at + 1]) &&
        code[at + 2] == location && code[at + 3] == 1) {
      // The last word copied is the decoration's location, the 1 just tested for.
      out.back() = 0;
      out.insert(out.end(), {(4u << 16) | opDecorate, code[at + 1], index, 1});
      found = true;
    }
  }
  // Without a second output the blend factors that read it would have no source, so the program is
  // refused here.
  if (!found) return Fail(Errorf("vulkan: the pixel program has no second output"));
  return out;
}

// Looks a text up by its file name; an unknown name gives an empty view, not an error.
std::string_view hlsl(std::string_view name) {
  for (size_t i = 0; i < hlslFilesCount; ++i) {
    if (hlslFiles[i].first == name) return hlslFiles[i].second;
  }
  return {};
}

// An effect's complete pixel program, put together as the Direct3D renderer does: the quad
// text with EFFECT defined, the template's head, the effect's code, the template's tail.
std::string effectSource(std::string_view code) {
  constexpr std::string_view separator = "\n// effect\n";
  std::string_view t = hlsl("effect.hlsl");
  // When the template has no separator, at is npos: the whole template then goes in front of the
  // effect's code and no tail is added.
  size_t at = t.find(separator);
  std::string out = "#define EFFECT\n";
  out += hlsl("quad.hlsl");
  out += "\n";
  out += t.substr(0, at);
  out += "\n";
  out += code;
  out += "\n";
  if (at != std::string_view::npos) out += t.substr(at + separator.size());
  return out;
}

// The effect's program compiled by glslang with the build's options.
Result<std::vector<uint32_t>> compileEffect(std::string_view code) {
  // Tested first, so that a missing compiler gets a message of its own instead of a shell error.
  if (access(VEXO_GLSLANG, X_OK) != 0) return Fail(Errorf("no glslang at {}", VEXO_GLSLANG));
  // mkdtemp replaces the X's with a unique name, so that test programs running side by side do not
  // write over each other's files.
  char dir[] = "/tmp/vexo-vulkan-XXXXXX";
  if (!mkdtemp(dir)) return Fail(Errorf("vulkan: cannot make a folder for glslang"));
  std::string in = std::string(dir) + "/effect.hlsl", out = std::string(dir) + "/effect.spv";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // glslang starts.
  std::ofstream(in, std::ios::binary) << effectSource(code);
  // The shell sends error output to the pipe as well, so that glslang's messages end up in said
  // and from there in the failure.
  std::string cmd = std::string("'") + VEXO_GLSLANG + "' -D -V --quiet -S frag -e effectps " +
                    VEXO_GLSLANG_OPTIONS + " -o '" + out + "' '" + in + "' 2>&1";
  std::string said;
  // Stays -1 when popen fails, which the check below treats like a compiler that reports an error.
  int rc = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) said.append(buf, n);
    rc = pclose(p);
  }
  // Read before the folder is cleared. If glslang wrote nothing the stream does not open and bytes
  // stays empty, which is caught below; the files are removed before any return, on success and on
  // failure.
  std::ifstream f(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  // SPIR-V comes in 32-bit words, so a size that is no multiple of 4 means a truncated file.
  if (rc != 0 || bytes.empty() || bytes.size() % 4 != 0) {
    return Fail(Errorf("glslang refuses the effect's program: {}", said));
  }
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  // Effects are blended like quads, so their programs need the same rewritten second output.
  return dualSource(words);
}

// Plain handles, copied freely; the copy in buffers_ is the one that dropFrame destroys. Null
// members mark what was not made, so a buffer that failed halfway can still be dropped. data is
// the mapped memory.
struct buffer {
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  void* data = nullptr;
};

// Plain handles like buffer's, with textures_ holding the copy that gets destroyed. w and h are in
// texels.
struct texture {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  int64_t w = 0, h = 0;
};

// Descriptor bindings: the registers of the HLSL texts shifted as spirv.cmake shifts them.
constexpr uint32_t bindGlobals = 0, bindPass = 1, bindEffect = 2, bindTexture0 = 16,
                   textureSlots = 11, bindSampler = 32;
// A slot's binding is bindTexture0 plus its number, so the stops in slot 10 sit at binding 26, the
// last of the 11, below the sampler at 32. An effect's own four textures take slots 6 to 9.
constexpr int slotMask = 0, slotColor = 1, slotImage = 2, slotBackdrop = 3, slotPassSrc = 4,
              slotClip = 5, slotEffect = 6, slotStops = 10;
// One effect's program; no module when making it failed.
struct effectProgram {
  std::shared_ptr<const scene::Effect> effect;
  VkShaderModule ps = VK_NULL_HANDLE;
};

// A slot of a frame's uniform buffers.
struct ubo {
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceSize at = 0, size = 0;
};

// What one descriptor set holds; unset entries read zeros.
struct bindings {
  ubo globals, pass, effect;
  std::array<const texture*, textureSlots> views{};
};

// The one implementation of Gpu. init must succeed without setting skip before programs runs, and
// programs before Draw. There is a single command buffer and a single set of per-frame lists, so
// one frame is drawn at a time.
class lavapipe final : public Gpu {
 public:
  // Success with skip set means that the machine lacks something and no device was made; an error
  // means that a driver was found but failed.
  Result<void> init(std::string& skip);
  Result<void> programs(bool halfSums);
  ~lavapipe() override;

  // The callback that the builder asks for texture handles. It uploads nothing: it notes the image
  // under its ID, and imageOf uploads it when a batch refers to it. Handle 0 stands for no image,
  // so null and empty images get it. The callback holds this and must not outlive the object.
  Builder::ImageTexture Textures() override {
    return [this](const std::shared_ptr<scene::Image>& img) -> Texture {
      if (!img || img->W <= 0 || img->H <= 0) return 0;
      images_[Texture(img->ID())] = img;
      return Texture(img->ID());
    };
  }
  Result<std::shared_ptr<raster::Image>> Draw(const Builder& b, const scene::Scene& s) override;
  // Reading the count also resets it, so that each check sees the batches skipped since the check
  // before.
  int64_t TakeUndrawn() override { return std::exchange(undrawn_, 0); }
  // The first failure to make an effect's program, kept for the life of the object.
  std::string EffectError() const override { return effectError_; }

 private:
  // Quads blend into the target; passes write 8-bit texels (none) or add into float sums.
  enum class blendOf { quad, hole, none, add };
  // The pipeline of pixel program ps (entry point entry) with that blend, made at first use:
  // lavapipe compiles the program anew for each pipeline.
  Result<VkPipeline> pipeline(VkShaderModule ps, const char* entry, blendOf blend);
  Result<VkShaderModule> module(std::span<const uint32_t> code);
  uint32_t memoryType(uint32_t bits, VkMemoryPropertyFlags want) const;
  Result<buffer> newBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
  Result<texture> newImage(int64_t w, int64_t h, VkFormat format, VkImageUsageFlags usage);
  // A texture of the pixels, its upload recorded into cmd_.
  Result<texture> upload(int64_t w, int64_t h, VkFormat format, const void* pix, int64_t bpp);
  Result<const texture*> imageOf(Texture t, bool& undrawn);
  effectProgram& programOf(const std::shared_ptr<const scene::Effect>& f);
  // n bytes of uniforms in this frame's uniform buffers.
  Result<ubo> uniform(const void* data, size_t n);
  Result<VkDescriptorSet> newSet(const bindings& b);
  Result<VkFramebuffer> framebuffer(VkRenderPass pass, const texture& t);
  // The backdrop under an effect: the target's area copied, down-sampled and blurred.
  Result<const texture*> readBackdrop(const scene::Backdrop& bd, const texture& target);
  // Passes of ps over src into a new w x h texture, one per record: 8-bit texels, or the
  // records' shares added up in floats (sums).
  Result<const texture*> pass(VkShaderModule ps, const char* entry, const texture& src,
                              int64_t w, int64_t h, std::span<const PassRecord> recs,
                              bool sums = false);
  // Destroys what the current frame made. The device must be done with it, or the commands never
  // submitted.
  void dropFrame();

  Api vk_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice phys_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  // Both the alignment and the granularity of uniform slots; init raises it if the device asks for
  // more than 256.
  VkDeviceSize uniformAlign_ = 256;
  VkDevice dev_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  uint32_t family_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer cmd_ = VK_NULL_HANDLE;
  // Owns the shader modules, effects' included; the named handles below and those in effects_
  // point to the same objects.
  std::vector<VkShaderModule> modules_;
  VkShaderModule vs_ = VK_NULL_HANDLE, passVS_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  // The target's first pass clears it, later ones (after a backdrop's read) keep it.
  VkRenderPass clearPass_ = VK_NULL_HANDLE, loadPass_ = VK_NULL_HANDLE, passPass_ = VK_NULL_HANDLE;
  // Where a wide blur's parts add up: 32-bit floats, or 16-bit where 32-bit ones cannot blend.
  VkRenderPass sumPass_ = VK_NULL_HANDLE;
  // The format of sumPass_ and of the textures drawn in it. programs settles it before the render
  // pass is made, and it must not change after that.
  VkFormat sums_ = VK_FORMAT_R32G32B32A32_SFLOAT;
  // Keyed by program and blend but not by entry point, which works because each module is used
  // with one entry name throughout.
  std::map<std::pair<VkShaderModule, blendOf>, VkPipeline> pipelines_;
  VkShaderModule quadPS_ = VK_NULL_HANDLE, downPS_ = VK_NULL_HANDLE, blurPS_ = VK_NULL_HANDLE;
  VkSampler sampler_ = VK_NULL_HANDLE;
  // Holds the images for the life of the object, so that handles given to a builder can still be
  // resolved when its batches are drawn.
  std::unordered_map<Texture, std::shared_ptr<scene::Image>> images_;
  std::unordered_map<const scene::Effect*, effectProgram> effects_;
  // Scratch space for packing effect uniforms, reused from batch to batch; uniform copies the
  // bytes out before the next batch packs.
  std::vector<uint8_t> shaderBytes_;
  int64_t undrawn_ = 0;
  std::string effectError_;

  // What one frame made, dropped after it; textures stay put as the frame adds more.
  std::deque<buffer> buffers_;
  // A deque, since appending to one leaves pointers to its elements valid; a vector would move
  // them and break the const texture* values held all through a frame.
  std::deque<texture> textures_;
  // Uploaded images by handle, so that an image shared by several batches is uploaded once a
  // frame. The entries copy handles that textures_ owns, so clearing this map destroys nothing.
  std::unordered_map<Texture, texture> uploaded_;
  std::vector<VkFramebuffer> framebuffers_;
  std::vector<VkDescriptorPool> pools_;
  // Sets that can still be allocated from the last pool in pools_; 0 makes newSet start a new
  // pool.
  int64_t poolLeft_ = 0;
  // The uniform buffer being filled, a copy of an entry in buffers_, with the bytes used and the
  // size in bytes next to it.
  buffer uniforms_;
  VkDeviceSize uniformUsed_ = 0, uniformSize_ = 0;
  // The 1 x 1 texture of zeros and the zeroed uniform slot that newSet puts into unset bindings.
  // They belong to the frame: Draw makes them anew before the first set is allocated.
  const texture* none_ = nullptr;
  ubo noUniform_;
};

// Finds the loader, the driver, a lavapipe device and its dual-source blending; lacking one of
// them sets skip and returns success, so that the test is skipped. Failures after that come back
// as errors.
Result<void> lavapipe::init(std::string& skip) {
  vk_.lib = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!vk_.lib) {
    skip = "no Vulkan loader (libvulkan.so.1, package libvulkan1)";
    return {};
  }
  vk_.vkGetInstanceProcAddr =
      reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(vk_.lib, "vkGetInstanceProcAddr"));
  if (!vk_.vkGetInstanceProcAddr) {
    skip = "no Vulkan loader (libvulkan.so.1 has no vkGetInstanceProcAddr)";
    return {};
  }
  // vkCreateInstance can be asked for with a null instance; the functions in the list are asked
  // for with the instance made below.
  vk_.vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(
      vk_.vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
  // Only the software driver: the others would only probe for hardware.
  setenv("VK_LOADER_DRIVERS_SELECT", "*lvp*", 0);
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "vexo gpu test";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  // A missing vkCreateInstance is turned into an error code, so that it takes the same way out as
  // a loader without a driver.
  VkResult r = vk_.vkCreateInstance ? vk_.vkCreateInstance(&ici, nullptr, &instance_)
                                    : VK_ERROR_INITIALIZATION_FAILED;
  if (r != VK_SUCCESS) {
    skip = "no Vulkan driver (lavapipe, package mesa-vulkan-drivers): vkCreateInstance gave " +
           std::to_string(int(r));
    return {};
  }
// Expands to a return out of init, so the first function that cannot be found ends the loading
// with its name in the message.
#define VEXO_VK_LOAD(f)                                                        \
  vk_.f = reinterpret_cast<PFN_##f>(vk_.vkGetInstanceProcAddr(instance_, #f)); \
  if (!vk_.f) return Fail(Errorf("vulkan: no function " #f));
  VEXO_VK_INSTANCE(VEXO_VK_LOAD)
#undef VEXO_VK_LOAD

  uint32_t n = 0;
  // The usual two calls: the first gives the count, the second fills an array of that size.
  TRY(ok(vk_.vkEnumeratePhysicalDevices(instance_, &n, nullptr), "listing devices"));
  std::vector<VkPhysicalDevice> devices(n);
  TRY(ok(vk_.vkEnumeratePhysicalDevices(instance_, &n, devices.data()), "listing devices"));
  VkPhysicalDeviceProperties props{};
  for (VkPhysicalDevice d : devices) {
    vk_.vkGetPhysicalDeviceProperties(d, &props);
    // Both tests are needed: the type says that the device runs on the processor, the name that it
    // is Mesa's llvmpipe, which lavapipe reports as its device.
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
        std::strstr(props.deviceName, "llvmpipe")) {
      phys_ = d;
      // Leaving the loop here keeps props describing the chosen device, which the version check
      // and the alignment below rely on.
      break;
    }
  }
  if (!phys_) {
    skip = "no lavapipe device (package mesa-vulkan-drivers) among " + std::to_string(n) +
           " Vulkan devices";
    return {};
  }
  // Draw passes a viewport of negative height, which Vulkan takes without an extension from 1.1
  // on.
  if (props.apiVersion < VK_API_VERSION_1_1) {
    skip = "lavapipe below Vulkan 1.1 (no flipped viewport)";
    return {};
  }
  VkPhysicalDeviceFeatures features{};
  vk_.vkGetPhysicalDeviceFeatures(phys_, &features);
  if (!features.dualSrcBlend) {
    skip = "lavapipe has no dual-source blending, which every batch's blend uses: these rows "
           "run under Wine only";
    return {};
  }
  uniformAlign_ = std::max<VkDeviceSize>(256, props.limits.minUniformBufferOffsetAlignment);
  vk_.vkGetPhysicalDeviceMemoryProperties(phys_, &memory_);

  uint32_t families = 0;
  vk_.vkGetPhysicalDeviceQueueFamilyProperties(phys_, &families, nullptr);
  std::vector<VkQueueFamilyProperties> fam(families);
  vk_.vkGetPhysicalDeviceQueueFamilyProperties(phys_, &families, fam.data());
  // The count serves as the mark for none found, since valid indices end one below it.
  family_ = families;
  for (uint32_t i = 0; i < families; ++i) {
    if (fam[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      family_ = i;
      break;
    }
  }
  if (family_ == families) return Fail(Errorf("vulkan: lavapipe has no graphics queue"));
  float priority = 1;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = family_;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  // A feature has to be switched on as well as supported: without this flag the SRC1 blend factors
  // may not be used.
  VkPhysicalDeviceFeatures enabled{};
  enabled.dualSrcBlend = VK_TRUE;
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  dci.pEnabledFeatures = &enabled;
  TRY(ok(vk_.vkCreateDevice(phys_, &dci, nullptr, &dev_), "creating the device"));
  vk_.vkGetDeviceQueue(dev_, family_, 0, &queue_);

  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pci.queueFamilyIndex = family_;
  TRY(ok(vk_.vkCreateCommandPool(dev_, &pci, nullptr, &pool_), "creating the command pool"));
  VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cai.commandPool = pool_;
  cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cai.commandBufferCount = 1;
  return ok(vk_.vkAllocateCommandBuffers(dev_, &cai, &cmd_), "making the command buffer");
}

// The module is added to modules_, which the destructor empties, so callers keep the handle
// without owning it.
Result<VkShaderModule> lavapipe::module(std::span<const uint32_t> code) {
  VkShaderModuleCreateInfo mci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  mci.codeSize = code.size_bytes();
  mci.pCode = code.data();
  VkShaderModule m = VK_NULL_HANDLE;
  TRY(ok(vk_.vkCreateShaderModule(dev_, &mci, nullptr, &m), "loading a program"));
  modules_.push_back(m);
  return m;
}

// A render pass over one attachment (B, G, R, A unless told): load says how it starts, from
// and to its layouts before and after.
VkRenderPassCreateInfo renderPass(VkAttachmentDescription& att, VkAttachmentReference& ref,
                                  VkSubpassDescription& sub, VkSubpassDependency (&deps)[2],
                                  VkAttachmentLoadOp load, VkImageLayout from, VkImageLayout to,
                                  VkPipelineStageFlags nextStage, VkAccessFlags nextAccess,
                                  VkFormat format = VK_FORMAT_B8G8R8A8_UNORM) {
  // The returned structure points into att, ref, sub and deps. The caller's four variables must
  // therefore live until vkCreateRenderPass has read them, and a further call that reuses them
  // overwrites the earlier description.
  att = {};
  att.format = format;
  att.samples = VK_SAMPLE_COUNT_1_BIT;
  att.loadOp = load;
  att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  att.initialLayout = from;
  att.finalLayout = to;
  ref = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  sub = {};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments = &ref;
  const VkPipelineStageFlags before = VK_PIPELINE_STAGE_TRANSFER_BIT |
                                      VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  // The way in: copies and attachment writes recorded earlier must finish before this pass samples
  // or blends. That covers textures just uploaded, a backdrop just blurred and the target's own
  // earlier contents.
  deps[0] = {VK_SUBPASS_EXTERNAL, 0, before,
             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
             VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
             VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
             0};
  // The way out: the pass's colour writes become visible to whatever the caller names, a transfer
  // for the target or sampling for the backdrop textures. With finalLayout this spares the callers
  // a barrier of their own.
  deps[1] = {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, nextStage,
             VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, nextAccess, 0};
  VkRenderPassCreateInfo rci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  rci.attachmentCount = 1;
  rci.pAttachments = &att;
  rci.subpassCount = 1;
  rci.pSubpasses = &sub;
  rci.dependencyCount = 2;
  rci.pDependencies = deps;
  return rci;
}

Result<void> lavapipe::programs(bool halfSums) {
  // The quad program has a second output, so it is rewritten before loading; the two pass programs
  // write one colour and are loaded as built.
  auto ps = dualSource(psCode);
  if (!ps) return Fail(ps.error());
  auto vs = module(vsCode);
  if (!vs) return Fail(vs.error());
  vs_ = *vs;
  auto quad = module(*ps);
  if (!quad) return Fail(quad.error());
  auto passVS = module(passvsCode);
  if (!passVS) return Fail(passVS.error());
  passVS_ = *passVS;
  auto down = module(downpsCode);
  if (!down) return Fail(down.error());
  auto blur = module(blurpsCode);
  if (!blur) return Fail(blur.error());

  VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  // Linear filtering clamped to the edge: a sample beyond a texture's border reads the border
  // texel again.
  sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
  sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sci.maxLod = VK_LOD_CLAMP_NONE;
  TRY(ok(vk_.vkCreateSampler(dev_, &sci, nullptr, &sampler_), "creating the sampler"));

  const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  // One set layout serves quads, effects and passes alike. Programs that use fewer bindings leave
  // the rest unread, and one pipeline layout is enough for all of them.
  std::vector<VkDescriptorSetLayoutBinding> binds = {
      {bindGlobals, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
      {bindPass, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
      {bindEffect, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
      {bindSampler, VK_DESCRIPTOR_TYPE_SAMPLER, 1, both, nullptr},
  };
  for (uint32_t t = 0; t < textureSlots; ++t) {
    binds.push_back({bindTexture0 + t, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, both, nullptr});
  }
  VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  lci.bindingCount = uint32_t(binds.size());
  lci.pBindings = binds.data();
  TRY(ok(vk_.vkCreateDescriptorSetLayout(dev_, &lci, nullptr, &setLayout_), "the set layout"));
  VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  plci.setLayoutCount = 1;
  plci.pSetLayouts = &setLayout_;
  TRY(ok(vk_.vkCreatePipelineLayout(dev_, &plci, nullptr, &layout_), "the pipeline layout"));

  // Shared by the four descriptions below, so each render pass is created before the next
  // description is filled in.
  VkAttachmentDescription att;
  VkAttachmentReference ref;
  VkSubpassDescription sub;
  VkSubpassDependency deps[2];
  // The target ends each pass ready to be copied: into a backdrop or into the read-back.
  auto rci = renderPass(att, ref, sub, deps, VK_ATTACHMENT_LOAD_OP_CLEAR,
                        VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  TRY(ok(vk_.vkCreateRenderPass(dev_, &rci, nullptr, &clearPass_), "creating a render pass"));
  // Starts in the layout that the clearing pass ends in. The two differ in load operation and
  // starting layout alone, which keeps them compatible in Vulkan's sense: pipelines and the
  // framebuffer made for clearPass_ work in loadPass_ too.
  rci = renderPass(att, ref, sub, deps, VK_ATTACHMENT_LOAD_OP_LOAD,
                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  TRY(ok(vk_.vkCreateRenderPass(dev_, &rci, nullptr, &loadPass_), "creating a render pass"));
  // For textures that are drawn once and sampled next, hence the final layout for shader reads.
  // What they held before does not matter, so they start as undefined.
  rci = renderPass(att, ref, sub, deps, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                   VK_ACCESS_SHADER_READ_BIT);
  TRY(ok(vk_.vkCreateRenderPass(dev_, &rci, nullptr, &passPass_), "creating a render pass"));
  // Parts are added by the blender and then read by a shader, so a format needs both abilities to
  // serve for sums.
  const VkFormatFeatureFlags summing =
      VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
  VkFormatProperties fp{};
  vk_.vkGetPhysicalDeviceFormatProperties(phys_, sums_, &fp);
  if (halfSums || (fp.optimalTilingFeatures & summing) != summing) {
    sums_ = VK_FORMAT_R16G16B16A16_SFLOAT;
  }
  // Comes after the choice of format, since the format is part of the render pass.
  rci = renderPass(att, ref, sub, deps, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                   VK_ACCESS_SHADER_READ_BIT, sums_);
  TRY(ok(vk_.vkCreateRenderPass(dev_, &rci, nullptr, &sumPass_), "creating a render pass"));

  quadPS_ = *quad;
  downPS_ = *down;
  blurPS_ = *blur;
  // Checked now, so that a program lavapipe refuses fails here rather than in a frame.
  TRY(pipeline(quadPS_, "ps", blendOf::quad));
  return {};
}

// Looks the pipeline up or makes it. The blend alone decides the vertex program, the vertex input
// and the render pass: quad and hole go with vs_ and the target's pass, none with passPass_, add
// with sumPass_.
Result<VkPipeline> lavapipe::pipeline(VkShaderModule ps, const char* entry, blendOf blend) {
  auto [at, fresh] = pipelines_.try_emplace({ps, blend}, VK_NULL_HANDLE);
  if (!fresh) return at->second;
  // The empty entry served the lookup only. With it removed, a creation that fails leaves no null
  // pipeline behind for a later call to find.
  pipelines_.erase(at);
  // Quads draw into the target, passes into backdrop textures or float sums.
  bool quad = blend == blendOf::quad || blend == blendOf::hole;
  VkShaderModule vs = quad ? vs_ : passVS_;
  const char* vsEntry = quad ? "vs" : "passvs";
  VkRenderPass pass = quad ? clearPass_ : blend == blendOf::add ? sumPass_ : passPass_;
  VkPipelineShaderStageCreateInfo stages[2] = {
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
       VK_SHADER_STAGE_VERTEX_BIT, vs, vsEntry, nullptr},
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
       VK_SHADER_STAGE_FRAGMENT_BIT, ps, entry, nullptr},
  };
  // Quads read the instance's 14 slots, one per-instance four-float attribute each; passes
  // read nothing.
  VkVertexInputBindingDescription vb{0, sizeof(Instance), VK_VERTEX_INPUT_RATE_INSTANCE};
  VkVertexInputAttributeDescription attrs[14];
  // Attribute j starts at byte 16 j: slot 0 at 0, slot 13 at 208, which makes 224 bytes read per
  // instance. The layout of Instance has to agree with this.
  for (uint32_t j = 0; j < 14; ++j) attrs[j] = {j, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * j};
  VkPipelineVertexInputStateCreateInfo vi{
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  if (quad) {
    vi.vertexBindingDescriptionCount = 1;
    vi.pVertexBindingDescriptions = &vb;
    vi.vertexAttributeDescriptionCount = 14;
    vi.pVertexAttributeDescriptions = attrs;
  }
  VkPipelineInputAssemblyStateCreateInfo ia{
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  // Draws have four vertices and no index buffer; the strip makes two triangles of them.
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  // The counts alone: the viewport and scissor themselves are dynamic and must be set in the
  // command buffer before a draw.
  VkPipelineViewportStateCreateInfo vps{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  vps.viewportCount = 1;
  vps.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
  rs.lineWidth = 1;
  VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Colour plus the destination times one minus the second output, per channel; holes take
  // away what lies under the shape; sums add.
  VkPipelineColorBlendAttachmentState ba{};
  // With blending off, as for 8-bit passes, the factors below are ignored and a texel is
  // overwritten.
  ba.blendEnable = blend != blendOf::none;
  // Worked through for one channel over 0.8, with a second output of 0.25: a quad adding 0.2 gives
  // 0.2 + 0.8 x 0.75 = 0.8, while a hole drops its own colour and leaves 0.6.
  VkBlendFactor src = blend == blendOf::hole ? VK_BLEND_FACTOR_ZERO : VK_BLEND_FACTOR_ONE;
  ba.srcColorBlendFactor = ba.srcAlphaBlendFactor = src;
  ba.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
  ba.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
  // Sums keep all that is there and add to it. They must not use the SRC1 factors set above, since
  // the pass programs have no second output.
  if (blend == blendOf::add) ba.dstColorBlendFactor = ba.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  ba.colorBlendOp = ba.alphaBlendOp = VK_BLEND_OP_ADD;
  ba.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                      VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  cb.attachmentCount = 1;
  cb.pAttachments = &ba;
  VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  ds.dynamicStateCount = 2;
  ds.pDynamicStates = dyn;
  VkGraphicsPipelineCreateInfo gci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gci.stageCount = 2;
  gci.pStages = stages;
  gci.pVertexInputState = &vi;
  gci.pInputAssemblyState = &ia;
  gci.pViewportState = &vps;
  gci.pRasterizationState = &rs;
  gci.pMultisampleState = &ms;
  gci.pColorBlendState = &cb;
  gci.pDynamicState = &ds;
  gci.layout = layout_;
  gci.renderPass = pass;
  VkPipeline p = VK_NULL_HANDLE;
  TRY(ok(vk_.vkCreateGraphicsPipelines(dev_, VK_NULL_HANDLE, 1, &gci, nullptr, &p),
         "making a pipeline"));
  pipelines_[{ps, blend}] = p;
  return p;
}

lavapipe::~lavapipe() {
  if (dev_) {
    // Nothing may be destroyed while the queue still uses it, so the wait comes first; then the
    // frame's objects, the lasting ones, the device and last the instance.
    vk_.vkQueueWaitIdle(queue_);
    dropFrame();
    for (auto& [_, p] : pipelines_) vk_.vkDestroyPipeline(dev_, p, nullptr);
    for (VkShaderModule m : modules_) vk_.vkDestroyShaderModule(dev_, m, nullptr);
    // These may be null when programs stopped halfway, hence the tests here and below.
    for (VkRenderPass p : {sumPass_, passPass_, loadPass_, clearPass_}) {
      if (p) vk_.vkDestroyRenderPass(dev_, p, nullptr);
    }
    if (layout_) vk_.vkDestroyPipelineLayout(dev_, layout_, nullptr);
    if (setLayout_) vk_.vkDestroyDescriptorSetLayout(dev_, setLayout_, nullptr);
    if (sampler_) vk_.vkDestroySampler(dev_, sampler_, nullptr);
    // Takes the command buffer with it.
    vk_.vkDestroyCommandPool(dev_, pool_, nullptr);
    vk_.vkDestroyDevice(dev_, nullptr);
  }
  if (instance_) vk_.vkDestroyInstance(instance_, nullptr);
  // The loader stays open: drivers may leave threads and handlers that still point into it.
}

uint32_t lavapipe::memoryType(uint32_t bits, VkMemoryPropertyFlags want) const {
  // bits has bit i set when type i is allowed: with 0b110, type 0 is passed over and type 1 is
  // tried first. A want of 0 accepts the first allowed type; UINT32_MAX reports that none fits.
  for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want) return i;
  }
  return UINT32_MAX;
}

Result<buffer> lavapipe::newBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
  // Entered in the list before anything is made, so that dropFrame also frees a buffer whose later
  // steps fail.
  buffers_.emplace_back();
  buffer& b = buffers_.back();
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan does not allow buffers of size 0, which a frame without instances would ask for.
  bci.size = std::max<VkDeviceSize>(size, 16);
  bci.usage = usage;
  TRY(ok(vk_.vkCreateBuffer(dev_, &bci, nullptr, &b.buf), "creating a buffer"));
  VkMemoryRequirements req{};
  vk_.vkGetBufferMemoryRequirements(dev_, b.buf, &req);
  VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  // The driver's size, which may be larger than the one asked for because of alignment.
  mai.allocationSize = req.size;
  // Host-visible so that it can be mapped, coherent so that writes and reads through data need no
  // flush or invalidate calls.
  mai.memoryTypeIndex =
      memoryType(req.memoryTypeBits,
                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  if (mai.memoryTypeIndex == UINT32_MAX) return Fail(Errorf("vulkan: no host-visible memory"));
  TRY(ok(vk_.vkAllocateMemory(dev_, &mai, nullptr, &b.mem), "allocating buffer memory"));
  TRY(ok(vk_.vkBindBufferMemory(dev_, b.buf, b.mem, 0), "binding buffer memory"));
  // Stays mapped until the memory is freed, which ends the mapping as well.
  TRY(ok(vk_.vkMapMemory(dev_, b.mem, 0, VK_WHOLE_SIZE, 0, &b.data), "mapping a buffer"));
  return b;
}

Result<texture> lavapipe::newImage(int64_t w, int64_t h, VkFormat format,
                                   VkImageUsageFlags usage) {
  // Listed first, as in newBuffer, so a half-made image is cleaned up too. It also makes the new
  // image textures_.back(), which callers use to get a pointer that lasts for the frame.
  textures_.emplace_back();
  texture& t = textures_.back();
  t.w = w;
  t.h = h;
  VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ici.imageType = VK_IMAGE_TYPE_2D;
  ici.format = format;
  ici.extent = {uint32_t(w), uint32_t(h), 1};
  ici.mipLevels = 1;
  ici.arrayLayers = 1;
  ici.samples = VK_SAMPLE_COUNT_1_BIT;
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  ici.usage = usage;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  TRY(ok(vk_.vkCreateImage(dev_, &ici, nullptr, &t.image), "creating an image"));
  VkMemoryRequirements req{};
  vk_.vkGetImageMemoryRequirements(dev_, t.image, &req);
  VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  // Any type that the image allows will do, because pixels travel through buffers and the image is
  // never mapped.
  mai.memoryTypeIndex = memoryType(req.memoryTypeBits, 0);
  TRY(ok(vk_.vkAllocateMemory(dev_, &mai, nullptr, &t.mem), "allocating image memory"));
  TRY(ok(vk_.vkBindImageMemory(dev_, t.image, t.mem, 0), "binding image memory"));
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = t.image;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  TRY(ok(vk_.vkCreateImageView(dev_, &vci, nullptr, &t.view), "creating an image view"));
  return t;
}

// Records a layout change for a whole one-level colour image and makes the work in srcStage finish
// before dstStage goes on. It may not be called inside the render passes used here, which declare
// no dependency of a subpass on itself.
void barrier(const Api& vk, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
             VkImageLayout to, VkAccessFlags src, VkAccessFlags dst, VkPipelineStageFlags srcStage,
             VkPipelineStageFlags dstStage) {
  VkImageMemoryBarrier ib{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  ib.srcAccessMask = src;
  ib.dstAccessMask = dst;
  ib.oldLayout = from;
  ib.newLayout = to;
  ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  ib.image = image;
  ib.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vk.vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &ib);
}

Result<texture> lavapipe::upload(int64_t w, int64_t h, VkFormat format, const void* pix,
                                 int64_t bpp) {
  // bpp is the size of one texel in bytes and has to match format; pix must hold w x h x bpp bytes
  // without gaps between rows. Since the copy is only recorded, the staging buffer must last until
  // the frame has run, which buffers_ sees to.
  auto staging = newBuffer(VkDeviceSize(w * h * bpp), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (!staging) return Fail(staging.error());
  std::memcpy(staging->data, pix, size_t(w * h * bpp));
  auto t = newImage(w, h, format, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  if (!t) return Fail(t.error());
  // Starting from the undefined layout drops the old contents, which is fine as the copy fills the
  // whole image.
  barrier(vk_, cmd_, t->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
          VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT);
  // The row length and image height left at 0 tell Vulkan that the rows are tightly packed.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {uint32_t(w), uint32_t(h), 1};
  vk_.vkCmdCopyBufferToImage(cmd_, staging->buf, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             1, &region);
  barrier(vk_, cmd_, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
  return t;
}

// Resolves a builder's handle to this frame's texture, uploading at first use. A null result is no
// error: newSet binds zeros for it. An image that is itself a scene sets undrawn, and Draw then
// leaves the batch out and counts it.
Result<const texture*> lavapipe::imageOf(Texture h, bool& undrawn) {
  if (h == 0) return nullptr;
  if (auto it = uploaded_.find(h); it != uploaded_.end()) return &it->second;
  auto it = images_.find(h);
  if (it == images_.end() || !it->second) return nullptr;
  scene::Image& img = *it->second;
  if (img.Scene) {
    undrawn = true;
    return nullptr;
  }
  const scene::Bytes& px = img.Pixels();
  // Pixels are read as four bytes each, so fewer than W x H x 4 bytes cannot be uploaded.
  if (!px || px->size() < size_t(img.W * img.H * 4)) return nullptr;
  auto t = upload(img.W, img.H, VK_FORMAT_R8G8B8A8_UNORM, px->data(), 4);
  if (!t) return Fail(t.error());
  // The map may grow afterwards: an unordered_map keeps its elements where they are when it
  // rehashes, so the pointer stays good until dropFrame.
  return &(uploaded_[h] = *t);
}

// Compiles at the first call for an effect and afterwards returns the kept entry, also when ps is
// null after a failure, so a broken effect runs the compiler once. References stay valid as more
// effects are added, which Draw relies on when it stores their addresses.
effectProgram& lavapipe::programOf(const std::shared_ptr<const scene::Effect>& f) {
  auto [it, fresh] = effects_.try_emplace(f.get());
  effectProgram& e = it->second;
  if (!fresh) return e;
  // Kept, so that the key stays this effect's; a failure is kept too.
  e.effect = f;
  // Called on the spot, so that the failures of all the steps meet in one result.
  auto made = [&]() -> Result<void> {
    if (f->HLSL.Source.empty()) return Fail(Errorf("no HLSL text"));
    auto code = compileEffect(f->HLSL.Source);
    if (!code) return Fail(code.error());
    auto m = module(*code);
    if (!m) return Fail(m.error());
    // Made now so that a program that the driver refuses counts as failed here. The hole variant
    // is made when a batch first needs it.
    auto blend = pipeline(*m, "effectps", blendOf::quad);
    if (!blend) return Fail(blend.error());
    e.ps = *m;
    return {};
  }();
  if (!made && effectError_.empty()) {
    effectError_ = "the effect " + f->Name + ": " + made.error().Message();
  }
  return e;
}

// Hands out a zero-filled slot of the mapped buffer and copies the data into it. With an alignment
// of 256, 16 bytes take 256 and 300 bytes take 512; no bytes at all still take one slot, which is
// how Draw gets its slot of zeros.
Result<ubo> lavapipe::uniform(const void* data, size_t n) {
  VkDeviceSize slots =
      std::max<VkDeviceSize>(1, (VkDeviceSize(n) + uniformAlign_ - 1) / uniformAlign_);
  VkDeviceSize size = slots * uniformAlign_;
  // A full buffer is replaced, not emptied: sets already written refer to its slots and the
  // commands run later. The old one stays in buffers_ until the frame ends.
  if (!uniforms_.buf || uniformUsed_ + size > uniformSize_) {
    // 65536 bytes make 256 slots of 256; a request larger than that gets a buffer of its own size.
    uniformSize_ = std::max<VkDeviceSize>(65536, size);
    auto b = newBuffer(uniformSize_, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    if (!b) return Fail(b.error());
    uniforms_ = *b;
    uniformUsed_ = 0;
  }
  VkDeviceSize at = uniformUsed_;
  // Clears the whole slot, so that a program reading past the n bytes finds zeros within it.
  std::memset(static_cast<uint8_t*>(uniforms_.data) + at, 0, size_t(size));
  if (n > 0) std::memcpy(static_cast<uint8_t*>(uniforms_.data) + at, data, n);
  uniformUsed_ += size;
  return ubo{uniforms_.buf, at, size};
}

Result<VkDescriptorSet> lavapipe::newSet(const bindings& b) {
  if (poolLeft_ == 0) {
    // Each pool has room for 256 full sets: three uniform buffers, one sampler and 11 images
    // apiece. When it is used up another is added; the sets already given out stay valid, as their
    // pool lives until dropFrame.
    constexpr uint32_t sets = 256;
    VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3 * sets},
        {VK_DESCRIPTOR_TYPE_SAMPLER, sets},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, textureSlots * sets},
    };
    VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpci.maxSets = sets;
    dpci.poolSizeCount = 3;
    dpci.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    TRY(ok(vk_.vkCreateDescriptorPool(dev_, &dpci, nullptr, &pool), "creating a descriptor pool"));
    pools_.push_back(pool);
    poolLeft_ = sets;
  }
  --poolLeft_;
  VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  dsai.descriptorPool = pools_.back();
  dsai.descriptorSetCount = 1;
  dsai.pSetLayouts = &setLayout_;
  VkDescriptorSet set = VK_NULL_HANDLE;
  TRY(ok(vk_.vkAllocateDescriptorSets(dev_, &dsai, &set), "allocating a descriptor set"));
  // Every binding is written, the unused ones with zeros, as Direct3D reads unbound slots.
  auto info = [&](ubo u) {
    // The replaced slot is zero-filled, so an unset block reads as zeros.
    if (!u.buf) u = noUniform_;
    return VkDescriptorBufferInfo{u.buf, u.at, u.size};
  };
  VkDescriptorBufferInfo ubos[3] = {info(b.globals), info(b.pass), info(b.effect)};
  VkDescriptorImageInfo samp{sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
  VkDescriptorImageInfo views[textureSlots];
  for (uint32_t t = 0; t < textureSlots; ++t) {
    // All the views must be in the shader-read layout by the time the set is used; upload and the
    // render passes for backdrops leave their textures so.
    views[t] = {VK_NULL_HANDLE, (b.views[t] ? b.views[t] : none_)->view,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
  }
  // One write per binding: the three uniform blocks, the sampler and 11 images, 15 in all. The
  // info arrays they point to are locals, read by vkUpdateDescriptorSets before this method
  // returns.
  VkWriteDescriptorSet w[4 + textureSlots] = {};
  for (auto& x : w) {
    x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    x.dstSet = set;
    x.descriptorCount = 1;
  }
  for (uint32_t k = 0; k < 3; ++k) {
    w[k].dstBinding = bindGlobals + k;
    w[k].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    w[k].pBufferInfo = &ubos[k];
  }
  w[3].dstBinding = bindSampler;
  w[3].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
  w[3].pImageInfo = &samp;
  for (uint32_t t = 0; t < textureSlots; ++t) {
    w[4 + t].dstBinding = bindTexture0 + t;
    w[4 + t].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    w[4 + t].pImageInfo = &views[t];
  }
  vk_.vkUpdateDescriptorSets(dev_, uint32_t(std::size(w)), w, 0, nullptr);
  return set;
}

// Any render pass compatible with the given one may use the result, so the target's framebuffer,
// made with clearPass_, serves loadPass_ as well.
Result<VkFramebuffer> lavapipe::framebuffer(VkRenderPass pass, const texture& t) {
  VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  fci.renderPass = pass;
  fci.attachmentCount = 1;
  fci.pAttachments = &t.view;
  fci.width = uint32_t(t.w);
  fci.height = uint32_t(t.h);
  fci.layers = 1;
  VkFramebuffer fb = VK_NULL_HANDLE;
  TRY(ok(vk_.vkCreateFramebuffer(dev_, &fci, nullptr, &fb), "creating a framebuffer"));
  framebuffers_.push_back(fb);
  return fb;
}

Result<const texture*> lavapipe::pass(VkShaderModule ps, const char* entry, const texture& src,
                                      int64_t w, int64_t h, std::span<const PassRecord> recs,
                                      bool sums) {
  // Draws recs over src into a new texture and leaves it ready for sampling. It begins a render
  // pass of its own, so the target's must have been ended, as Draw does before readBackdrop.
  auto p = pipeline(ps, entry, sums ? blendOf::add : blendOf::none);
  if (!p) return Fail(p.error());
  auto to = newImage(w, h, sums ? sums_ : VK_FORMAT_B8G8R8A8_UNORM,
                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  if (!to) return Fail(to.error());
  // The address inside textures_, taken at once, before another image can become the last one.
  const texture* out = &textures_.back();
  VkRenderPass rp = sums ? sumPass_ : passPass_;
  auto fb = framebuffer(rp, *to);
  if (!fb) return Fail(fb.error());
  std::vector<VkDescriptorSet> sets;
  // A set per record, because a uniform block and a source are bound together and the set must
  // keep its contents until the commands have run.
  for (const PassRecord& rec : recs) {
    auto u = uniform(&rec, sizeof rec);
    if (!u) return Fail(u.error());
    bindings bs;
    bs.pass = *u;
    bs.views[slotPassSrc] = &src;
    auto set = newSet(bs);
    if (!set) return Fail(set.error());
    sets.push_back(*set);
  }
  // Clears to zeros: sums have to start from nothing.
  VkClearValue clear{};
  VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rbi.renderPass = rp;
  rbi.framebuffer = *fb;
  rbi.renderArea = {{0, 0}, {uint32_t(w), uint32_t(h)}};
  rbi.clearValueCount = 1;
  rbi.pClearValues = &clear;
  vk_.vkCmdBeginRenderPass(cmd_, &rbi, VK_SUBPASS_CONTENTS_INLINE);
  // Not flipped, unlike the target's viewport.
  VkViewport vp{0, 0, float(w), float(h), 0, 1};
  vk_.vkCmdSetViewport(cmd_, 0, 1, &vp);
  VkRect2D r{{0, 0}, {uint32_t(w), uint32_t(h)}};
  vk_.vkCmdSetScissor(cmd_, 0, 1, &r);
  vk_.vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, *p);
  for (VkDescriptorSet set : sets) {
    vk_.vkCmdBindDescriptorSets(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &set, 0,
                                nullptr);
    // Without vertex input, the four corners have to come from the vertex index and the pass
    // record.
    vk_.vkCmdDraw(cmd_, 4, 1, 0, 0);
  }
  vk_.vkCmdEndRenderPass(cmd_);
  return out;
}

// Records the copy, the down-sampling and the blur into the frame's commands. The target has to be
// outside a render pass and in the transfer-source layout, as both of its passes leave it, and the
// area has to lie within it.
Result<const texture*> lavapipe::readBackdrop(const scene::Backdrop& bd, const texture& target) {
  const auto& a = bd.Area;
  // The size after down-sampling; a holds the full-size area in target pixels.
  auto [w, h] = bd.Size();
  if (w <= 0 || h <= 0 || a.Empty() || w > 4096 || h > 4096) {
    return Fail(Errorf("vulkan: no backdrop texture for {} x {} pixels", a.Dx(), a.Dy()));
  }
  // A texture cannot be sampled while it is being drawn to, so the pixels under the effect are
  // copied out first.
  auto grab = newImage(a.Dx(), a.Dy(), VK_FORMAT_B8G8R8A8_UNORM,
                       VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  if (!grab) return Fail(grab.error());
  const texture* copied = &textures_.back();
  barrier(vk_, cmd_, grab->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
          0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT);
  VkImageCopy region{};
  region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.srcOffset = {int32_t(a.MinX), int32_t(a.MinY), 0};
  region.extent = {uint32_t(a.Dx()), uint32_t(a.Dy()), 1};
  vk_.vkCmdCopyImage(cmd_, target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, grab->image,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
  barrier(vk_, cmd_, grab->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
  const PassRecord down = DownPass(a, bd.Down, true, 0);
  auto cur = pass(downPS_, "downps", *copied, w, h, {&down, 1});
  // A radius below 1 means no blur: the down-sampled copy is the result.
  if (!cur || bd.Radius < 1) return cur;
  // The Direct3D drawer's plan: per axis one pass, or parts added up in floats and then
  // written out once as 8-bit texels.
  for (int axis = 0; axis < 2; ++axis) {
    BlurPlan plan = PlanBlur(w, h, bd.Radius, bd.Sigma, 0, axis);
    // Each pass reads the texture made by the one before and writes a new one, so axis 1 blurs the
    // outcome of axis 0. When plan.Parts is set the result is a float sum and needs the resolving
    // pass that follows.
    cur = pass(blurPS_, "blurps", **cur, w, h, plan.Passes, plan.Parts);
    if (!cur) return cur;
    if (plan.Parts) cur = pass(blurPS_, "blurps", **cur, w, h, {&plan.Resolve, 1});
    if (!cur) return cur;
  }
  return cur;
}

// Pools and framebuffers go before the images that they refer to. Also run by the destructor, and
// harmless to repeat, since the lists are emptied and the uniform state is reset, so that the next
// frame starts a buffer of its own.
void lavapipe::dropFrame() {
  for (VkDescriptorPool p : pools_) vk_.vkDestroyDescriptorPool(dev_, p, nullptr);
  for (VkFramebuffer f : framebuffers_) vk_.vkDestroyFramebuffer(dev_, f, nullptr);
  pools_.clear();
  framebuffers_.clear();
  poolLeft_ = 0;
  for (texture& t : textures_) {
    if (t.view) vk_.vkDestroyImageView(dev_, t.view, nullptr);
    if (t.image) vk_.vkDestroyImage(dev_, t.image, nullptr);
    if (t.mem) vk_.vkFreeMemory(dev_, t.mem, nullptr);
  }
  for (buffer& b : buffers_) {
    if (b.buf) vk_.vkDestroyBuffer(dev_, b.buf, nullptr);
    if (b.mem) vk_.vkFreeMemory(dev_, b.mem, nullptr);
  }
  textures_.clear();
  buffers_.clear();
  uploaded_.clear();
  uniforms_ = {};
  uniformUsed_ = uniformSize_ = 0;
}

Result<std::shared_ptr<raster::Image>> lavapipe::Draw(const Builder& b, const scene::Scene& s) {
  int64_t width = s.Width, height = s.Height;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    return Fail(Errorf("vulkan: no target of {} x {} pixels", width, height));
  }
  // Drops the frame on every way out of Draw, early errors included. The returned picture is
  // ordinary memory and is not touched by it.
  struct dropped {
    lavapipe* g;
    ~dropped() { g->dropFrame(); }
  } drop{this};
  // Brings cmd_ back to its initial state, also when an earlier Draw failed between beginning and
  // ending it.
  TRY(ok(vk_.vkResetCommandPool(dev_, pool_, 0), "resetting the command pool"));
  VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  cbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  TRY(ok(vk_.vkBeginCommandBuffer(cmd_, &cbi), "starting the commands"));

  const uint8_t zero[4] = {};
  auto none = upload(1, 1, VK_FORMAT_R8G8B8A8_UNORM, zero, 4);
  if (!none) return Fail(none.error());
  none_ = &textures_.back();
  auto noUniform = uniform(nullptr, 0);
  if (!noUniform) return Fail(noUniform.error());
  noUniform_ = *noUniform;
  // A missing, empty or too short atlas gives a null texture, which reads as zeros, and not an
  // error.
  auto atlas = [&](const scene::Atlas* a, VkFormat format) -> Result<const texture*> {
    if (!a || a->W <= 0 || a->H <= 0 || a->Pix.size() < size_t(a->W * a->H * a->BPP)) {
      return nullptr;
    }
    TRY(upload(a->W, a->H, format, a->Pix.data(), a->BPP));
    return &textures_.back();
  };
  auto mask = atlas(s.MaskAtlas.get(), VK_FORMAT_R8_UNORM);
  if (!mask) return Fail(mask.error());
  auto color = atlas(s.ColorAtlas.get(), VK_FORMAT_R8G8B8A8_UNORM);
  if (!color) return Fail(color.error());
  const texture* stops = nullptr;
  // Four floats a texel, 16 bytes: 32 x 1 texels take 128 floats. Stops may hold fewer than the
  // texture has room for; the remainder stays 0.
  if (auto [sw, sh] = b.StopsSize(); sw > 0 && sh > 0) {
    std::vector<float> texels(size_t(sw * sh * 4), 0.0f);
    std::copy_n(b.Stops.begin(), std::min(b.Stops.size(), texels.size()), texels.begin());
    TRY(upload(sw, sh, VK_FORMAT_R32G32B32A32_SFLOAT, texels.data(), 16));
    stops = &textures_.back();
  }

  auto target = newImage(width, height, VK_FORMAT_B8G8R8A8_UNORM,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  if (!target) return Fail(target.error());
  // The one framebuffer for the whole frame, used by the clearing pass and by each resumed one.
  auto fb = framebuffer(clearPass_, *target);
  if (!fb) return Fail(fb.error());
  int64_t n = int64_t(b.Instances.size());
  auto instances = newBuffer(VkDeviceSize(n) * sizeof(Instance), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  if (!instances) return Fail(instances.error());
  if (n > 0) std::memcpy(instances->data, b.Instances.data(), size_t(n) * sizeof(Instance));

  // The batches' textures first: their uploads go before the first render pass.
  struct drawn {
    const Batch* bt;
    Scissor sc;
    const texture* image;
    const texture* clip;
    const effectProgram* fx = nullptr;
    std::array<const texture*, 4> textures{};
  };
  std::vector<drawn> draws;
  // Decides which batches can be drawn and resolves their textures. Copies from buffers are not
  // allowed inside a render pass, so all the uploads must be recorded before begin is called.
  for (const Batch& bt : b.Batches) {
    // A range that leaves the instance buffer is passed over, as is an empty one; neither counts
    // as undrawn.
    if (bt.Count <= 0 || bt.Start < 0 || bt.Start + bt.Count > n) continue;
    // Vulkan takes no negative scissor offsets, and the cut also keeps the rectangle on the
    // target: on 320 x 220 pixels, left -5 and right 400 become 0 and 320.
    Scissor sc = bt.Scissor.Intersect({0, 0, int32_t(std::min<int64_t>(width, PixelLimit)),
                                       int32_t(std::min<int64_t>(height, PixelLimit))});
    if (sc.Empty()) continue;
    drawn d{&bt, sc, nullptr, nullptr};
    if (bt.Effect) {
      d.fx = &programOf(bt.Effect);
      // The effect's program could not be made; the reason is in effectError_, and the batch is
      // counted for ExpectSame to report.
      if (!d.fx->ps) {
        ++undrawn_;
        continue;
      }
    }
    bool undrawn = false;
    auto image = imageOf(bt.Image, undrawn);
    if (!image) return Fail(image.error());
    auto clip = imageOf(bt.ClipMask, undrawn);
    if (!clip) return Fail(clip.error());
    d.image = *image;
    d.clip = *clip;
    if (bt.Shader) {
      for (size_t i = 0; i < 4; ++i) {
        auto t = imageOf(bt.Textures[i], undrawn);
        if (!t) return Fail(t.error());
        d.textures[i] = *t;
      }
    }
    // Counted once per batch, however many of its images could not be drawn.
    if (undrawn) {
      ++undrawn_;
      continue;
    }
    draws.push_back(d);
  }

  // The target holds premultiplied colour, so the clear colour is multiplied by its alpha: red 255
  // at alpha 128 becomes about 0.502, the same as the alpha.
  float ca = float(s.Clear.A) / 255;
  VkClearValue clear{};
  clear.color.float32[0] = float(s.Clear.R) / 255 * ca;
  clear.color.float32[1] = float(s.Clear.G) / 255 * ca;
  clear.color.float32[2] = float(s.Clear.B) / 255 * ca;
  clear.color.float32[3] = ca;
  VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rbi.framebuffer = *fb;
  rbi.renderArea = {{0, 0}, {uint32_t(width), uint32_t(height)}};
  rbi.clearValueCount = 1;
  rbi.pClearValues = &clear;
  VkPipeline bound = VK_NULL_HANDLE;
  // Starts the target's pass, at first with clearPass_ and after a backdrop with loadPass_. The
  // backdrop's passes set their own viewport and pipeline, so viewport and vertex buffer are set
  // again and bound is cleared, which makes the next draw bind its pipeline anew.
  auto begin = [&](VkRenderPass pass) {
    rbi.renderPass = pass;
    vk_.vkCmdBeginRenderPass(cmd_, &rbi, VK_SUBPASS_CONTENTS_INLINE);
    // Flipped, so that clip space's y points up as in Direct3D.
    VkViewport vp{0, float(height), float(width), -float(height), 0, 1};
    vk_.vkCmdSetViewport(cmd_, 0, 1, &vp);
    VkDeviceSize offset = 0;
    vk_.vkCmdBindVertexBuffers(cmd_, 0, 1, &instances->buf, &offset);
    bound = VK_NULL_HANDLE;
  };
  begin(clearPass_);
  const texture* backdrop = nullptr;
  for (const drawn& d : draws) {
    const Batch& bt = *d.bt;
    // Backdrop counts from 1, with 0 for none, so value 1 means Backdrops[0]. The copy shows what
    // the batches before this one have drawn, which is why the pass must be ended here and the
    // batches kept in order.
    if (d.fx && bt.Backdrop >= 1 && bt.Backdrop <= int64_t(b.Backdrops.size())) {
      vk_.vkCmdEndRenderPass(cmd_);
      auto read = readBackdrop(b.Backdrops[size_t(bt.Backdrop - 1)], *target);
      if (!read) return Fail(read.error());
      backdrop = *read;
      begin(loadPass_);
    }
    auto p = d.fx ? pipeline(d.fx->ps, "effectps", bt.Hole ? blendOf::hole : blendOf::quad)
                  : pipeline(quadPS_, "ps", bt.Hole ? blendOf::hole : blendOf::quad);
    if (!p) return Fail(p.error());
    // Neighbouring batches often share a pipeline; binding is left out when nothing changes.
    if (*p != bound) vk_.vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, *p);
    bound = *p;
    bindings bs;
    // The image's texel size rides in the constants' pad, as for Direct3D.
    float g[4] = {float(width), float(height), d.image ? float(d.image->w) : 1,
                  d.image ? float(d.image->h) : 1};
    auto globals = uniform(g, sizeof g);
    if (!globals) return Fail(globals.error());
    bs.globals = *globals;
    bs.views[slotMask] = *mask;
    bs.views[slotColor] = *color;
    // Null entries here are fine, as newSet replaces them with zeros.
    bs.views[slotImage] = d.image;
    // Stays at the last backdrop read, so later batches see it until another is read.
    bs.views[slotBackdrop] = backdrop;
    bs.views[slotClip] = d.clip;
    bs.views[slotStops] = stops;
    if (bt.Shader) {
      // An effect without a uniform layout leaves the block unset, which then reads zeros.
      if (const auto& layout = bt.Effect->Shader) {
        std::span<uint8_t> bytes = layout->Pack(shaderBytes_, bt.Uniforms);
        auto u = uniform(bytes.data(), bytes.size());
        if (!u) return Fail(u.error());
        bs.effect = *u;
      }
      for (size_t i = 0; i < 4; ++i) bs.views[slotEffect + i] = d.textures[i];
      // The third of the effect's own texture slots gives way to the backdrop when the batch has
      // one, whatever texture was named for it.
      if (bt.Backdrop >= 1) bs.views[slotEffect + 2] = backdrop;
    }
    auto set = newSet(bs);
    if (!set) return Fail(set.error());
    VkRect2D r{{d.sc.Left, d.sc.Top},
               {uint32_t(d.sc.Right - d.sc.Left), uint32_t(d.sc.Bottom - d.sc.Top)}};
    vk_.vkCmdSetScissor(cmd_, 0, 1, &r);
    vk_.vkCmdBindDescriptorSets(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &*set, 0,
                                nullptr);
    // One strip of four vertices per instance, starting at the batch's first instance in the
    // buffer shared by the whole frame.
    vk_.vkCmdDraw(cmd_, 4, uint32_t(bt.Count), 0, uint32_t(bt.Start));
  }
  vk_.vkCmdEndRenderPass(cmd_);

  // The last pass has left the target in the transfer-source layout, so it can be copied without a
  // further barrier.
  auto readback = newBuffer(VkDeviceSize(width * height * 4), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  if (!readback) return Fail(readback.error());
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {uint32_t(width), uint32_t(height), 1};
  vk_.vkCmdCopyImageToBuffer(cmd_, target->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             readback->buf, 1, &region);
  TRY(ok(vk_.vkEndCommandBuffer(cmd_), "ending the commands"));
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cmd_;
  TRY(ok(vk_.vkQueueSubmit(queue_, 1, &si, VK_NULL_HANDLE), "submitting the frame"));
  // The mapped bytes may be read only after this wait, and dropFrame relies on it too when it
  // destroys what the commands used.
  TRY(ok(vk_.vkQueueWaitIdle(queue_), "waiting for the frame"));

  auto img = raster::NewImage(width, height);
  // Row by row, since the picture's stride may be wider than the tightly packed width x 4 bytes of
  // the buffer. The bytes are taken over in the target's order: blue, green, red, alpha.
  for (int64_t y = 0; y < height; ++y) {
    std::memcpy(img->Pix.data() + y * img->Stride,
                static_cast<const uint8_t*>(readback->data) + y * width * 4, size_t(width) * 4);
  }
  return img;
}

}  // namespace

// Has three outcomes: an error, a null pointer with skip giving the reason, or a Gpu ready to
// draw. skip should be empty when passed in, since a text already there reads as a reason to skip.
Result<std::unique_ptr<Gpu>> Gpu::New(std::string& skip, bool halfSums) {
  auto g = std::make_unique<lavapipe>();
  TRY(g->init(skip));
  if (!skip.empty()) return std::unique_ptr<Gpu>();
  TRY(g->programs(halfSums));
  return std::unique_ptr<Gpu>(std::move(g));
}

// Draws the scene that Build returns, not sc itself, as the batches belong to that one. A failed
// Draw is reported at once and answered with a fresh image of the scene's size, so that the
// comparison can still run.
testing::Checked Drawn(Gpu& g, const std::string& name, const scene::Scene& s) {
  Builder b;
  return testing::Check(name, s, [&](const scene::Scene& sc) {
    const scene::Scene& built = b.Build(sc, g.Textures());
    auto img = g.Draw(b, built);
    EXPECT_TRUE(img) << name << ": " << (img ? "" : img.error().Message());
    return img ? *img : raster::NewImage(sc.Width, sc.Height);
  });
}

// Call it after each Drawn: taking the count of undrawn batches also resets it, so a count left
// unread would be charged to the next scene. A batch left out fails the test even where the pixels
// happen to agree.
void ExpectSame(Gpu& g, const std::string& name, const testing::Checked& c) {
  EXPECT_EQ(g.TakeUndrawn(), 0) << name << ": batches the harness cannot draw; "
                                << g.EffectError();
  EXPECT_EQ(c.Result.Differing, 0) << name << ": " << c.Result.Differing << " of "
                                   << c.Result.Pixels << " pixels differ (worst " << c.Result.Worst
                                   << ", first at " << c.Result.X << "," << c.Result.Y << "); see "
                                   << c.Diff;
}

}  // namespace vexo::gpu::vulkan
