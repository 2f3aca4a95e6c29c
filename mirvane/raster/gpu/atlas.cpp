#include "mirvane/raster/gpu/atlas.hpp"

#include <cstring>
#include <vector>

namespace mirvane::raster::gpu_atlas {

AtlasTextura AtlasTextura::new_(hal::Dispositivo& device, const gpu::GpuPipelines& pipelines,
                                std::uint32_t side) {
  AtlasTextura a;
  a.side_ = side == 0 ? 1 : side;
  hal::DescriptorTextura d;
  d.etiqueta = "mirvane-raster-gpu-atlas";
  d.ancho = d.alto = a.side_;
  d.formato = VK_FORMAT_R8_UNORM;
  // Copy source too, so its content can be read back for checks.
  d.usos = hal::uso::TEXTURE_BINDING | hal::uso::COPY_DST | hal::uso::COPY_SRC;
  a.tex_ = device.crear_textura(d);
  a.vista_ = device.crear_vista(a.tex_);
  if (a.vista_) {
    const hal::compositor::pase::Recurso r[] = {
        {a.vista_->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
        {VK_NULL_HANDLE, pipelines.atlas_sampler.sampler, VK_NULL_HANDLE, 0}};
    a.grupo_ = hal::compositor::pase::crear_grupo(device, pipelines.atlas_layout, r);
    // The set lives with the view, the sampler and the layout it names.
    struct Vida {
      std::shared_ptr<const void> grupo, vista, sampler, layout;
    };
    a.grupo_.vida = std::make_shared<Vida>(
        Vida{a.grupo_.vida, a.vista_, pipelines.atlas_sampler.vida, pipelines.atlas_layout.vida});
  }
  return a;
}

void AtlasTextura::subir(hal::Cola& queue, std::span<const std::uint8_t> data, std::uint32_t x,
                         std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t s = side_;
  // 1. Nothing to do; and nothing from data that does not hold the whole
  // image, whose rows would be read past its end.
  if (width == 0 || height == 0 || x >= s || y >= s) return;
  if (data.size() < static_cast<std::size_t>(s) * s || !tex_ || !tex_->valida()) return;
  // 2-3.
  const std::uint32_t cols = std::min(s - x, width), rows = std::min(s - y, height);
  hal::Dispositivo& device = *queue.dispositivo();
  auto staging = device.crear_buffer("mirvane-raster-gpu-atlas-staging", std::uint64_t{cols} * rows,
                                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  if (!staging->mapeado()) return;
  auto* dst = static_cast<std::uint8_t*>(staging->mapeado());
  for (std::uint32_t r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<std::size_t>(r) * cols,
                data.data() + static_cast<std::size_t>(y + r) * s + x, cols);
  // 4. A copy of its own, submitted now: it lands before anything the
  // caller submits later, as a queue write would.
  auto enc = device.crear_codificador("mirvane-raster-gpu-atlas-upload");
  enc.barrera();
  VkBufferImageCopy region{};
  region.bufferRowLength = cols;
  region.bufferImageHeight = rows;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.imageExtent = {cols, rows, 1};
  vkCmdCopyBufferToImage(enc.vk(), staging->vk(), tex_->vk(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  enc.barrera();
  enc.retener(staging);
  enc.retener(tex_);
  std::vector<hal::BufferComandos> v;
  v.push_back(enc.finish());
  queue.submit(std::move(v));
}

}  // namespace mirvane::raster::gpu_atlas
