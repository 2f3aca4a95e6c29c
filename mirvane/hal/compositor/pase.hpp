// Small helpers for the GPU passes built on the device layer: shader modules,
// samplers, bind-group layouts, render pipelines for dynamic rendering, and
// per-call descriptor sets. Everything made here is released by a shared
// token, so a command encoder can keep it alive until its submission ends.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mirvane/hal/gpu.hpp"

namespace mirvane::hal::compositor::pase {

enum class Mezcla { Ninguna, Premultiplicada, Recta };

// Binding kinds of a bind-group layout, in binding order.
enum class Enlace { Textura, Sampler, Uniforme };
struct EntradaLayout {
  Enlace tipo;
  VkShaderStageFlags etapas;
};

struct DescPipeline {
  std::span<const std::uint32_t> vs;
  std::span<const std::uint32_t> fs;
  const char* vs_entry = "main";
  const char* fs_entry = "main";
  VkFormat formato = VK_FORMAT_R8G8B8A8_UNORM;
  Mezcla mezcla = Mezcla::Ninguna;
  VkSampleCountFlagBits muestras = VK_SAMPLE_COUNT_1_BIT;
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> atributos;
  std::vector<VkDescriptorSetLayout> grupos;
};

// A pipeline with its layout.
struct Pipeline {
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::shared_ptr<const void> vida;
  bool valido() const { return pipeline != VK_NULL_HANDLE; }
};

struct Layout {
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  std::vector<EntradaLayout> entradas;
  std::shared_ptr<const void> vida;
};

struct Sampler {
  VkSampler sampler = VK_NULL_HANDLE;
  std::shared_ptr<const void> vida;
};

// A descriptor set made for one call.
struct Grupo {
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::shared_ptr<const void> vida;
};

// What a set binds: for each layout entry in order, a view, a sampler or a
// whole buffer.
struct Recurso {
  VkImageView vista = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize tamano = 0;
};

Layout crear_layout(Dispositivo& d, std::vector<EntradaLayout> entradas);
// Clamped to the edge in every direction, mip levels 0 to 32, no comparison.
Sampler crear_sampler(Dispositivo& d, VkFilter filtro, VkSamplerMipmapMode mip);
Pipeline crear_pipeline(Dispositivo& d, const DescPipeline& desc);
Grupo crear_grupo(Dispositivo& d, const Layout& layout, std::span<const Recurso> recursos);

// A uniform buffer of `datos`, written through the queue.
std::shared_ptr<Buffer> uniforme(Dispositivo& d, std::string_view etiqueta,
                                 std::span<const std::byte> datos);

struct Pase {
  VkImageView destino = VK_NULL_HANDLE;
  std::uint32_t ancho = 1, alto = 1;
  bool limpiar = false;  // clear to transparent black, else load
  bool guardar = true;
  VkImageView resolver = VK_NULL_HANDLE;  // multisample resolve target
};
void begin(VkCommandBuffer cb, const Pase& p);
void end(VkCommandBuffer cb);
// Viewport over the whole attachment and the scissor rectangle.
void viewport(VkCommandBuffer cb, std::uint32_t ancho, std::uint32_t alto, VkRect2D tijera);

}  // namespace mirvane::hal::compositor::pase
