// IndiceTextos: the positions in a list of named entries, found by their
// text. The texts stay in the list, read through `texto(i)` whenever one is
// compared or a position is placed again; the index holds a 32-bit position
// per cell of an open-addressed table, so that a list of 100,000 units costs
// about a megabyte of index where a map of its texts cost six.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvek::expr {

class IndiceTextos {
 public:
  std::size_t size() const noexcept { return n_; }
  void clear() noexcept {
    casillas_.clear();
    n_ = 0;
  }

  // The position placed under `t`, if any. `texto(i)` is the text of
  // position i.
  template <class Texto>
  std::optional<std::size_t> buscar(std::string_view t, const Texto& texto) const {
    if (casillas_.empty()) return std::nullopt;
    for (std::size_t c = inicio(t);; c = siguiente(c)) {
      const std::uint32_t p = casillas_[c];
      if (p == kVacia) return std::nullopt;
      if (std::string_view(texto(p)) == t) return p;
    }
  }

  // Places position `i` under its text, `texto(i)`, unless a position is
  // already there; returns the position under that text then.
  template <class Texto>
  std::size_t poner(std::size_t i, const Texto& texto) {
    if (2 * (n_ + 1) > casillas_.size()) crecer(std::max<std::size_t>(16, 4 * (n_ + 1)), texto);
    const std::string_view t = texto(i);
    std::size_t c = inicio(t);
    for (; casillas_[c] != kVacia; c = siguiente(c)) {
      if (std::string_view(texto(casillas_[c])) == t) return casillas_[c];
    }
    casillas_[c] = static_cast<std::uint32_t>(i);
    ++n_;
    return i;
  }

  // Room for `n` positions before the table grows.
  template <class Texto>
  void reservar(std::size_t n, const Texto& texto) {
    if (2 * n > casillas_.size()) crecer(2 * n, texto);
  }

 private:
  static constexpr std::uint32_t kVacia = std::numeric_limits<std::uint32_t>::max();

  std::size_t inicio(std::string_view t) const noexcept {
    return std::hash<std::string_view>{}(t) & (casillas_.size() - 1);
  }
  std::size_t siguiente(std::size_t c) const noexcept { return (c + 1) & (casillas_.size() - 1); }

  // At least `minimo` cells, a power of two, every position placed again.
  template <class Texto>
  void crecer(std::size_t minimo, const Texto& texto) {
    std::size_t n = 16;
    while (n < minimo) n *= 2;
    std::vector<std::uint32_t> viejas(n, kVacia);
    viejas.swap(casillas_);
    for (const std::uint32_t p : viejas) {
      if (p == kVacia) continue;
      std::size_t c = inicio(texto(p));
      while (casillas_[c] != kVacia) c = siguiente(c);
      casillas_[c] = p;
    }
  }

  std::vector<std::uint32_t> casillas_;  // a power of two of them, or none
  std::size_t n_ = 0;
};

}  // namespace sorvek::expr
