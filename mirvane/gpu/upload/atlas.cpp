#include "mirvane/gpu/upload/atlas.hpp"

#include <cstring>
#include <vector>

namespace mirvane::gpu::upload {

AtlasTextura AtlasTextura::new_(gpu::Device& device, const GpuPipelines& pipelines,
                                std::uint32_t side) {
  AtlasTextura a;
  a.side_ = side == 0 ? 1 : side;
  gpu::TextureDescriptor d;
  d.label = "mirvane-raster-gpu-atlas";
  d.width = d.height = a.side_;
  d.format = VK_FORMAT_R8_UNORM;
  // Copy source too, so its content can be read back for checks.
  d.usages = gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_DST | gpu::usage::COPY_SRC;
  a.tex_ = device.create_texture(d);
  a.view_ = device.create_view(a.tex_);
  if (a.view_) {
    const passes::Resource r[] = {
        {a.view_->vk(), VK_NULL_HANDLE, VK_NULL_HANDLE, 0},
        {VK_NULL_HANDLE, pipelines.atlas_sampler.sampler, VK_NULL_HANDLE, 0}};
    a.group_ = passes::create_group(device, pipelines.atlas_layout, r);
    // The set lives with the view, the sampler and the layout it names.
    struct Holder {
      std::shared_ptr<const void> group, view, sampler, layout;
    };
    a.group_.keep_alive = std::make_shared<Holder>(Holder{a.group_.keep_alive, a.view_,
                                                          pipelines.atlas_sampler.keep_alive,
                                                          pipelines.atlas_layout.keep_alive});
  }
  return a;
}

void AtlasTextura::subir(gpu::Queue& queue, std::span<const std::uint8_t> data, std::uint32_t x,
                         std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t s = side_;
  // Nothing to do; and nothing from data that does not hold the whole
  // image, whose rows would be read past its end.
  if (width == 0 || height == 0 || x >= s || y >= s) return;
  if (data.size() < static_cast<std::size_t>(s) * s || !tex_ || !tex_->valid()) return;
  // The part of the rectangle within the atlas, row by row into a staging buffer.
  const std::uint32_t cols = std::min(s - x, width), rows = std::min(s - y, height);
  gpu::Device& device = *queue.device();
  auto staging =
      device.create_buffer("mirvane-raster-gpu-atlas-staging", std::uint64_t{cols} * rows,
                           VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
  if (!staging->mapped()) return;
  auto* dst = static_cast<std::uint8_t*>(staging->mapped());
  for (std::uint32_t r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<std::size_t>(r) * cols,
                data.data() + static_cast<std::size_t>(y + r) * s + x, cols);
  // A copy of its own, submitted now: it lands before anything the
  // caller submits later, as a queue write would.
  auto enc = device.create_encoder("mirvane-raster-gpu-atlas-upload");
  enc.barrier();
  VkBufferImageCopy region{};
  region.bufferRowLength = cols;
  region.bufferImageHeight = rows;
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
  region.imageExtent = {cols, rows, 1};
  vkCmdCopyBufferToImage(enc.vk(), staging->vk(), tex_->vk(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  enc.barrier();
  enc.keep(staging);
  enc.keep(tex_);
  std::vector<gpu::CommandBuffer> v;
  v.push_back(enc.finish());
  queue.submit(std::move(v));
}

}  // namespace mirvane::gpu::upload
