/*
 * Builds the Vulkan objects a render pass needs and records its dynamic rendering commands. The
 * usual path is a layout, then a pipeline whose groups list holds that layout's handle, then a
 * descriptor set per call, and finally begin, viewport, draws and end on one command buffer. Each
 * create function that wraps raw handles returns them by value beside a token that destroys them.
 * Vulkan failures go through the device's error reporting and leave the main handle null, so
 * callers test the handle or valid() before use.
 */
#include "mirvane/gpu/passes/pass.hpp"

#include <functional>

namespace mirvane::gpu::passes {

namespace {

// A token that runs `destroy_fn` when the last holder lets go; it keeps the
// device alive until then.
std::shared_ptr<const void> token(Device& d, std::function<void(VkDevice)> destroy_fn) {
  // The destructor body runs before the members are destroyed, so device_alive still holds the
  // device while f makes its Vulkan call.
  struct Holder {
    std::shared_ptr<const void> device_alive;
    VkDevice device;
    std::function<void(VkDevice)> f;
    ~Holder() {
      // Calling an empty std::function throws, and a throw from a destructor ends the program,
      // hence the test on f.
      if (f && device != VK_NULL_HANDLE) f(device);
    }
  };
  // Built in place and never copied, so the destroy function runs once. The shared_ptr keeps
  // Holder's deleter even after conversion to const void.
  auto v = std::make_shared<Holder>();
  v->device_alive = d.keep_alive();
  v->device = d.vk();
  v->f = std::move(destroy_fn);
  return v;
}

// Returns null on failure without reporting it; create_pipeline reports for both stages together.
VkShaderModule shader_module(VkDevice dev, std::span<const std::uint32_t> spv) {
  VkShaderModuleCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  // Vulkan wants bytes here while the span counts 32-bit words: 100 words give 400.
  ci.codeSize = spv.size_bytes();
  ci.pCode = spv.data();
  VkShaderModule m = VK_NULL_HANDLE;
  if (vkCreateShaderModule(dev, &ci, nullptr, &m) != VK_SUCCESS) return VK_NULL_HANDLE;
  return m;
}

VkDescriptorType vk_type(Binding e) {
  switch (e) {
    case Binding::Texture:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case Binding::Sampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    case Binding::Uniform:
      // Leaves the switch for the final return, so the function returns a value on every path.
      break;
  }
  return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

}  // namespace

// An entry's position is its binding number: texture, sampler, uniform become bindings 0, 1 and 2.
// create_group numbers its writes the same way, so shader bindings must follow this order without
// gaps.
Layout create_layout(Device& d, std::vector<LayoutEntry> entries) {
  std::vector<VkDescriptorSetLayoutBinding> b;
  for (std::uint32_t i = 0; i < entries.size(); ++i)
    b.push_back({i, vk_type(entries[i].kind), 1, entries[i].stages, nullptr});
  VkDescriptorSetLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  ci.bindingCount = static_cast<std::uint32_t>(b.size());
  ci.pBindings = b.data();
  Layout l;
  // Moving is fine at this point because b already holds its own copy of what Vulkan reads. It
  // also means a failed layout still carries its entries, but with a null handle and no token.
  l.entries = std::move(entries);
  if (!d.check(vkCreateDescriptorSetLayout(d.vk(), &ci, nullptr, &l.layout),
               "vkCreateDescriptorSetLayout"))
    return l;
  // The lambda captures the handle by value, since it runs long after the local l is gone.
  const VkDescriptorSetLayout h = l.layout;
  l.keep_alive = token(d, [h](VkDevice dev) { vkDestroyDescriptorSetLayout(dev, h, nullptr); });
  return l;
}

Sampler create_sampler(Device& d, VkFilter filter, VkSamplerMipmapMode mip) {
  VkSamplerCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  ci.magFilter = ci.minFilter = filter;
  ci.mipmapMode = mip;
  ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  ci.minLod = 0.0f;
  ci.maxLod = 32.0f;
  ci.maxAnisotropy = 1.0f;
  Sampler s;
  if (!d.check(vkCreateSampler(d.vk(), &ci, nullptr, &s.sampler), "vkCreateSampler")) return s;
  const VkSampler h = s.sampler;
  s.keep_alive = token(d, [h](VkDevice dev) { vkDestroySampler(dev, h, nullptr); });
  return s;
}

// Shader modules are needed only until pipeline creation returns, so every exit path destroys them
// here. The token takes over the pipeline and its layout at the end.
Pipeline create_pipeline(Device& d, const PipelineDesc& desc) {
  Pipeline p;
  const VkDevice dev = d.vk();
  VkShaderModule vs = shader_module(dev, desc.vs), fs = shader_module(dev, desc.fs);
  // Tests each module by itself because one stage may have compiled while the other failed.
  auto destroy_modules = [&] {
    if (vs) vkDestroyShaderModule(dev, vs, nullptr);
    if (fs) vkDestroyShaderModule(dev, fs, nullptr);
  };
  if (!vs || !fs) {
    d.report_error(ErrorType::Validation, "vkCreateShaderModule falló");
    destroy_modules();
    return p;
  }
  VkPipelineLayoutCreateInfo lci{};
  lci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  // The position in groups is the set number in the shader: groups[0] is set 0.
  lci.setLayoutCount = static_cast<std::uint32_t>(desc.groups.size());
  lci.pSetLayouts = desc.groups.data();
  if (!d.check(vkCreatePipelineLayout(dev, &lci, nullptr, &p.layout), "vkCreatePipelineLayout")) {
    destroy_modules();
    return p;
  }
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_VERTEX_BIT,
               vs,
               desc.vs_entry,
               nullptr};
  stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_FRAGMENT_BIT,
               fs,
               desc.fs_entry,
               nullptr};
  // Empty bindings and attributes give zero counts, which suits shaders that derive vertices from
  // the vertex index.
  VkPipelineVertexInputStateCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vi.vertexBindingDescriptionCount = static_cast<std::uint32_t>(desc.bindings.size());
  vi.pVertexBindingDescriptions = desc.bindings.data();
  vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.attributes.size());
  vi.pVertexAttributeDescriptions = desc.attributes.data();
  VkPipelineInputAssemblyStateCreateInfo ia{};
  ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo vp{};
  vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // The counts must be set even though the rectangles are dynamic; viewport() supplies the
  // rectangles while recording.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{};
  rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{};
  ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  // Must equal the sample count of the view later given to begin as target.
  ms.rasterizationSamples = desc.samples;
  VkPipelineColorBlendAttachmentState cb{};
  cb.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                      VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // The modes differ only in the source colour factor. Premultiplied red 128 at alpha 128 adds 128
  // as it is; straight red 255 at alpha 128 is first scaled to 128. Over white, the destination
  // then adds 255 × (1 − 128/255) = 127 per channel. Alpha uses factor one in both modes, since
  // scaling it by itself would square it.
  if (desc.blend != Blend::Off) {
    cb.blendEnable = VK_TRUE;
    cb.srcColorBlendFactor =
        desc.blend == Blend::Premultiplied ? VK_BLEND_FACTOR_ONE : VK_BLEND_FACTOR_SRC_ALPHA;
    cb.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    cb.colorBlendOp = VK_BLEND_OP_ADD;
    cb.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    cb.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    cb.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo cbs{};
  cbs.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  cbs.attachmentCount = 1;
  cbs.pAttachments = &cb;
  const VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo ds{};
  ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  ds.dynamicStateCount = 2;
  ds.pDynamicStates = dyn;
  // Stands in for a render pass object: the pipeline is tied to one colour format and no depth,
  // and the attachment passed to begin must match.
  VkPipelineRenderingCreateInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachmentFormats = &desc.format;
  VkGraphicsPipelineCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  ci.pNext = &ri;
  ci.stageCount = 2;
  ci.pStages = stages;
  ci.pVertexInputState = &vi;
  ci.pInputAssemblyState = &ia;
  ci.pViewportState = &vp;
  ci.pRasterizationState = &rs;
  ci.pMultisampleState = &ms;
  ci.pColorBlendState = &cbs;
  ci.pDynamicState = &ds;
  ci.layout = p.layout;
  const bool ok =
      d.check(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &p.pipeline),
              "vkCreateGraphicsPipelines");
  // Runs on success and failure alike; the finished pipeline no longer refers to the modules.
  destroy_modules();
  // On failure the token is still made with a null pipeline, so the pipeline layout created above
  // is released too.
  const VkPipeline hp = ok ? p.pipeline : VK_NULL_HANDLE;
  const VkPipelineLayout hl = p.layout;
  if (!ok) p.pipeline = VK_NULL_HANDLE;
  p.keep_alive = token(d, [hp, hl](VkDevice dv) {
    if (hp) vkDestroyPipeline(dv, hp, nullptr);
    vkDestroyPipelineLayout(dv, hl, nullptr);
  });
  return p;
}

