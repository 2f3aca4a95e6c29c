// A present of our own into an X11 window, for CPU adapters whose Vulkan
// present copies the whole window whatever changed: only the given
// rectangles of the frame go to the server, through shared memory (MIT-SHM)
// when the server can read ours, else as plain PutImage requests.
//
// It speaks over a connection of its own, so the platform's event handling
// never sees its replies. On that connection it also listens for the
// window's Expose events: what the server lost is presented again with the
// next frame, since a present of the changes alone would not repaint it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/window.hpp"

namespace mirvane::gpu::detail {

class X11Present {
 public:
  // None when the display cannot be opened or the window's visual is not
  // 32 bits a pixel with 8-bit red, green and blue.
  static std::unique_ptr<X11Present> open(const Window::X11Window& target);
  ~X11Present();
  X11Present(const X11Present&) = delete;
  X11Present& operator=(const X11Present&) = delete;

  // Waits until the server has taken the last present (so its memory may be
  // written again), and adds to `into` what Expose events said was lost
  // since. True when anything was.
  bool take_exposed(std::vector<DamageRect>& into, std::uint32_t width, std::uint32_t height);

  // Where the pixels of a width × height frame are written before `put`:
  // 32 bits a pixel, blue in the lowest byte, `stride()` bytes a row.
  std::uint8_t* pixels(std::uint32_t width, std::uint32_t height);
  std::uint32_t stride() const;
  // Sends the rectangles of what `pixels` holds to the window.
  void put(std::span<const DamageRect> rects);
  // Moves what the window shows inside `within` by (dx, dy), within it, in
  // the server; what it cannot bring comes back from `take_exposed`.
  void copy(std::int32_t dx, std::int32_t dy, const DamageRect& within);

  bool shared_memory() const;

 private:
  struct State;
  explicit X11Present(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace mirvane::gpu::detail
