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

#include "mirvane/gpu/device.hpp"

namespace mirvane::gpu::passes {

enum class Blend { Off, Premultiplied, Straight };

// Binding kinds of a bind-group layout, in binding order.
enum class Binding { Texture, Sampler, Uniform };
struct LayoutEntry {
  Binding kind;
  VkShaderStageFlags stages;
};

struct PipelineDesc {
  std::span<const std::uint32_t> vs;
  std::span<const std::uint32_t> fs;
  const char* vs_entry = "main";
  const char* fs_entry = "main";
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  Blend blend = Blend::Off;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  std::vector<VkDescriptorSetLayout> groups;
};

// A pipeline with its layout.
struct Pipeline {
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::shared_ptr<const void> keep_alive;
  bool valid() const { return pipeline != VK_NULL_HANDLE; }
};

struct Layout {
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  std::vector<LayoutEntry> entries;
  std::shared_ptr<const void> keep_alive;
};

struct Sampler {
  VkSampler sampler = VK_NULL_HANDLE;
  std::shared_ptr<const void> keep_alive;
};

// A descriptor set made for one call.
struct Group {
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::shared_ptr<const void> keep_alive;
};

// What a set binds: for each layout entry in order, a view, a sampler or a
// whole buffer.
struct Resource {
  VkImageView view = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
};

Layout create_layout(Device& d, std::vector<LayoutEntry> entries);
// Clamped to the edge in every direction, mip levels 0 to 32, no comparison.
Sampler create_sampler(Device& d, VkFilter filter, VkSamplerMipmapMode mip);
Pipeline create_pipeline(Device& d, const PipelineDesc& desc);
Group create_group(Device& d, const Layout& layout, std::span<const Resource> resources);

// A uniform buffer of `data`, written through the queue.
std::shared_ptr<Buffer> uniform_buffer(Device& d, std::string_view label,
                                       std::span<const std::byte> data);

struct Pass {
  VkImageView target = VK_NULL_HANDLE;
  std::uint32_t width = 1, height = 1;
  bool clear = false;  // clear to transparent black, else load
  bool store = true;
  VkImageView resolve_view = VK_NULL_HANDLE;  // multisample resolve target
};
void begin(VkCommandBuffer cb, const Pass& p);
void end(VkCommandBuffer cb);
// Viewport over the whole attachment and the scissor rectangle.
void viewport(VkCommandBuffer cb, std::uint32_t width, std::uint32_t height, VkRect2D scissor);

}  // namespace mirvane::gpu::passes