// Each group has its own pool with room for exactly one set, so destroying the pool frees the set.
// The token holds only the pool and the device: the caller must keep the views, samplers and
// buffers alive until the GPU is done with them.
Group create_group(Device& d, const Layout& layout, std::span<const Resource> resources) {
  Group g;
  std::vector<VkDescriptorPoolSize> sizes;
  for (const auto& e : layout.entries) sizes.push_back({vk_type(e.kind), 1});
  VkDescriptorPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pci.maxSets = 1;
  pci.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  pci.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (!d.check(vkCreateDescriptorPool(d.vk(), &pci, nullptr, &pool), "vkCreateDescriptorPool"))
    return g;
  // Made before the set is allocated, so the early return below still frees the pool.
  g.keep_alive = token(d, [pool](VkDevice dev) { vkDestroyDescriptorPool(dev, pool, nullptr); });
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout.layout;
  if (!d.check(vkAllocateDescriptorSets(d.vk(), &ai, &g.set), "vkAllocateDescriptorSets")) return g;
  // Sized up front because the writes store pointers into these vectors; growing them in the loop
  // would move the elements before vkUpdateDescriptorSets reads them.
  std::vector<VkDescriptorImageInfo> imgs(resources.size());
  std::vector<VkDescriptorBufferInfo> bufs(resources.size());
  std::vector<VkWriteDescriptorSet> w;
  // Stops at the shorter list, so surplus resources are ignored.
  for (std::uint32_t i = 0; i < layout.entries.size() && i < resources.size(); ++i) {
    VkWriteDescriptorSet x{};
    x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    x.dstSet = g.set;
    x.dstBinding = i;
    x.descriptorCount = 1;
    x.descriptorType = vk_type(layout.entries[i].kind);
    switch (layout.entries[i].kind) {
      case Binding::Texture:
        // The image has to be in the general layout when the set is used, the same layout begin
        // declares for attachments.
        imgs[i] = {VK_NULL_HANDLE, resources[i].view, VK_IMAGE_LAYOUT_GENERAL};
        x.pImageInfo = &imgs[i];
        break;
      case Binding::Sampler:
        // Vulkan ignores the view and the layout for a pure sampler descriptor.
        imgs[i] = {resources[i].sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        x.pImageInfo = &imgs[i];
        break;
      case Binding::Uniform:
        bufs[i] = {resources[i].buffer, 0, resources[i].size};
        x.pBufferInfo = &bufs[i];
        break;
    }
    w.push_back(x);
  }
  vkUpdateDescriptorSets(d.vk(), static_cast<std::uint32_t>(w.size()), w.data(), 0, nullptr);
  return g;
}

// The buffer is exactly as long as data, and the transfer usage is what allows it to be filled by
// a copy.
std::shared_ptr<Buffer> uniform_buffer(Device& d, std::string_view label,
                                       std::span<const std::byte> data) {
  auto b =
      d.create_buffer(label, data.size(),
                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
  d.write_buffer(*b, 0, data);
  return b;
}

// Both views must already be in the general layout, since nothing here transitions them. The width
// and height limit the clear as well as the drawing and must fit inside the target.
void begin(VkCommandBuffer cb, const Pass& p) {
  VkRenderingAttachmentInfo at{};
  at.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  at.imageView = p.target;
  at.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  at.loadOp = p.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
  at.storeOp = p.store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
  at.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
  // Samples are averaged into this view when rendering ends, regardless of the store flag, so a
  // multisampled target can be dropped with store false while its resolved result is kept.
  if (p.resolve_view != VK_NULL_HANDLE) {
    at.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
    at.resolveImageView = p.resolve_view;
    at.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
  }
  VkRenderingInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  ri.renderArea = {{0, 0}, {p.width, p.height}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachments = &at;
  vkCmdBeginRendering(cb, &ri);
}

void end(VkCommandBuffer cb) { vkCmdEndRendering(cb); }

// Pipelines from create_pipeline leave both states dynamic, so this must be recorded before the
// first draw.
void viewport(VkCommandBuffer cb, std::uint32_t width, std::uint32_t height, VkRect2D scissor) {
  const VkViewport v{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
  vkCmdSetViewport(cb, 0, 1, &v);
  vkCmdSetScissor(cb, 0, 1, &scissor);
}

}  // namespace mirvane::gpu::passes
