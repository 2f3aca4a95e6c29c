// Replays a scene's encoding with cairo into a premultiplied CPU image, the
// renderer's rasteriser. Keeps what is costly to rebuild between frames:
// decoded images (by data id), font faces (by font data id and face index)
// and blurred rounded-rectangle masks (by size, radius, blur and scale).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "mirvane/raster/escena.hpp"

namespace mirvane::raster {

class Reproductor {
 public:
  Reproductor();
  ~Reproductor();
  Reproductor(const Reproductor&) = delete;
  Reproductor& operator=(const Reproductor&) = delete;

  // Clears to `base` (straight RGBA) and draws the scene at width × height.
  // Returns false when the image cannot be made (zero or huge size).
  bool render(const Scene& scene, std::uint32_t width, std::uint32_t height, const Color& base);

  std::uint32_t width() const;
  std::uint32_t height() const;
  // Rows of premultiplied pixels, 4 bytes each in cairo's native order
  // (B, G, R, A on little-endian hosts), `stride` bytes apart.
  std::span<const std::uint8_t> pixels() const;
  std::uint32_t stride() const;
  // The premultiplied RGBA of one pixel (tests and diagnostics).
  std::array<std::uint8_t, 4> rgba(std::uint32_t x, std::uint32_t y) const;
  // Copies the image as tightly packed premultiplied RGBA (or BGRA) rows.
  void copiar_rgba(std::span<std::uint8_t> destino, bool bgra) const;

  // Marks an image dirty: its pixels are read again the next time it is drawn.
  void olvidar_imagen(std::uint64_t id);

  // Cache sizes, for tests.
  std::size_t imagenes_en_cache() const;
  std::size_t sombras_en_cache() const;
  std::size_t fuentes_en_cache() const;

  struct Interno;

 private:
  std::unique_ptr<Interno> in_;
};

}  // namespace mirvane::raster
