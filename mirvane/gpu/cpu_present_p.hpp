// The present of a CPU adapter's frames on X11: the damaged rectangles of
// the frame's target are copied out of it and sent to the window, and
// nothing else (a frame without damage sends nothing). What the server lost
// to exposure since the last present goes with them.
#pragma once

#include <memory>
#include <vector>

#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/x11_present_p.hpp"

namespace mirvane::gpu::detail {

class CpuPresent {
 public:
  // None when the window is not on X11 or its visual cannot take our pixels.
  static std::unique_ptr<CpuPresent> open(const Window& window);

  void present(const Frame& frame, Device& device);
  // The next present sends the whole frame (after a resize or a switch of path).
  void whole_next() { whole_next_ = true; }

  // A frame drawn by the CPU alone: once the server has taken the last
  // present, the window's image of that size for the frame to be drawn
  // into (none when no image could be made); then its present, which sends
  // what the frame changed and what the server lost.
  HostPixels begin_host(std::uint32_t width, std::uint32_t height);
  void present_host(const Frame& frame);

 private:
  explicit CpuPresent(std::unique_ptr<X11Present> x) : x11_(std::move(x)) {}
  // What a present sends (into `rects_`), the move made in the server
  // first; false when nothing.
  bool take_rects(const Frame& frame);
  std::unique_ptr<X11Present> x11_;
  std::vector<DamageRect> exposed_;  // lost before a host frame's drawing
  std::shared_ptr<Buffer> readback_;
  std::vector<DamageRect> rects_;
  bool whole_next_ = true;
};

// The rectangles of a present: `damage` (none: the whole frame) and
// `exposed`, clamped to the frame, empty ones dropped; past `most` of them,
// their bounding box alone.
std::vector<DamageRect> present_rects(const std::optional<std::vector<DamageRect>>& damage,
                                      std::span<const DamageRect> exposed, std::uint32_t width,
                                      std::uint32_t height, std::size_t most = 64);

// What a frame moved by `move` differs in from the frame before it, for a
// present that cannot move what the window shows: the moved part whole and
// `damage` outside it (disjoint); none when it is all of the frame.
std::optional<std::vector<DamageRect>> moved_damage(
    const std::optional<std::vector<DamageRect>>& damage, const FrameMove& move,
    std::uint32_t width, std::uint32_t height);

// 8-bit RGBA texels to 0x00RRGGBB words, `count` of them.
void rgba_to_xrgb(const std::uint8_t* rgba, std::uint32_t* xrgb, std::size_t count);

}  // namespace mirvane::gpu::detail
