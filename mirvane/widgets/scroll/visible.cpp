/*
 * Keeps sizes as the bits of non-negative floats in shared atomic integers, which copies on
 * different threads write and read without a mutex.
 */
#include "mirvane/widgets/scroll/visible.hpp"

#include <bit>

namespace mirvane::widgets::scroll {

namespace {

// The bits of max(v, 0), NaN falling to 0.
std::uint32_t non_negative_bits(float v) noexcept {
  // NaN and -0 are not above 0, so both give +0.
  return std::bit_cast<std::uint32_t>(v > 0.0f ? v : 0.0f);
}

float leer(const std::atomic<std::uint32_t>& c) noexcept {
  return std::bit_cast<float>(c.load(std::memory_order_relaxed));
}

}  // namespace

// The cells start as integer 0, which px() must read back as 0.0f.
static_assert(std::bit_cast<std::uint32_t>(0.0f) == 0);

AltoVisible::AltoVisible() : cell_(std::make_shared<std::atomic<std::uint32_t>>(0)) {}

void AltoVisible::escribir(float height) noexcept {
  cell_->store(non_negative_bits(height), std::memory_order_relaxed);
}

float AltoVisible::px() const noexcept { return leer(*cell_); }

TamanoVisible::TamanoVisible() : cells_(std::make_shared<Cells>()) {}

void TamanoVisible::escribir(float width, float height) noexcept {
  // Atomic one by one, not as a pair: a reader may see the new width with the old height.
  cells_->ancho.store(non_negative_bits(width), std::memory_order_relaxed);
  cells_->alto.store(non_negative_bits(height), std::memory_order_relaxed);
}

std::pair<float, float> TamanoVisible::px() const noexcept {
  return {leer(cells_->ancho), leer(cells_->alto)};
}

}  // namespace mirvane::widgets::scroll
