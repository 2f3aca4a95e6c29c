// A direct GPU rasteriser for many simple primitives (charts): lines,
// triangles, rectangles, discs, rings and glyph quads are collected as
// instance records and drawn in one 4× multisampled pass into an offscreen
// texture the size of the dirty rectangle, then composited onto the target.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/gpu/device.hpp"
#include "mirvane/gpu/passes/pass.hpp"

namespace mirvane::gpu::upload {

using Rgba = std::array<float, 4>;  // straight alpha

class GpuPipelines {
 public:
  static GpuPipelines new_(gpu::Device& device, VkFormat target_format);

  passes::Pipeline tris, rects, lines, discs, quads, composite;
  passes::Layout main_layout, atlas_layout, composite_layout;
  passes::Sampler atlas_sampler, composite_sampler;
  VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
};

// The number of units per vertex buffer: as many whole aligned groups as fit
// in the limit, and at least one group.
std::uint32_t units_per_chunk(std::uint64_t unit, std::uint64_t limit, std::uint32_t alignment);

struct Chunk {
  std::shared_ptr<gpu::Buffer> buffer;
  std::uint32_t units = 0;
};
std::vector<Chunk> chunked_buffers(gpu::Device& device, gpu::Queue& queue, std::string_view label,
                                   std::span<const std::uint8_t> bytes, std::uint64_t unit,
                                   std::uint32_t alignment, std::uint64_t limit);

struct DirtyRect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
};

// The offscreen rectangle of a flush: the viewport, or the dirty rectangle
// clipped to it with its corner rounded down to even pixels; none when empty.
struct Offscreen {
  std::uint32_t vw, vh, ox, oy, rw, rh;
  friend bool operator==(const Offscreen&, const Offscreen&) = default;
};
std::optional<Offscreen> offscreen_rect(float viewport_w, float viewport_h,
                                        const std::optional<DirtyRect>& dirty);

class GpuBatch {
 public:
  // `atlas_bind_group`: the atlas's set; without one, glyph quads are neither
  // uploaded nor drawn.
  explicit GpuBatch(const GpuPipelines& pipelines,
                    VkDescriptorSet atlas_bind_group = VK_NULL_HANDLE,
                    std::shared_ptr<const void> atlas_keep_alive = nullptr);

  void set_line_width(float w) { line_width_ = w; }
  void set_dirty(std::optional<DirtyRect> d) { dirty_ = d; }
  void max_buffer_bytes(std::uint64_t limit) { limit_ = std::max<std::uint64_t>(limit, 1); }

  void add_tri(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c0, Rgba c1,
               Rgba c2);
  void add_tri_list(std::span<const std::array<float, 2>> points, Rgba c);
  void push_tri_vert(float x, float y, Rgba c);
  void add_line(float x0, float y0, float x1, float y1, Rgba c);
  void add_polyline(std::span<const std::array<float, 2>> points, Rgba c);
  void add_rect(float x, float y, float w, float h, Rgba c);
  void add_disc(float cx, float cy, float r, Rgba c);
  void add_ring(float cx, float cy, float r, float stroke, Rgba c);
  void push_disc(float cx, float cy, float r, float stroke, Rgba c);
  void add_glyph(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                 Rgba c);

  // Draws everything onto the target and releases the batch.
  static void flush(GpuBatch batch, gpu::Device& device, gpu::Queue& queue,
                    gpu::CommandEncoder& encoder, const std::shared_ptr<gpu::TextureView>& target,
                    float viewport_w, float viewport_h, VkAttachmentLoadOp load,
                    VkAttachmentStoreOp store);

  std::uint32_t n_lines() const { return n_lines_; }
  std::uint32_t n_tri_verts() const { return n_tris_; }
  std::uint32_t n_rects() const { return n_rects_; }
  std::uint32_t n_discs() const { return n_discs_; }
  std::uint32_t n_glyphs() const { return n_glyphs_; }
  const std::vector<std::uint8_t>& disc_bytes() const { return discs_; }
  const std::vector<std::uint8_t>& line_bytes() const { return lines_; }

 private:
  static void put(std::vector<std::uint8_t>& v, std::initializer_list<float> fs);
  const GpuPipelines* p_;
  VkDescriptorSet atlas_ = VK_NULL_HANDLE;
  std::shared_ptr<const void> atlas_keep_alive_;
  std::optional<std::uint64_t> limit_;
  std::optional<DirtyRect> dirty_;
  float line_width_ = 1.0f;
  std::vector<std::uint8_t> lines_, tris_, rects_, discs_, glyphs_;
  std::uint32_t n_lines_ = 0, n_tris_ = 0, n_rects_ = 0, n_discs_ = 0, n_glyphs_ = 0;
};

}  // namespace mirvane::gpu::upload
