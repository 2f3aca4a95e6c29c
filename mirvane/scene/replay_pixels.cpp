/*
 * Moves or exports a rectangle of a cairo image by working straight on its rows, four bytes a
 * pixel, stepping by the surface's stride on the image side.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mirvane/scene/replay_pixels_p.hpp"

namespace mirvane::scene::detail {

void shift_pixels(cairo_surface_t* image, std::int32_t dx, std::int32_t dy, PixelRect within) {
  const std::int64_t x0 = within.x0, y0 = within.y0;
  const std::int64_t x1 = std::min<std::int64_t>(within.x1, cairo_image_surface_get_width(image));
  const std::int64_t y1 = std::min<std::int64_t>(within.y1, cairo_image_surface_get_height(image));
  const std::int64_t w = x1 - x0, h = y1 - y0;
  // An empty or inverted rectangle has w or h at or below zero and also returns here, so the sizes
  // below are positive.
  if ((dx == 0 && dy == 0) || std::abs(std::int64_t{dx}) >= w || std::abs(std::int64_t{dy}) >= h)
    return;
  cairo_surface_flush(image);
  std::uint8_t* px = cairo_image_surface_get_data(image);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  const std::size_t bytes = static_cast<std::size_t>(w - std::abs(std::int64_t{dx})) * 4;
  // Moving left skips the first columns of the source: x0 = 10 and dx = -3 read from 13 and write
  // at 10.
  const auto from_x = static_cast<std::size_t>(x0 + (dx < 0 ? -dx : 0)) * 4;
  const auto to_x = static_cast<std::size_t>(x0 + (dx > 0 ? dx : 0)) * 4;
  // Rows in the order that reads each before it is written over.
  const auto row = [&](std::int64_t y) {
    // With dy = 0 source and target share a row and may overlap, hence memmove.
    std::memmove(px + static_cast<std::size_t>(y + dy) * stride + to_x,
                 px + static_cast<std::size_t>(y) * stride + from_x, bytes);
  };
  // Moving down goes bottom up: for rows 0 to 9 and dy = 2, row 7 goes to 9 first and row 0 to 2
  // last.
  if (dy > 0) {
    for (std::int64_t y = y1 - 1 - dy; y >= y0; --y) row(y);
  } else {
    for (std::int64_t y = y0 - dy; y < y1; ++y) row(y);
  }
  cairo_surface_mark_dirty(image);
}

void copy_rect(cairo_surface_t* image, std::span<std::uint8_t> out, bool bgra, const PixelRect& r) {
  const std::size_t row = std::size_t{r.x1 - r.x0} * 4;
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  const std::uint8_t* px = cairo_image_surface_get_data(image);
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    const std::uint8_t* src = px + static_cast<std::size_t>(y) * stride + std::size_t{r.x0} * 4;
    std::uint8_t* dst = out.data() + row * (y - r.y0);
    if (bgra) {
      std::memcpy(dst, src, row);
      continue;
    }
    const auto* s32 = reinterpret_cast<const std::uint32_t*>(src);
    auto* d32 = reinterpret_cast<std::uint32_t*>(dst);
    for (std::uint32_t x = 0; x < r.x1 - r.x0; ++x) {
      // 0xFF112233 becomes 0xFF332211, which little-endian memory holds as 11 22 33 FF.
      const std::uint32_t v = s32[x];
      // ARGB word to R, G, B, A bytes: swap the red and blue channels.
      d32[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
  }
}

}  // namespace mirvane::scene::detail
