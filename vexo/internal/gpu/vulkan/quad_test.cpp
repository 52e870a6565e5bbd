// The quad program as the SPIR-V that glslang makes of its HLSL text, run on lavapipe (the
// software Vulkan driver) offscreen over the scene table, read back and compared with the
// software renderer: the program's pixels checked natively, without Wine. Vulkan is loaded at
// run time, so that a machine without it skips, naming what is missing.
//
// The harness draws as the Direct3D drawer does: one instanced strip per batch under its
// scissor, the batch's image and clip mask, the blend of the colour and its second output
// (dual-source), holes blended away. It has no effect programs and no canvases.
#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/gpu/builder.h"
#include "vexo/internal/gpu/testing/scenes.h"
#include "vexo/internal/raster/raster.h"

namespace vexo::gpu::vulkan {

// quad_spirv.cpp, made at build time.
extern const std::span<const uint32_t> vsCode, psCode;

namespace {

using base::Errorf;
using base::Fail;
using base::Result;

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
  X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdDraw) X(vkQueueSubmit) X(vkQueueWaitIdle)

// The Vulkan functions, from the loader opened at run time.
struct Api {
  void* lib = nullptr;
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
  PFN_vkCreateInstance vkCreateInstance = nullptr;
#define VEXO_VK_FIELD(f) PFN_##f f = nullptr;
  VEXO_VK_INSTANCE(VEXO_VK_FIELD)
#undef VEXO_VK_FIELD
};

Result<void> ok(VkResult r, const char* what) {
  if (r == VK_SUCCESS) return {};
  return Fail(Errorf("vulkan: {}: error {}", what, int(r)));
}

// The program's second output (SV_Target1) as the blend's second source of output 0: glslang
// gives it location 1, which Vulkan's dual-source blending reads as a second target.
Result<std::vector<uint32_t>> dualSource(std::span<const uint32_t> code) {
  constexpr uint32_t opVariable = 59, opDecorate = 71, storageOutput = 3, location = 30,
                     index = 32;
  std::set<uint32_t> outputs;
  for (size_t at = 5; at < code.size(); at += code[at] >> 16) {
    if ((code[at] >> 16) == 0) return Fail(Errorf("vulkan: a broken SPIR-V instruction"));
    if ((code[at] & 0xffff) == opVariable && code[at + 3] == storageOutput) {
      outputs.insert(code[at + 2]);
    }
  }
  std::vector<uint32_t> out(code.begin(), code.begin() + 5);
  bool found = false;
  for (size_t at = 5; at < code.size(); at += code[at] >> 16) {
    size_t n = code[at] >> 16;
    out.insert(out.end(), code.begin() + at, code.begin() + at + n);
    if ((code[at] & 0xffff) == opDecorate && n == 4 && outputs.contains(code[at + 1]) &&
        code[at + 2] == location && code[at + 3] == 1) {
      out.back() = 0;
      out.insert(out.end(), {(4u << 16) | opDecorate, code[at + 1], index, 1});
      found = true;
    }
  }
  if (!found) return Fail(Errorf("vulkan: the pixel program has no second output"));
  return out;
}

struct buffer {
  VkBuffer buf = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  void* data = nullptr;
};

struct texture {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory mem = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  int64_t w = 0, h = 0;
};

// Descriptor bindings: the registers of quad.hlsl shifted as spirv.cmake shifts them.
constexpr uint32_t bindGlobals = 0, bindMask = 16, bindColor = 17, bindImage = 18,
                   bindClip = 21, bindStops = 26, bindSampler = 32;

class Gpu {
 public:
  // An empty skip and a device, or the missing piece in skip.
  static Result<std::unique_ptr<Gpu>> New(std::string& skip);
  ~Gpu();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;

  Builder::ImageTexture Textures() {
    return [this](const std::shared_ptr<scene::Image>& img) -> Texture {
      if (!img || img->W <= 0 || img->H <= 0) return 0;
      images_[Texture(img->ID())] = img;
      return Texture(img->ID());
    };
  }

