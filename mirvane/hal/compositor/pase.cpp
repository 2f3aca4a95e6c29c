/*
 * Wraps raw Vulkan creation in small value structs that pair each handle with a shared token, so
 * copies share one object and the last copy destroys it. A pass builds its layout, sampler and
 * pipeline once, then for each draw makes a uniform buffer and a descriptor set and records
 * `begin`, `viewport`, its draw and `end`. Binding numbers are plain positions in the layout's
 * entry list, and the set, the pipeline and the shaders have to agree on them. Creation failures
 * go to the device's error reporting and come back as null handles, so callers test the handle
 * rather than catch anything.
 */
#include "mirvane/hal/compositor/pase.hpp"

#include <functional>

namespace mirvane::hal::compositor::pase {

namespace {

// A token that runs `destruir` when the last holder lets go; it keeps the
// device's core alive until then.
std::shared_ptr<const void> token(Dispositivo& d, std::function<void(VkDevice)> destruir) {
  // The destructor body runs before the members are destroyed, so `nucleo` still holds the device
  // core while `f` makes its destroy call.
  struct Vida {
    std::shared_ptr<const void> nucleo;
    VkDevice device;
    std::function<void(VkDevice)> f;
    ~Vida() {
      if (f && device != VK_NULL_HANDLE) f(device);
    }
  };
  auto v = std::make_shared<Vida>();
  v->nucleo = d.nucleo();
  v->device = d.vk();
  v->f = std::move(destruir);
  return v;
}

// Vulkan wants the code size in bytes while the span counts 32-bit words: 100 words give a
// `codeSize` of 400. Failure is returned as a null module without a report; `crear_pipeline`
// reports once for both stages.
VkShaderModule modulo(VkDevice dev, std::span<const std::uint32_t> spv) {
  VkShaderModuleCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  ci.codeSize = spv.size_bytes();
  ci.pCode = spv.data();
  VkShaderModule m = VK_NULL_HANDLE;
  if (vkCreateShaderModule(dev, &ci, nullptr, &m) != VK_SUCCESS) return VK_NULL_HANDLE;
  return m;
}

// Both the layout and the descriptor sets take their types from here, so a binding cannot be
// declared as one type and written as another.
VkDescriptorType tipo_vk(Enlace e) {
  switch (e) {
    case Enlace::Textura:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case Enlace::Sampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    case Enlace::Uniforme:
      break;
  }
  return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

}  // namespace

Layout crear_layout(Dispositivo& d, std::vector<EntradaLayout> entradas) {
  std::vector<VkDescriptorSetLayoutBinding> b;
  // An entry's index becomes its binding number: {Textura, Sampler, Uniforme} gives bindings 0, 1
  // and 2. Reordering the list therefore means changing the shaders and the `Recurso` order too.
  for (std::uint32_t i = 0; i < entradas.size(); ++i)
    b.push_back({i, tipo_vk(entradas[i].tipo), 1, entradas[i].etapas, nullptr});
  VkDescriptorSetLayoutCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  ci.bindingCount = static_cast<std::uint32_t>(b.size());
  ci.pBindings = b.data();
  Layout l;
  // The bindings already hold copies of what they need, so the entries can be moved out here;
  // `crear_grupo` reads them later to size its pool and type its writes.
  l.entradas = std::move(entradas);
  if (!d.comprobar(vkCreateDescriptorSetLayout(d.vk(), &ci, nullptr, &l.layout),
                   "vkCreateDescriptorSetLayout"))
    return l;
  // The token captures the handle by value because `l` itself leaves this function.
  const VkDescriptorSetLayout h = l.layout;
  l.vida = token(d, [h](VkDevice dev) { vkDestroyDescriptorSetLayout(dev, h, nullptr); });
  return l;
}

// One filter serves both magnification and minification. Anisotropy stays disabled by the zeroed
// struct, so `maxAnisotropy` has no effect.
Sampler crear_sampler(Dispositivo& d, VkFilter filtro, VkSamplerMipmapMode mip) {
  VkSamplerCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  ci.magFilter = ci.minFilter = filtro;
  ci.mipmapMode = mip;
  ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  ci.minLod = 0.0f;
  ci.maxLod = 32.0f;
  ci.maxAnisotropy = 1.0f;
  Sampler s;
  if (!d.comprobar(vkCreateSampler(d.vk(), &ci, nullptr, &s.sampler), "vkCreateSampler")) return s;
  const VkSampler h = s.sampler;
  s.vida = token(d, [h](VkDevice dev) { vkDestroySampler(dev, h, nullptr); });
  return s;
}

// Every exit releases the shader modules, which Vulkan needs only while the pipeline is being
// created. A caller checks `valido()`, since each failure returns a `Pipeline` whose handle is
// null.
Pipeline crear_pipeline(Dispositivo& d, const DescPipeline& desc) {
  Pipeline p;
  const VkDevice dev = d.vk();
  VkShaderModule vs = modulo(dev, desc.vs), fs = modulo(dev, desc.fs);
  // The null tests let this run when only one of the two modules was created.
  auto soltar_modulos = [&] {
    if (vs) vkDestroyShaderModule(dev, vs, nullptr);
    if (fs) vkDestroyShaderModule(dev, fs, nullptr);
  };
  if (!vs || !fs) {
    d.reportar_error(TipoError::Validation, "vkCreateShaderModule falló");
    soltar_modulos();
    return p;
  }
  VkPipelineLayoutCreateInfo lci{};
  lci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  lci.setLayoutCount = static_cast<std::uint32_t>(desc.grupos.size());
  lci.pSetLayouts = desc.grupos.data();
  // Nothing but the modules exists if this fails, so the early return leaves `vida` empty.
  if (!d.comprobar(vkCreatePipelineLayout(dev, &lci, nullptr, &p.layout),
                   "vkCreatePipelineLayout")) {
    soltar_modulos();
    return p;
  }
  VkPipelineShaderStageCreateInfo etapas[2]{};
  etapas[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_VERTEX_BIT,
               vs,
               desc.vs_entry,
               nullptr};
  etapas[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
               nullptr,
               0,
               VK_SHADER_STAGE_FRAGMENT_BIT,
               fs,
               desc.fs_entry,
               nullptr};
  // Empty lists give zero counts, which suits a vertex shader that derives its corners from the
  // vertex index.
  VkPipelineVertexInputStateCreateInfo vi{};
  vi.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vi.vertexBindingDescriptionCount = static_cast<std::uint32_t>(desc.bindings.size());
  vi.pVertexBindingDescriptions = desc.bindings.data();
  vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(desc.atributos.size());
  vi.pVertexAttributeDescriptions = desc.atributos.data();
  VkPipelineInputAssemblyStateCreateInfo ia{};
  ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  // Only the counts are fixed here. The rectangles are dynamic state, so `viewport` has to be
  // recorded before the first draw with this pipeline.
  VkPipelineViewportStateCreateInfo vp{};
  vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{};
  rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  // With culling off, a quad is drawn whichever way its corners wind, for instance after a
  // vertical flip.
  rs.cullMode = VK_CULL_MODE_NONE;
  rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{};
  ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  // This has to equal the sample count of the view later given to `begin` as `destino`.
  ms.rasterizationSamples = desc.muestras;
  VkPipelineColorBlendAttachmentState cb{};
  cb.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                      VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // The two modes differ only in the source colour factor. Half-transparent red over black gives
  // 128 either way: premultiplied stores 128 and adds it as is, straight stores 255 and scales it
  // by 128/255. Alpha uses the factor ONE in both, so coverage becomes a + d(1 − a); scaling it by
  // source alpha would square it.
  if (desc.mezcla != Mezcla::Ninguna) {
    cb.blendEnable = VK_TRUE;
    cb.srcColorBlendFactor =
        desc.mezcla == Mezcla::Premultiplicada ? VK_BLEND_FACTOR_ONE : VK_BLEND_FACTOR_SRC_ALPHA;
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
  // Dynamic rendering has no render pass object, so the attachment format travels in the `pNext`
  // chain. It has to match the format of the view that `begin` renders to.
  VkPipelineRenderingCreateInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachmentFormats = &desc.formato;
  VkGraphicsPipelineCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  ci.pNext = &ri;
  ci.stageCount = 2;
  ci.pStages = etapas;
  ci.pVertexInputState = &vi;
  ci.pInputAssemblyState = &ia;
  ci.pViewportState = &vp;
  ci.pRasterizationState = &rs;
  ci.pMultisampleState = &ms;
  ci.pColorBlendState = &cbs;
  ci.pDynamicState = &ds;
  ci.layout = p.layout;
  const bool ok =
      d.comprobar(vkCreateGraphicsPipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &p.pipeline),
                  "vkCreateGraphicsPipelines");
  soltar_modulos();
  // The token is made even when pipeline creation fails, because the pipeline layout already
  // exists and must still be destroyed. The lambda then holds a null pipeline and skips it.
  const VkPipeline hp = ok ? p.pipeline : VK_NULL_HANDLE;
  const VkPipelineLayout hl = p.layout;
  if (!ok) p.pipeline = VK_NULL_HANDLE;
  p.vida = token(d, [hp, hl](VkDevice dv) {
    if (hp) vkDestroyPipeline(dv, hp, nullptr);
    vkDestroyPipelineLayout(dv, hl, nullptr);
  });
  return p;
}

// Each set gets a pool of its own, sized for exactly that set. Destroying the pool frees the set,
// so `vida` has to live until the GPU has finished with the commands that bind it.
Grupo crear_grupo(Dispositivo& d, const Layout& layout, std::span<const Recurso> recursos) {
  Grupo g;
  std::vector<VkDescriptorPoolSize> tam;
  // Repeated types are fine: two textures and a sampler give three entries, and Vulkan adds up
  // those of the same type.
  for (const auto& e : layout.entradas) tam.push_back({tipo_vk(e.tipo), 1});
  VkDescriptorPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pci.maxSets = 1;
  pci.poolSizeCount = static_cast<std::uint32_t>(tam.size());
  pci.pPoolSizes = tam.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  if (!d.comprobar(vkCreateDescriptorPool(d.vk(), &pci, nullptr, &pool), "vkCreateDescriptorPool"))
    return g;
  // Taking ownership before the allocation means the pool is released even if the allocation fails
  // and the group returns with a null set.
  g.vida = token(d, [pool](VkDevice dev) { vkDestroyDescriptorPool(dev, pool, nullptr); });
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout.layout;
  if (!d.comprobar(vkAllocateDescriptorSets(d.vk(), &ai, &g.set), "vkAllocateDescriptorSets"))
    return g;
  // Both arrays get their full size up front because the writes keep pointers into them; growing
  // them inside the loop could move the elements and leave those pointers dangling.
  std::vector<VkDescriptorImageInfo> imgs(recursos.size());
  std::vector<VkDescriptorBufferInfo> bufs(recursos.size());
  std::vector<VkWriteDescriptorSet> w;
  // The shorter list sets the bound, so surplus resources are ignored.
  for (std::uint32_t i = 0; i < layout.entradas.size() && i < recursos.size(); ++i) {
    VkWriteDescriptorSet x{};
    x.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    x.dstSet = g.set;
    x.dstBinding = i;
    x.descriptorCount = 1;
    x.descriptorType = tipo_vk(layout.entradas[i].tipo);
    switch (layout.entradas[i].tipo) {
      case Enlace::Textura:
        // GENERAL is also the layout `begin` names for its attachments, so an image can be
        // rendered to and then sampled without a layout change. Ordering the two accesses is still
        // the job of a barrier.
        imgs[i] = {VK_NULL_HANDLE, recursos[i].vista, VK_IMAGE_LAYOUT_GENERAL};
        x.pImageInfo = &imgs[i];
        break;
      case Enlace::Sampler:
        imgs[i] = {recursos[i].sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        x.pImageInfo = &imgs[i];
        break;
      case Enlace::Uniforme:
        bufs[i] = {recursos[i].buffer, 0, recursos[i].tamano};
        x.pBufferInfo = &bufs[i];
        break;
    }
    w.push_back(x);
  }
  vkUpdateDescriptorSets(d.vk(), static_cast<std::uint32_t>(w.size()), w.data(), 0, nullptr);
  return g;
}

// Each call makes a new buffer, so several draws recorded before one submission keep their own
// values. A `Recurso` carries only the raw handle, so the caller has to keep the returned pointer
// alive until the submission ends.
std::shared_ptr<Buffer> uniforme(Dispositivo& d, std::string_view etiqueta,
                                 std::span<const std::byte> datos) {
  auto b =
      d.crear_buffer(etiqueta, datos.size(),
                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
  d.write_buffer(*b, 0, datos);
  return b;
}

void begin(VkCommandBuffer cb, const Pase& p) {
  VkRenderingAttachmentInfo at{};
  at.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  at.imageView = p.destino;
  at.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
  // Loading keeps the pixels that the scissor leaves out. Clearing covers the whole render area,
  // whatever the scissor is.
  at.loadOp = p.limpiar ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
  at.storeOp = p.guardar ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
  at.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
  // The resolve averages the samples of `destino` into this view when rendering ends. It does not
  // depend on `guardar`, so the multisampled contents can be dropped while the resolved image is
  // kept.
  if (p.resolver != VK_NULL_HANDLE) {
    at.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
    at.resolveImageView = p.resolver;
    at.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
  }
  VkRenderingInfo ri{};
  ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
  ri.renderArea = {{0, 0}, {p.ancho, p.alto}};
  ri.layerCount = 1;
  ri.colorAttachmentCount = 1;
  ri.pColorAttachments = &at;
  vkCmdBeginRendering(cb, &ri);
}

void end(VkCommandBuffer cb) { vkCmdEndRendering(cb); }

// The scissor cuts pixels off without moving or scaling the picture, so a pass can limit itself to
// a region while its coordinates stay relative to the full attachment. The height is positive, so
// y = −1 in clip space lands on row 0.
void viewport(VkCommandBuffer cb, std::uint32_t ancho, std::uint32_t alto, VkRect2D tijera) {
  const VkViewport v{0.0f, 0.0f, static_cast<float>(ancho), static_cast<float>(alto), 0.0f, 1.0f};
  vkCmdSetViewport(cb, 0, 1, &v);
  vkCmdSetScissor(cb, 0, 1, &tijera);
}

}  // namespace mirvane::hal::compositor::pase
