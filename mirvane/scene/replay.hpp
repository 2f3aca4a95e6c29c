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

#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/scene.hpp"
#include "platform/result/result.hpp"

namespace mirvane::scene {

// Why a replay failed. An inconsistent encoding (a stream shorter than its
// tags say, an index past a resource list) ends the replay where it is found:
// nothing is read past a stream.
struct ReplayError {
  enum class Kind { Size, Scene, Cairo };
  Kind kind = Kind::Scene;
  std::string cause;  // the stream found inconsistent, or cairo's status
  std::string texto() const;
  friend bool operator==(const ReplayError&, const ReplayError&) = default;
};

class Replayer {
 public:
  Replayer();
  ~Replayer();
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  // Clears to `base` (straight RGBA) and draws the scene at width × height.
  // Fails when the image cannot be made (zero or huge size), when the scene's
  // encoding is inconsistent (the image then holds what was drawn before the
  // fault) or when cairo fails.
  platform::Result<void, ReplayError> render(const Scene& scene, std::uint32_t width,
                                             std::uint32_t height, const Color& base);

  // Redraws only `rects` of the image the last render left, exactly as a
  // whole render draws them; every other pixel keeps what it had. `skip`
  // (per draw tag, 1: draws nothing in the rectangles; empty: none) names
  // what the replay may pass over. Fails when no image was made yet. No
  // rectangle: nothing done.
  platform::Result<void, ReplayError> render_within(const Scene& scene,
                                                    std::span<const PixelRect> rects,
                                                    std::span<const std::uint8_t> skip,
                                                    const Color& base);

  // Replays `rects` as render_within does, for the caches alone: the image
  // keeps what it had.
  platform::Result<void, ReplayError> warm_within(const Scene& scene,
                                                  std::span<const PixelRect> rects,
                                                  const Color& base);

  // From now on the image is the caller's rows at `data` (width × height,
  // `stride` bytes apart, in pixels()'s order), which it keeps alive until
  // own_image or another draw_into; what they hold is taken as what the last
  // render left. False, and nothing changed, when cairo cannot take them.
  bool draw_into(std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                 std::uint32_t stride);
  // Back to an image of its own, made by the next render: nothing of the
  // caller's rows is read or written again.
  void own_image();

  // Moves the image the last render left by whole pixels: a pixel at (x, y)
  // inside `within` (empty: the whole image) goes to (x + dx, y + dy) if
  // that is inside it too; what the move brings in from outside it keeps
  // what it held, for a render_within to redraw, and the pixels outside it
  // stay.
  void shift(std::int32_t dx, std::int32_t dy, PixelRect within = {});

  std::uint32_t width() const;
  std::uint32_t height() const;
  // Rows of premultiplied pixels, 4 bytes each in cairo's native order
  // (B, G, R, A on little-endian hosts), `stride` bytes apart.
  std::span<const std::uint8_t> pixels() const;
  std::uint32_t stride() const;
  // The premultiplied RGBA of one pixel (tests and diagnostics).
  std::array<std::uint8_t, 4> rgba(std::uint32_t x, std::uint32_t y) const;
  // Copies the image as tightly packed premultiplied RGBA (or BGRA) rows.
  void copy_rgba(std::span<std::uint8_t> out, bool bgra) const;
  // The same for rows [first, end) only, packed from the start of `out`.
  void copy_rgba_rows(std::span<std::uint8_t> out, bool bgra, std::uint32_t first,
                      std::uint32_t end) const;
  // The same for one rectangle (within the image) only.
  void copy_rgba_rect(std::span<std::uint8_t> out, bool bgra, const PixelRect& r) const;

  // Marks an image dirty: its pixels are read again the next time it is drawn.
  void forget_image(std::uint64_t id);

  // Cache sizes, for tests.
  std::size_t images_in_cache() const;
  std::size_t shadows_in_cache() const;
  std::size_t fonts_in_cache() const;

  struct Impl;

 private:
  platform::Result<void, ReplayError> draw(const Scene& scene, const Color& base,
                                           std::span<const PixelRect> within,
                                           std::span<const std::uint8_t> skip, bool keep = true);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvane::scene