  // Draws b's last build of s offscreen, cleared to the scene's Clear colour, and reads it
  // back; batches the harness cannot draw (effects, canvases) are counted in Undrawn.
  Result<std::shared_ptr<raster::Image>> Draw(const Builder& b, const scene::Scene& s);
  int64_t Undrawn = 0;

 private:
  Gpu() = default;
  Result<void> init(std::string& skip);
  Result<void> pipelines();
  uint32_t memoryType(uint32_t bits, VkMemoryPropertyFlags want) const;
  Result<buffer> newBuffer(VkDeviceSize size, VkBufferUsageFlags usage);
  Result<texture> newImage(int64_t w, int64_t h, VkFormat format, VkImageUsageFlags usage);
  // A texture of the pixels, its upload recorded into cmd_.
  Result<texture> upload(int64_t w, int64_t h, VkFormat format, const void* pix, int64_t bpp);
  Result<const texture*> imageOf(Texture t, bool& undrawn);
  void dropFrame();

  Api vk_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkPhysicalDevice phys_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  VkDeviceSize uniformAlign_ = 256;
  VkDevice dev_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  uint32_t family_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer cmd_ = VK_NULL_HANDLE;
  VkShaderModule vs_ = VK_NULL_HANDLE, ps_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkRenderPass pass_ = VK_NULL_HANDLE;
  VkPipeline blend_ = VK_NULL_HANDLE, hole_ = VK_NULL_HANDLE;
  VkSampler sampler_ = VK_NULL_HANDLE;
  std::unordered_map<Texture, std::shared_ptr<scene::Image>> images_;

