// A square one-channel coverage texture for glyph quads, filled region by
// region from a whole coverage image that the caller keeps on the CPU.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "mirvane/hal/compositor/pase.hpp"
#include "mirvane/raster/gpu/batch.hpp"

namespace mirvane::raster::gpu_atlas {

class AtlasTextura {
 public:
  // A side of 0 makes a 1 × 1 atlas.
  static AtlasTextura new_(hal::Dispositivo& device, const gpu::GpuPipelines& pipelines,
                           std::uint32_t side);
  // Uploads the region (clipped to the atlas) of `data`, the whole s × s
  // image row after row. Data shorter than the whole image uploads nothing.
  void subir(hal::Cola& queue, std::span<const std::uint8_t> data, std::uint32_t x, std::uint32_t y,
             std::uint32_t width, std::uint32_t height);

  std::uint32_t side() const { return side_; }
  VkDescriptorSet bind_group() const { return grupo_.set; }
  const std::shared_ptr<const void>& bind_group_vida() const { return grupo_.vida; }
  const std::shared_ptr<hal::Textura>& texture() const { return tex_; }
  const std::shared_ptr<hal::VistaTextura>& view() const { return vista_; }

 private:
  hal::compositor::pase::Grupo grupo_;
  std::shared_ptr<hal::Textura> tex_;
  std::shared_ptr<hal::VistaTextura> vista_;
  std::uint32_t side_ = 1;
};

}  // namespace mirvane::raster::gpu_atlas
