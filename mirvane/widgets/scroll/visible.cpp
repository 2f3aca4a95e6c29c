#include "mirvane/widgets/scroll/visible.hpp"

#include <bit>

namespace mirvane::widgets::scroll {

namespace {

// The bits of max(v, 0), NaN falling to 0.
std::uint32_t bits_no_negativos(float v) noexcept {
  return std::bit_cast<std::uint32_t>(v > 0.0f ? v : 0.0f);
}

float leer(const std::atomic<std::uint32_t>& c) noexcept {
  return std::bit_cast<float>(c.load(std::memory_order_relaxed));
}

}  // namespace

static_assert(std::bit_cast<std::uint32_t>(0.0f) == 0);

AltoVisible::AltoVisible() : celda_(std::make_shared<std::atomic<std::uint32_t>>(0)) {}

void AltoVisible::escribir(float height) noexcept {
  celda_->store(bits_no_negativos(height), std::memory_order_relaxed);
}

float AltoVisible::px() const noexcept { return leer(*celda_); }

TamanoVisible::TamanoVisible() : celdas_(std::make_shared<Celdas>()) {}

void TamanoVisible::escribir(float width, float height) noexcept {
  celdas_->ancho.store(bits_no_negativos(width), std::memory_order_relaxed);
  celdas_->alto.store(bits_no_negativos(height), std::memory_order_relaxed);
}

std::pair<float, float> TamanoVisible::px() const noexcept {
  return {leer(celdas_->ancho), leer(celdas_->alto)};
}

}  // namespace mirvane::widgets::scroll
