// Cells through which a widget publishes the size it was laid out at, for update
// logic elsewhere (possibly on another thread) to read. Copies share one cell; only
// the latest value matters, so loads and stores are atomic and nothing more.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace mirvane::widgets::scroll {

class AltoVisible {
 public:
  AltoVisible();  // a new cell holding 0

  // Stores max(height, 0): negative and NaN heights store 0.
  void escribir(float height) noexcept;
  float px() const noexcept;

 private:
  std::shared_ptr<std::atomic<std::uint32_t>> cell_;
};

class TamanoVisible {
 public:
  TamanoVisible();  // new cells holding (0, 0)

  // Stores max(width, 0) and max(height, 0).
  void escribir(float width, float height) noexcept;
  std::pair<float, float> px() const noexcept;  // (width, height)

 private:
  struct Cells {
    std::atomic<std::uint32_t> ancho{0};
    std::atomic<std::uint32_t> alto{0};
  };
  std::shared_ptr<Cells> cells_;
};

}  // namespace mirvane::widgets::scroll
