// A flat map from node id to a position in a list, built once per call: a
// list's lookups cost one probe each instead of a scan of the nodes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirvane::widgets::nodegraph::detail {

class MapaIds {
 public:
  explicit MapaIds(std::size_t n) {
    // At most half full, so probe runs stay short.
    const std::size_t cap = std::bit_ceil(std::max<std::size_t>(n * 2, 16));
    ranuras_.resize(cap);
    mascara_ = cap - 1;
    desplazamiento_ = 64 - std::countr_zero(cap);
  }

  // Keeps the position already stored for `id` (the first one wins).
  void primero(std::uint32_t id, std::uint32_t pos) {
    Ranura& r = buscar(id);
    if (!r.usada) r = {id, pos, true};
  }
  // Replaces the position stored for `id` (the last one wins).
  void ultimo(std::uint32_t id, std::uint32_t pos) { buscar(id) = {id, pos, true}; }

  std::optional<std::uint32_t> get(std::uint32_t id) const {
    for (std::size_t i = inicio(id);; i = (i + 1) & mascara_) {
      const Ranura& r = ranuras_[i];
      if (!r.usada) return std::nullopt;
      if (r.id == id) return r.pos;
    }
  }

 private:
  struct Ranura {
    std::uint32_t id = 0;
    std::uint32_t pos = 0;
    bool usada = false;
  };
  std::size_t inicio(std::uint32_t id) const {
    // Fibonacci hashing: the product's top bits pick the slot.
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> desplazamiento_);
  }
  // The slot holding `id`, or the empty one where it would go. The table is
  // never full: it has twice as many slots as ids.
  Ranura& buscar(std::uint32_t id) {
    for (std::size_t i = inicio(id);; i = (i + 1) & mascara_) {
      Ranura& r = ranuras_[i];
      if (!r.usada || r.id == id) return r;
    }
  }

  std::vector<Ranura> ranuras_;
  std::size_t mascara_ = 0;
  int desplazamiento_ = 60;
};

}  // namespace mirvane::widgets::nodegraph::detail
