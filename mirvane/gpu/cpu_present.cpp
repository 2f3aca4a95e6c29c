/*
 * Puts frames into an X11 window's image and sends only the rectangles that changed or that the
 * server lost. A frame held in a texture is copied to a mapped buffer, waited for and converted
 * into that image; a frame drawn by the CPU is written there directly between begin_host and
 * present_host. Both paths go through take_rects first, which does any pan on the server and uses
 * up the pending exposure, so it must run once per present.
 */
#include <algorithm>
#include <cstring>

#include "mirvane/gpu/cpu_present_p.hpp"

namespace mirvane::gpu::detail {

std::vector<DamageRect> present_rects(const std::optional<std::vector<DamageRect>>& damage,
                                      std::span<const DamageRect> exposed, std::uint32_t width,
                                      std::uint32_t height, std::size_t most) {
  // An absent list stands for the whole frame. A list that is there but empty adds nothing, so
  // without exposure the result is empty and nothing is sent.
  if (!damage) return {DamageRect{0, 0, width, height}};
  std::vector<DamageRect> out;
  auto add = [&](DamageRect r) {
    r.x1 = std::min(r.x1, width);
    r.y1 = std::min(r.y1, height);
    // Edges are half-open, so a rectangle past the frame drops out after the clamp: x 900..1000 in
    // a frame 800 wide becomes 900..800.
    if (r.x0 < r.x1 && r.y0 < r.y1) out.push_back(r);
  };
  for (const DamageRect& r : *damage) add(r);
  for (const DamageRect& r : exposed) add(r);
  if (out.size() > most) {
    DamageRect box = out.front();
    for (const DamageRect& r : out) {
      box.x0 = std::min(box.x0, r.x0);
      box.y0 = std::min(box.y0, r.y0);
      box.x1 = std::max(box.x1, r.x1);
      box.y1 = std::max(box.y1, r.y1);
    }
    out.assign(1, box);
  }
  return out;
}

std::optional<std::vector<DamageRect>> moved_damage(
    const std::optional<std::vector<DamageRect>>& damage, const FrameMove& move,
    std::uint32_t width, std::uint32_t height) {
  const DamageRect& m = move.within;
  // An empty `within` means the whole frame moved, as in take_rects, so there is no smaller answer
  // to give.
  if (!damage || m.x0 >= m.x1 || m.y0 >= m.y1) return std::nullopt;
  const DamageRect in{m.x0, m.y0, std::min(m.x1, width), std::min(m.y1, height)};
  if (in.x0 == 0 && in.y0 == 0 && in.x1 >= width && in.y1 >= height) return std::nullopt;
  std::vector<DamageRect> out;
  if (in.x0 < in.x1 && in.y0 < in.y1) out.push_back(in);
  const auto add = [&](DamageRect r) {
    if (r.x0 < r.x1 && r.y0 < r.y1) out.push_back(r);
  };
  for (const DamageRect& r : *damage) {
    // The rectangle less `in`: above, below, then beside it.
    add({r.x0, r.y0, r.x1, std::min(r.y1, in.y0)});
    add({r.x0, std::max(r.y0, in.y1), r.x1, r.y1});
    // Only rows shared with `in` have parts beside it. For `in` at 10..20 and r at 0..30 on both
    // axes, rows 0..10 and 20..30 are already added, leaving x 0..10 and 20..30 over rows 10..20.
    const std::uint32_t y0 = std::max(r.y0, in.y0), y1 = std::min(r.y1, in.y1);
    if (y0 >= y1) continue;
    add({r.x0, y0, std::min(r.x1, in.x0), y1});
    add({std::max(r.x0, in.x1), y0, r.x1, y1});
  }
  return out;
}

void rgba_to_xrgb(const std::uint8_t* rgba, std::uint32_t* xrgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    xrgb[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
}

std::unique_ptr<CpuPresent> CpuPresent::open(const Window& window) {
  const auto target = window.x11();
  if (!target) return nullptr;
  auto x = X11Present::open(*target);
  if (!x) return nullptr;
  return std::unique_ptr<CpuPresent>(new CpuPresent(std::move(x)));
}

bool CpuPresent::take_rects(const Frame& frame) {
  const std::uint32_t W = frame.width, H = frame.height;
  // 1. What changed, and what the server lost since the last present. A
  // pan moves what the window shows first; what was lost before the move
  // went with it, so it is sent at both places, and what the move could not
  // bring (covered, off the screen) the server names too.
  const bool whole = std::exchange(whole_next_, false) || !frame.damage;
  // A whole send overwrites everything, so the server-side move is skipped. The exchange above
  // clears the request, so it serves one present.
  const bool move = !whole && frame.moved;
  if (move) {
    DamageRect within = frame.moved->within;
    within.x1 = std::min(within.x1, W);
    within.y1 = std::min(within.y1, H);
    if (frame.moved->within.x1 <= frame.moved->within.x0 ||
        frame.moved->within.y1 <= frame.moved->within.y0)
      within = {0, 0, W, H};
    x11_->copy(frame.moved->dx, frame.moved->dy, within);
  }
  std::vector<DamageRect> exposed = std::exchange(exposed_, {});
  x11_->take_exposed(exposed, W, H);
  if (move) {
    // The count is fixed first because the loop appends to the vector it walks; `r` is a copy
    // because push_back may reallocate.
    const std::size_t lost = exposed.size();
    for (std::size_t i = 0; i < lost; ++i) {
      const DamageRect r = exposed[i];
      const auto at = [](std::uint32_t v, std::int32_t d, std::uint32_t most) {
        // Widened to 64 bits so that a negative shift cannot wrap: 5 moved by -20 clamps to 0. A
        // rectangle pushed wholly outside becomes empty and present_rects drops it.
        const std::int64_t m = std::clamp<std::int64_t>(std::int64_t{v} + d, 0, most);
        return static_cast<std::uint32_t>(m);
      };
      exposed.push_back({at(r.x0, frame.moved->dx, W), at(r.y0, frame.moved->dy, H),
                         at(r.x1, frame.moved->dx, W), at(r.y1, frame.moved->dy, H)});
    }
  }
  rects_ = present_rects(whole ? std::nullopt : frame.damage, exposed, W, H);
  return !rects_.empty();
}

HostPixels CpuPresent::begin_host(std::uint32_t width, std::uint32_t height) {
  // The server reads the image until it has taken the last present.
  x11_->take_exposed(exposed_, width, height);
  std::uint8_t* p = x11_->pixels(width, height);
  if (!p) return {};
  return {p, x11_->stride()};
}

void CpuPresent::present_host(const Frame& frame) {
  if (!frame.host || !take_rects(frame)) return;
  x11_->put(rects_);
}

void CpuPresent::present(const Frame& frame, Device& device) {
  const auto& view = frame.intermediate_view;
  if (!view || !view->texture() || !view->texture()->valid()) return;
  const std::uint32_t W = frame.width, H = frame.height;
  if (!take_rects(frame)) return;
  // 2. Those rectangles of the target, copied out one after the other.
  std::uint64_t bytes = 0;
  for (const DamageRect& r : rects_) bytes += std::uint64_t{r.width()} * r.height() * 4;
  // The buffer is reused while it is large enough, and starts at 64 KiB or more so that small,
  // varying damage does not reallocate it.
  if (!readback_ || readback_->size() < bytes)
    readback_ = device.create_buffer("mirvane-present-cpu", std::max<std::uint64_t>(bytes, 1 << 16),
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
  if (!readback_ || !readback_->valid() || !readback_->mapped()) return;
  auto enc = device.create_encoder("mirvane-present-cpu");
  const VkCommandBuffer cb = enc.vk();
  if (cb == VK_NULL_HANDLE) return;
  enc.keep(view);
  enc.keep(readback_);
  enc.barrier();
  std::vector<VkBufferImageCopy> regions;
  regions.reserve(rects_.size());
  // Rectangles are packed back to back without row padding: one of 10x2 fills bytes 0..80 and the
  // next starts at 80.
  std::uint64_t offset = 0;
  for (const DamageRect& r : rects_) {
    VkBufferImageCopy c{};
    c.bufferOffset = offset;
    c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    c.imageOffset = {static_cast<std::int32_t>(r.x0), static_cast<std::int32_t>(r.y0), 0};
    c.imageExtent = {r.width(), r.height(), 1};
    regions.push_back(c);
    offset += std::uint64_t{r.width()} * r.height() * 4;
  }
  vkCmdCopyImageToBuffer(cb, view->texture()->vk(), VK_IMAGE_LAYOUT_GENERAL, readback_->vk(),
                         static_cast<std::uint32_t>(regions.size()), regions.data());
  enc.barrier();
  std::vector<CommandBuffer> buffers;
  buffers.push_back(enc.finish());
  const std::uint64_t n = device.submit(std::move(buffers));
  if (device.lost()) return;
  // The mapped bytes are not the frame's until the copy has finished.
  device.wait_for_submission(n);
  // 3. Into the window's image, as the window's visual takes them, then sent.
  std::uint8_t* dst = x11_->pixels(W, H);
  if (!dst) return;
  const std::uint32_t stride = x11_->stride();
  const auto* src = static_cast<const std::uint8_t*>(readback_->mapped());
  const bool bgra = view->texture()->format() == VK_FORMAT_B8G8R8A8_UNORM;
  for (const DamageRect& r : rects_) {
    for (std::uint32_t y = r.y0; y < r.y1; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(dst + std::size_t{y} * stride) + r.x0;
      // On a little-endian host BGRA bytes already read as words with red above green above blue,
      // so the row is copied as it is.
      if (bgra) {
        std::memcpy(row, src, std::size_t{r.width()} * 4);
      } else {
        rgba_to_xrgb(src, row, r.width());
      }
      // The source only advances, so this loop must visit rectangles in the order in which their
      // offsets were assigned.
      src += std::size_t{r.width()} * 4;
    }
  }
  x11_->put(rects_);
}

}  // namespace mirvane::gpu::detail