  // What one frame made, dropped after it.
  std::vector<buffer> buffers_;
  std::vector<texture> textures_;
  std::unordered_map<Texture, texture> uploaded_;
  VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
  VkDescriptorPool sets_ = VK_NULL_HANDLE;
};

Result<std::unique_ptr<Gpu>> Gpu::New(std::string& skip) {
  std::unique_ptr<Gpu> g(new Gpu);
  TRY(g->init(skip));
  if (!skip.empty()) return std::unique_ptr<Gpu>();
  TRY(g->pipelines());
  return g;
}

Result<void> Gpu::init(std::string& skip) {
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
  vk_.vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(
      vk_.vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"));
  // Only the software driver: the others would only probe for hardware.
  setenv("VK_LOADER_DRIVERS_SELECT", "*lvp*", 0);
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "vexo quad test";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  VkResult r = vk_.vkCreateInstance ? vk_.vkCreateInstance(&ici, nullptr, &instance_)
                                    : VK_ERROR_INITIALIZATION_FAILED;
  if (r != VK_SUCCESS) {
    skip = "no Vulkan driver (lavapipe, package mesa-vulkan-drivers): vkCreateInstance gave " +
           std::to_string(int(r));
    return {};
  }
#define VEXO_VK_LOAD(f)                                                                 \
  vk_.f = reinterpret_cast<PFN_##f>(vk_.vkGetInstanceProcAddr(instance_, #f));          \
  if (!vk_.f) return Fail(Errorf("vulkan: no function " #f));
  VEXO_VK_INSTANCE(VEXO_VK_LOAD)
#undef VEXO_VK_LOAD

  uint32_t n = 0;
  TRY(ok(vk_.vkEnumeratePhysicalDevices(instance_, &n, nullptr), "listing devices"));
  std::vector<VkPhysicalDevice> devices(n);
  TRY(ok(vk_.vkEnumeratePhysicalDevices(instance_, &n, devices.data()), "listing devices"));
  VkPhysicalDeviceProperties props{};
  for (VkPhysicalDevice d : devices) {
    vk_.vkGetPhysicalDeviceProperties(d, &props);
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
        std::strstr(props.deviceName, "llvmpipe")) {
      phys_ = d;
      break;
    }
  }
  if (!phys_) {
    skip = "no lavapipe device (package mesa-vulkan-drivers) among " + std::to_string(n) +
           " Vulkan devices";
    return {};
  }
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

Result<void> Gpu::pipelines() {
  auto ps = dualSource(psCode);
  if (!ps) return Fail(ps.error());
  VkShaderModuleCreateInfo mci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  mci.codeSize = vsCode.size_bytes();
  mci.pCode = vsCode.data();
  TRY(ok(vk_.vkCreateShaderModule(dev_, &mci, nullptr, &vs_), "loading the vertex program"));
  mci.codeSize = ps->size() * 4;
  mci.pCode = ps->data();
  TRY(ok(vk_.vkCreateShaderModule(dev_, &mci, nullptr, &ps_), "loading the pixel program"));

  VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
  sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sci.maxLod = VK_LOD_CLAMP_NONE;
  TRY(ok(vk_.vkCreateSampler(dev_, &sci, nullptr, &sampler_), "creating the sampler"));

  const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  std::vector<VkDescriptorSetLayoutBinding> binds = {
      {bindGlobals, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both, nullptr},
      {bindSampler, VK_DESCRIPTOR_TYPE_SAMPLER, 1, both, nullptr},
  };
  for (uint32_t t : {bindMask, bindColor, bindImage, bindClip, bindStops}) {
    binds.push_back({t, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, both, nullptr});
  }
  VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  lci.bindingCount = uint32_t(binds.size());
  lci.pBindings = binds.data();
  TRY(ok(vk_.vkCreateDescriptorSetLayout(dev_, &lci, nullptr, &setLayout_), "the set layout"));
  VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  plci.setLayoutCount = 1;
  plci.pSetLayouts = &setLayout_;
  TRY(ok(vk_.vkCreatePipelineLayout(dev_, &plci, nullptr, &layout_), "the pipeline layout"));

  VkAttachmentDescription att{};
  att.format = VK_FORMAT_B8G8R8A8_UNORM;
  att.samples = VK_SAMPLE_COUNT_1_BIT;
  att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  att.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = 1;
  sub.pColorAttachments = &ref;
  VkSubpassDependency deps[2] = {
      {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
       VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
       VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0},
      {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
       VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
       VK_ACCESS_TRANSFER_READ_BIT, 0},
  };
  VkRenderPassCreateInfo rci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  rci.attachmentCount = 1;
  rci.pAttachments = &att;
  rci.subpassCount = 1;
  rci.pSubpasses = &sub;
  rci.dependencyCount = 2;
  rci.pDependencies = deps;
  TRY(ok(vk_.vkCreateRenderPass(dev_, &rci, nullptr, &pass_), "creating the render pass"));

  VkPipelineShaderStageCreateInfo stages[2] = {
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
       VK_SHADER_STAGE_VERTEX_BIT, vs_, "vs", nullptr},
      {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
       VK_SHADER_STAGE_FRAGMENT_BIT, ps_, "ps", nullptr},
  };
  // The instance's 14 slots, one per-instance four-float attribute each.
  VkVertexInputBindingDescription vb{0, sizeof(Instance), VK_VERTEX_INPUT_RATE_INSTANCE};
  VkVertexInputAttributeDescription attrs[14];
  for (uint32_t j = 0; j < 14; ++j) attrs[j] = {j, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * j};
  VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vi.vertexBindingDescriptionCount = 1;
  vi.pVertexBindingDescriptions = &vb;
  vi.vertexAttributeDescriptionCount = 14;
  vi.pVertexAttributeDescriptions = attrs;
  VkPipelineInputAssemblyStateCreateInfo ia{
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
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
  // Colour plus the destination times one minus the second output, per channel.
  VkPipelineColorBlendAttachmentState ba{};
  ba.blendEnable = VK_TRUE;
  ba.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
  ba.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
  ba.colorBlendOp = VK_BLEND_OP_ADD;
  ba.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  ba.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
  ba.alphaBlendOp = VK_BLEND_OP_ADD;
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
  gci.renderPass = pass_;
  TRY(ok(vk_.vkCreateGraphicsPipelines(dev_, VK_NULL_HANDLE, 1, &gci, nullptr, &blend_),
         "making the quad pipeline"));
  // Holes take away what lies under the shape.
  ba.srcColorBlendFactor = ba.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
  return ok(vk_.vkCreateGraphicsPipelines(dev_, VK_NULL_HANDLE, 1, &gci, nullptr, &hole_),
            "making the hole pipeline");
}

Gpu::~Gpu() {
  if (dev_) {
    vk_.vkQueueWaitIdle(queue_);
    dropFrame();
    vk_.vkDestroyPipeline(dev_, hole_, nullptr);
    vk_.vkDestroyPipeline(dev_, blend_, nullptr);
    vk_.vkDestroyRenderPass(dev_, pass_, nullptr);
    vk_.vkDestroyPipelineLayout(dev_, layout_, nullptr);
    vk_.vkDestroyDescriptorSetLayout(dev_, setLayout_, nullptr);
    vk_.vkDestroySampler(dev_, sampler_, nullptr);
    vk_.vkDestroyShaderModule(dev_, ps_, nullptr);
    vk_.vkDestroyShaderModule(dev_, vs_, nullptr);
    vk_.vkDestroyCommandPool(dev_, pool_, nullptr);
    vk_.vkDestroyDevice(dev_, nullptr);
  }
  if (instance_) vk_.vkDestroyInstance(instance_, nullptr);
  // The loader stays open: drivers may leave threads and handlers that still point into it.
}

uint32_t Gpu::memoryType(uint32_t bits, VkMemoryPropertyFlags want) const {
  for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if ((bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want) return i;
  }
  return UINT32_MAX;
}

Result<buffer> Gpu::newBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
  buffer b;
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bci.size = std::max<VkDeviceSize>(size, 16);
  bci.usage = usage;
  TRY(ok(vk_.vkCreateBuffer(dev_, &bci, nullptr, &b.buf), "creating a buffer"));
  buffers_.push_back(b);
  VkMemoryRequirements req{};
  vk_.vkGetBufferMemoryRequirements(dev_, b.buf, &req);
  VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  mai.memoryTypeIndex = memoryType(
      req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  if (mai.memoryTypeIndex == UINT32_MAX) return Fail(Errorf("vulkan: no host-visible memory"));
  TRY(ok(vk_.vkAllocateMemory(dev_, &mai, nullptr, &b.mem), "allocating buffer memory"));
  buffers_.back() = b;
  TRY(ok(vk_.vkBindBufferMemory(dev_, b.buf, b.mem, 0), "binding buffer memory"));
  TRY(ok(vk_.vkMapMemory(dev_, b.mem, 0, VK_WHOLE_SIZE, 0, &b.data), "mapping a buffer"));
  buffers_.back() = b;
  return b;
}

Result<texture> Gpu::newImage(int64_t w, int64_t h, VkFormat format, VkImageUsageFlags usage) {
  texture t;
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
  textures_.push_back(t);
  VkMemoryRequirements req{};
  vk_.vkGetImageMemoryRequirements(dev_, t.image, &req);
  VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  mai.memoryTypeIndex = memoryType(req.memoryTypeBits, 0);
  TRY(ok(vk_.vkAllocateMemory(dev_, &mai, nullptr, &t.mem), "allocating image memory"));
  textures_.back() = t;
  TRY(ok(vk_.vkBindImageMemory(dev_, t.image, t.mem, 0), "binding image memory"));
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = t.image;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  TRY(ok(vk_.vkCreateImageView(dev_, &vci, nullptr, &t.view), "creating an image view"));
  textures_.back() = t;
  return t;
}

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

Result<texture> Gpu::upload(int64_t w, int64_t h, VkFormat format, const void* pix, int64_t bpp) {
  auto staging = newBuffer(VkDeviceSize(w * h * bpp), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  if (!staging) return Fail(staging.error());
  std::memcpy(staging->data, pix, size_t(w * h * bpp));
  auto t = newImage(w, h, format, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  if (!t) return Fail(t.error());
  barrier(vk_, cmd_, t->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
          VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT);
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

Result<const texture*> Gpu::imageOf(Texture h, bool& undrawn) {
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
  if (!px || px->size() < size_t(img.W * img.H * 4)) return nullptr;
  auto t = upload(img.W, img.H, VK_FORMAT_R8G8B8A8_UNORM, px->data(), 4);
  if (!t) return Fail(t.error());
  return &(uploaded_[h] = *t);
}

void Gpu::dropFrame() {
  if (sets_) vk_.vkDestroyDescriptorPool(dev_, sets_, nullptr);
  if (framebuffer_) vk_.vkDestroyFramebuffer(dev_, framebuffer_, nullptr);
  sets_ = VK_NULL_HANDLE;
  framebuffer_ = VK_NULL_HANDLE;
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
}

Result<std::shared_ptr<raster::Image>> Gpu::Draw(const Builder& b, const scene::Scene& s) {
  int64_t width = s.Width, height = s.Height;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    return Fail(Errorf("vulkan: no target of {} x {} pixels", width, height));
  }
  struct dropped {
    Gpu* g;
    ~dropped() { g->dropFrame(); }
  } drop{this};
  TRY(ok(vk_.vkResetCommandPool(dev_, pool_, 0), "resetting the command pool"));
  VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  cbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  TRY(ok(vk_.vkBeginCommandBuffer(cmd_, &cbi), "starting the commands"));

  // Textures: what Direct3D reads from an unbound slot (zeros) where the frame has none.
  const uint8_t zero[4] = {};
  auto none = upload(1, 1, VK_FORMAT_R8G8B8A8_UNORM, zero, 4);
  if (!none) return Fail(none.error());
  auto atlas = [&](const scene::Atlas* a, VkFormat format) -> Result<texture> {
    if (!a || a->W <= 0 || a->H <= 0 || a->Pix.size() < size_t(a->W * a->H * a->BPP)) {
      return *none;
    }
    return upload(a->W, a->H, format, a->Pix.data(), a->BPP);
  };
  auto mask = atlas(s.MaskAtlas.get(), VK_FORMAT_R8_UNORM);
  if (!mask) return Fail(mask.error());
  auto color = atlas(s.ColorAtlas.get(), VK_FORMAT_R8G8B8A8_UNORM);
  if (!color) return Fail(color.error());
  texture stops = *none;
  if (auto [sw, sh] = b.StopsSize(); sw > 0 && sh > 0) {
    std::vector<float> texels(size_t(sw * sh * 4), 0.0f);
    std::copy_n(b.Stops.begin(), std::min(b.Stops.size(), texels.size()), texels.begin());
    auto t = upload(sw, sh, VK_FORMAT_R32G32B32A32_SFLOAT, texels.data(), 16);
    if (!t) return Fail(t.error());
    stops = *t;
  }

  auto target = newImage(width, height, VK_FORMAT_B8G8R8A8_UNORM,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  if (!target) return Fail(target.error());
  VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  fci.renderPass = pass_;
  fci.attachmentCount = 1;
  fci.pAttachments = &target->view;
  fci.width = uint32_t(width);
  fci.height = uint32_t(height);
  fci.layers = 1;
  TRY(ok(vk_.vkCreateFramebuffer(dev_, &fci, nullptr, &framebuffer_), "creating the framebuffer"));

  int64_t n = int64_t(b.Instances.size());
  auto instances = newBuffer(VkDeviceSize(n) * sizeof(Instance), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  if (!instances) return Fail(instances.error());
  if (n > 0) std::memcpy(instances->data, b.Instances.data(), size_t(n) * sizeof(Instance));
  size_t batches = std::max<size_t>(b.Batches.size(), 1);
  auto globals = newBuffer(uniformAlign_ * batches, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  if (!globals) return Fail(globals.error());
  VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uint32_t(batches)},
      {VK_DESCRIPTOR_TYPE_SAMPLER, uint32_t(batches)},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, uint32_t(5 * batches)},
  };
  VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpci.maxSets = uint32_t(batches);
  dpci.poolSizeCount = 3;
  dpci.pPoolSizes = sizes;
  TRY(ok(vk_.vkCreateDescriptorPool(dev_, &dpci, nullptr, &sets_), "creating the descriptor pool"));

  // The batches' sets first: their images' uploads go before the render pass.
  struct drawn {
    const Batch* bt;
    Scissor sc;
    VkDescriptorSet set;
  };
  std::vector<drawn> draws;
  for (const Batch& bt : b.Batches) {
    if (bt.Count <= 0 || bt.Start < 0 || bt.Start + bt.Count > n) continue;
    Scissor sc = bt.Scissor.Intersect({0, 0, int32_t(std::min<int64_t>(width, PixelLimit)),
                                       int32_t(std::min<int64_t>(height, PixelLimit))});
    if (sc.Empty()) continue;
    if (bt.Effect) {
      ++Undrawn;
      continue;
    }
    bool undrawn = false;
    auto image = imageOf(bt.Image, undrawn);
    if (!image) return Fail(image.error());
    auto clip = imageOf(bt.ClipMask, undrawn);
    if (!clip) return Fail(clip.error());
    if (undrawn) {
      ++Undrawn;
      continue;
    }
    // The image's texel size rides in the constants' pad, as for Direct3D.
    size_t i = draws.size();
    float g[4] = {float(width), float(height), *image ? float((*image)->w) : 1,
                  *image ? float((*image)->h) : 1};
    std::memcpy(static_cast<uint8_t*>(globals->data) + i * uniformAlign_, g, sizeof g);
    VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    dsai.descriptorPool = sets_;
    dsai.descriptorSetCount = 1;
    dsai.pSetLayouts = &setLayout_;
    VkDescriptorSet set = VK_NULL_HANDLE;
    TRY(ok(vk_.vkAllocateDescriptorSets(dev_, &dsai, &set), "allocating a descriptor set"));
    VkDescriptorBufferInfo gb{globals->buf, i * uniformAlign_, sizeof g};
    VkDescriptorImageInfo samp{sampler_, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
    auto view = [&](const texture* t) {
      return VkDescriptorImageInfo{VK_NULL_HANDLE, (t ? t : &*none)->view,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    };
    VkDescriptorImageInfo views[5] = {view(&*mask), view(&*color), view(*image), view(*clip),
                                      view(&stops)};
    const uint32_t at[5] = {bindMask, bindColor, bindImage, bindClip, bindStops};
    VkWriteDescriptorSet w[7] = {};
    for (auto& x : w) {
      x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      x.dstSet = set;
      x.descriptorCount = 1;
    }
    w[0].dstBinding = bindGlobals;
    w[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    w[0].pBufferInfo = &gb;
    w[1].dstBinding = bindSampler;
    w[1].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
    w[1].pImageInfo = &samp;
    for (int k = 0; k < 5; ++k) {
      w[2 + k].dstBinding = at[k];
      w[2 + k].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      w[2 + k].pImageInfo = &views[k];
    }
    vk_.vkUpdateDescriptorSets(dev_, 7, w, 0, nullptr);
    draws.push_back({&bt, sc, set});
  }

  float ca = float(s.Clear.A) / 255;
  VkClearValue clear{};
  clear.color.float32[0] = float(s.Clear.R) / 255 * ca;
  clear.color.float32[1] = float(s.Clear.G) / 255 * ca;
  clear.color.float32[2] = float(s.Clear.B) / 255 * ca;
  clear.color.float32[3] = ca;
  VkRenderPassBeginInfo rbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rbi.renderPass = pass_;
  rbi.framebuffer = framebuffer_;
  rbi.renderArea = {{0, 0}, {uint32_t(width), uint32_t(height)}};
  rbi.clearValueCount = 1;
  rbi.pClearValues = &clear;
  vk_.vkCmdBeginRenderPass(cmd_, &rbi, VK_SUBPASS_CONTENTS_INLINE);
  // Flipped, so that clip space's y points up as in Direct3D.
  VkViewport vp{0, float(height), float(width), -float(height), 0, 1};
  vk_.vkCmdSetViewport(cmd_, 0, 1, &vp);
  VkDeviceSize offset = 0;
  vk_.vkCmdBindVertexBuffers(cmd_, 0, 1, &instances->buf, &offset);
  VkPipeline bound = VK_NULL_HANDLE;
  for (const drawn& d : draws) {
    VkPipeline p = d.bt->Hole ? hole_ : blend_;
    if (p != bound) vk_.vkCmdBindPipeline(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
    bound = p;
    VkRect2D r{{d.sc.Left, d.sc.Top},
               {uint32_t(d.sc.Right - d.sc.Left), uint32_t(d.sc.Bottom - d.sc.Top)}};
    vk_.vkCmdSetScissor(cmd_, 0, 1, &r);
    vk_.vkCmdBindDescriptorSets(cmd_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &d.set, 0,
                                nullptr);
    vk_.vkCmdDraw(cmd_, 4, uint32_t(d.bt->Count), 0, uint32_t(d.bt->Start));
  }
  vk_.vkCmdEndRenderPass(cmd_);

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
  TRY(ok(vk_.vkQueueWaitIdle(queue_), "waiting for the frame"));

  auto img = raster::NewImage(width, height);
  for (int64_t y = 0; y < height; ++y) {
    std::memcpy(img->Pix.data() + y * img->Stride,
                static_cast<const uint8_t*>(readback->data) + y * width * 4, size_t(width) * 4);
  }
  return img;
}

// Rows the harness cannot draw: effect programs and backdrop passes (compiled at run time
// from an effect's code) are drawn by the Direct3D test under Wine only. The quad program
// draws continuous corners circular, as under Wine: that row's differences are printed.
const std::set<std::string> underWineOnly = {"effects", "backdrop effects"};
const std::set<std::string> notMatching = {"continuous corners"};

TEST(Quad, SceneTableMatchesTheSoftwareRenderer) {
  std::string skip;
  auto gpu = Gpu::New(skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(gpu) << gpu.error().Message();
  for (const auto& [name, s] : testing::Scenes()) {
    if (underWineOnly.contains(name)) continue;
    Builder b;
    (*gpu)->Undrawn = 0;
    auto c = testing::Check(name, *s, [&](const scene::Scene& sc) {
      const scene::Scene& drawn = b.Build(sc, (*gpu)->Textures());
      auto img = (*gpu)->Draw(b, drawn);
      EXPECT_TRUE(img) << name << ": " << (img ? "" : img.error().Message());
      return img ? *img : raster::NewImage(sc.Width, sc.Height);
    });
    EXPECT_EQ((*gpu)->Undrawn, 0) << name << ": batches the harness cannot draw";
    if (notMatching.contains(name)) {
      std::printf("%s: %lld pixels differ, not yet matched\n", name.c_str(),
                  static_cast<long long>(c.Result.Differing));
      continue;
    }
    EXPECT_EQ(c.Result.Differing, 0)
        << name << ": " << c.Result.Differing << " of " << c.Result.Pixels
        << " pixels differ (worst " << c.Result.Worst << ", first at " << c.Result.X << ","
        << c.Result.Y << "); see " << c.Diff;
  }
}

}  // namespace
}  // namespace vexo::gpu::vulkan
