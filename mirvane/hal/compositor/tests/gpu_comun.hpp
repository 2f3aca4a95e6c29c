// Headless GPU helpers for pass tests: a device on lavapipe, RGBA textures
// filled from the CPU, and readback.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mirvane/hal/hal.hpp"

namespace mirvane::hal::prueba {

// The loader unloads the software driver with the last instance, which hides
// the driver's own exit-time leaks from the leak checker's suppressions
// (their frames become an unknown module). Holding one reference keeps it
// mapped, so they are named and suppressed like the driver's other leaks.
inline void* const DRIVER_RESIDENTE = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL);

inline Hal abrir() {
  auto hal = Hal::new_con_display(nullptr);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

struct Objetivo {
  std::shared_ptr<Textura> tex;
  std::shared_ptr<VistaTextura> vista;
  std::uint32_t w = 0, h = 0;
};

inline Objetivo textura(Hal& hal, std::uint32_t w, std::uint32_t h,
                        const std::vector<std::uint8_t>& rgba,
                        VkFormat formato = VK_FORMAT_R8G8B8A8_UNORM) {
  DescriptorTextura d;
  d.etiqueta = "prueba";
  d.ancho = w;
  d.alto = h;
  d.formato = formato;
  d.usos = uso::TEXTURE_BINDING | uso::RENDER_ATTACHMENT | uso::COPY_DST | uso::COPY_SRC |
           uso::STORAGE_BINDING;
  Objetivo o{hal.device->crear_textura(d), nullptr, w, h};
  o.vista = hal.device->crear_vista(o.tex);
  const std::uint32_t bpt = formato == VK_FORMAT_R8_UNORM ? 1 : 4;
  if (!rgba.empty())
    hal.device->write_texture(*o.tex, std::as_bytes(std::span(rgba)), w * bpt, w, h);
  return o;
}

inline std::vector<std::uint8_t> relleno(std::uint32_t w, std::uint32_t h,
                                         std::array<std::uint8_t, 4> c) {
  std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < v.size(); i += 4) std::memcpy(&v[i], c.data(), 4);
  return v;
}

// Submits the encoder (after the pending queue writes), waits, reads back.
inline std::vector<std::uint8_t> leer(Hal& hal, CodificadorComandos enc, const Objetivo& o,
                                      std::uint32_t bpt = 4) {
  auto buf = hal.device->crear_buffer("lectura", std::uint64_t{o.w} * o.h * bpt,
                                      VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
  enc.barrera();
  enc.copiar_a_buffer(o.tex, buf);
  std::vector<BufferComandos> v;
  v.push_back(enc.finish());
  const auto n = hal.device->submit(std::move(v));
  hal.device->esperar_submission(n);
  std::vector<std::uint8_t> r(static_cast<std::size_t>(o.w) * o.h * bpt);
  std::memcpy(r.data(), buf->mapeado(), r.size());
  return r;
}

inline std::array<std::uint8_t, 4> px(const std::vector<std::uint8_t>& v, std::uint32_t w,
                                      std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
  return {v[i], v[i + 1], v[i + 2], v[i + 3]};
}

inline bool cerca(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b, int tol = 1) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tol) return false;
  return true;
}

}  // namespace mirvane::hal::prueba
