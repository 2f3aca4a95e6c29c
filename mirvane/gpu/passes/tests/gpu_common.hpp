// Headless GPU helpers for pass tests: a device on lavapipe, RGBA textures
// filled from the CPU, and readback.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mirvane/gpu/hal.hpp"

namespace mirvane::gpu::test {

// The loader unloads the software driver with the last instance, which hides
// the driver's own exit-time leaks from the leak checker's suppressions
// (their frames become an unknown module). Holding one reference keeps it
// mapped, so they are named and suppressed like the driver's other leaks.
inline void* const DRIVER_RESIDENT = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL);

inline Hal open_hal() {
  auto hal = Hal::new_con_display(nullptr);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

struct Target {
  std::shared_ptr<Texture> tex;
  std::shared_ptr<TextureView> view;
  std::uint32_t w = 0, h = 0;
};

inline Target texture(Hal& hal, std::uint32_t w, std::uint32_t h,
                      const std::vector<std::uint8_t>& rgba,
                      VkFormat format = VK_FORMAT_R8G8B8A8_UNORM) {
  TextureDescriptor d;
  d.label = "prueba";
  d.width = w;
  d.height = h;
  d.format = format;
  d.usages = usage::TEXTURE_BINDING | usage::RENDER_ATTACHMENT | usage::COPY_DST | usage::COPY_SRC |
             usage::STORAGE_BINDING;
  Target o{hal.device->create_texture(d), nullptr, w, h};
  o.view = hal.device->create_view(o.tex);
  const std::uint32_t bpt = format == VK_FORMAT_R8_UNORM ? 1 : 4;
  if (!rgba.empty())
    hal.device->write_texture(*o.tex, std::as_bytes(std::span(rgba)), w * bpt, w, h);
  return o;
}

inline std::vector<std::uint8_t> filled(std::uint32_t w, std::uint32_t h,
                                        std::array<std::uint8_t, 4> c) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); i += 4) std::memcpy(&v[i], c.data(), 4);
  return v;
}

// Submits the encoder (after the pending queue writes), waits, reads back.
inline std::vector<std::uint8_t> read_back(Hal& hal, CommandEncoder enc, const Target& o,
                                           std::uint32_t bpt = 4) {
  auto buf = hal.device->create_buffer("lectura", std::uint64_t{o.w} * o.h * bpt,
                                       VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
  enc.barrier();
  enc.copy_to_buffer(o.tex, buf);
  std::vector<CommandBuffer> v;
  v.push_back(enc.finish());
  const auto n = hal.device->submit(std::move(v));
  hal.device->wait_for_submission(n);
  std::vector<std::uint8_t> r(static_cast<std::size_t>(o.w) * o.h * bpt);
  std::memcpy(r.data(), buf->mapped(), r.size());
  return r;
}

inline std::array<std::uint8_t, 4> px(const std::vector<std::uint8_t>& v, std::uint32_t w,
                                      std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
  return {v[i], v[i + 1], v[i + 2], v[i + 3]};
}

inline bool close_to(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b, int tol = 1) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tol) return false;
  return true;
}

}  // namespace mirvane::gpu::test
