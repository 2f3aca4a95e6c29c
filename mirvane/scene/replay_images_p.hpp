// The replay's pixel surfaces: the scene's images decoded into cairo's
// premultiplied format (kept by data id) and the masks of blurred rounded
// rectangles (kept by size, radius, blur and scale), each cache within a byte
// budget.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "mirvane/scene/replay_cache_p.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

// The largest side of an image the replay makes or reads.
inline constexpr std::uint32_t kSideMax = 16384;

// Makes `s` an ARGB image of width × height unless it already is one; on a
// failure `s` is left null.
cairo_status_t image_of(cairo_surface_t*& s, std::uint32_t width, std::uint32_t height);

class ImageSurfaces {
 public:
  // `img` as a surface, decoded the first time it is asked for; null when
  // its bytes are fewer than its size needs or it is too large. Owned by the
  // cache.
  cairo_surface_t* surface(const Image& img);
  // Its pixels are read again the next time it is asked for.
  void forget(std::uint64_t id) { surfaces_.erase(id); }
  std::size_t size() const { return surfaces_.size(); }

 private:
  static void release(cairo_surface_t* s) { cairo_surface_destroy(s); }
  Lru<cairo_surface_t*, release> surfaces_;
};

class ShadowMasks {
 public:
  // A rounded rectangle of w × h and `radius`, blurred by a Gaussian of
  // deviation `sigma`, as an A8 mask at `scale` device pixels a unit with
  // `margin` pixels around the rectangle; null when it would be too large.
  // Owned by the cache.
  cairo_surface_t* mask(double w, double h, double radius, double sigma, double scale, int& margin);
  std::size_t size() const { return masks_.size(); }

 private:
  static void release(cairo_surface_t* s) { cairo_surface_destroy(s); }
  Lru<cairo_surface_t*, release> masks_;
};

}  // namespace mirvane::scene::detail
