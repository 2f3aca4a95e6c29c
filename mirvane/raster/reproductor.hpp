// Replays a scene's encoding with cairo into a premultiplied CPU image, the
// renderer's rasteriser. Keeps what is costly to rebuild between frames:
// decoded images (by data id), font faces (by font data id and face index)
// and blurred rounded-rectangle masks (by size, radius, blur and scale).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "mirvane/raster/escena.hpp"
#include "platform/result/result.hpp"

namespace mirvane::raster {

// Why a replay failed. An inconsistent encoding (a stream shorter than its
// tags say, an index past a resource list) ends the replay where it is found:
// nothing is read past a stream.
struct ErrorReproduccion {
  enum class Tipo { Tamano, Escena, Cairo };
  Tipo tipo = Tipo::Escena;
  std::string detalle;  // the stream found inconsistent, or cairo's status
  std::string texto() const;
  friend bool operator==(const ErrorReproduccion&, const ErrorReproduccion&) = default;
};

class Reproductor {
 public:
  Reproductor();
  ~Reproductor();
  Reproductor(const Reproductor&) = delete;
  Reproductor& operator=(const Reproductor&) = delete;

  // Clears to `base` (straight RGBA) and draws the scene at width × height.
  // Fails when the image cannot be made (zero or huge size), when the scene's
  // encoding is inconsistent (the image then holds what was drawn before the
  // fault) or when cairo fails.
  platform::Result<void, ErrorReproduccion> render(const Scene& scene, std::uint32_t width,
                                                   std::uint32_t height, const Color& base);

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
