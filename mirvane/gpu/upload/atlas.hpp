// A square one-channel coverage texture for glyph quads, filled region by
// region from a whole coverage image that the caller keeps on the CPU.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "mirvane/gpu/passes/pass.hpp"
#include "mirvane/gpu/upload/batch.hpp"

namespace mirvane::gpu::upload {

class AtlasTextura {
 public:
  // A side of 0 makes a 1 × 1 atlas.
  static AtlasTextura new_(gpu::Device& device, const GpuPipelines& pipelines, std::uint32_t side);
  // Uploads the region (clipped to the atlas) of `data`, the whole s × s
  // image row after row. Data shorter than the whole image uploads nothing.
  void subir(gpu::Queue& queue, std::span<const std::uint8_t> data, std::uint32_t x,
             std::uint32_t y, std::uint32_t width, std::uint32_t height);

  std::uint32_t side() const { return side_; }
  VkDescriptorSet bind_group() const { return group_.set; }
  const std::shared_ptr<const void>& bind_group_keep_alive() const { return group_.keep_alive; }
  const std::shared_ptr<gpu::Texture>& texture() const { return tex_; }
  const std::shared_ptr<gpu::TextureView>& view() const { return view_; }

 private:
  passes::Group group_;
  std::shared_ptr<gpu::Texture> tex_;
  std::shared_ptr<gpu::TextureView> view_;
  std::uint32_t side_ = 1;
};

}  // namespace mirvane::gpu::upload
