// A grid of square cells, each holding the places of what meets it: the
// cells sorted by key with their entries side by side in one array, so that
// a hundred thousand boxes cost a few bytes each, not a vector each. What
// changes after a fill goes to a small table beside them, folded in once it
// grows to a fair share of the whole.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace sorvek::app_mirvane::lugares::detail {

struct Rect {
  float x0, y0, x1, y1;
};

inline bool finito(const Rect& r) { return std::isfinite(r.x0 + r.y0 + r.x1 + r.y1); }

class Celdas {
 public:
  // The cell of `v` in a grid of side `tam`.
  static std::int64_t celda(float v, float tam) {
    const double c = std::floor(static_cast<double>(v) / tam);
    return static_cast<std::int64_t>(std::clamp(c, -1e9, 1e9));
  }

  // Every entry and the table beside them let go; filled anew with
  // `cada(f)`, which calls `f(rect, i)` for each place `i`, by ascending
  // `i`, and can be called again with the same answers.
  template <class Cada>
  void llenar(Cada&& cada, float tam);

  // `r` filed under `i` in every cell of side `tam` it meets, and taken out
  // again (`r` as it was filed).
  void archivar(const Rect& r, std::uint32_t i, float tam);
  void desarchivar(const Rect& r, std::uint32_t i, float tam);

  // Calls `f` for what the cells under `r` hold; with `ronda`, only for the
  // cells no call of that round read yet.
  template <class F>
  void en(const Rect& r, F&& f, std::uint32_t ronda, float tam) const;

  // No cell read in any round.
  void olvidar_rondas() const;

  bool vacia() const { return claves_.empty() && extra_.empty(); }
  std::size_t entradas() const { return vivas_; }

 private:
  // Keys ordered as the cells are, column by column, from below.
  static std::uint64_t clave(std::int64_t cx, std::int64_t cy) {
    const auto u = [](std::int64_t v) {
      return static_cast<std::uint32_t>(static_cast<std::uint32_t>(v) ^ 0x80000000u);
    };
    return (static_cast<std::uint64_t>(u(cx)) << 32) | u(cy);
  }
  template <class G>
  static void por_celda(const Rect& r, float tam, G&& g) {
    for (std::int64_t cx = celda(r.x0, tam); cx <= celda(r.x1, tam); ++cx)
      for (std::int64_t cy = celda(r.y0, tam); cy <= celda(r.y1, tam); ++cy) g(clave(cx, cy));
  }
  // Folds the table beside into the sorted cells when it has grown.
  void plegar();

  static constexpr std::uint32_t kHueco = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint64_t> claves_;
  std::vector<std::uint32_t> inicio_;  // one more than the cells
  std::vector<std::uint32_t> dentro_;  // kHueco where an entry was taken out
  mutable std::vector<std::uint32_t> rondas_;
  struct Extra {
    std::vector<std::uint32_t> dentro;
    mutable std::uint32_t ronda = 0;
  };
  std::unordered_map<std::uint64_t, Extra> extra_;
  std::size_t vivas_ = 0, huecos_ = 0, extras_ = 0;
};

template <class Cada>
void Celdas::llenar(Cada&& cada, float tam) {
  claves_.clear();
  inicio_.clear();
  dentro_.clear();
  rondas_.clear();
  extra_.clear();
  vivas_ = huecos_ = extras_ = 0;
  // The keys first, then how many each cell holds, then the entries: no
  // list of pairs as large as all of them.
  std::vector<std::uint64_t> todas;
  cada([&](const Rect& r, std::uint32_t) {
    por_celda(r, tam, [&](std::uint64_t k) { todas.push_back(k); });
  });
  vivas_ = todas.size();
  std::sort(todas.begin(), todas.end());
  todas.erase(std::unique(todas.begin(), todas.end()), todas.end());
  claves_.assign(todas.begin(), todas.end());
  std::vector<std::uint64_t>().swap(todas);
  const auto lugar = [&](std::uint64_t k) {
    return static_cast<std::size_t>(std::lower_bound(claves_.begin(), claves_.end(), k) -
                                    claves_.begin());
  };
  inicio_.assign(claves_.size() + 1, 0);
  cada([&](const Rect& r, std::uint32_t) {
    por_celda(r, tam, [&](std::uint64_t k) { ++inicio_[lugar(k) + 1]; });
  });
  for (std::size_t c = 1; c < inicio_.size(); ++c) inicio_[c] += inicio_[c - 1];
  dentro_.resize(vivas_);
  std::vector<std::uint32_t> lleno(inicio_.begin(), inicio_.end() - 1);
  cada([&](const Rect& r, std::uint32_t i) {
    por_celda(r, tam, [&](std::uint64_t k) { dentro_[lleno[lugar(k)]++] = i; });
  });
  rondas_.assign(claves_.size(), 0);
}

template <class F>
void Celdas::en(const Rect& r, F&& f, std::uint32_t ronda, float tam) const {
  const auto leer = [&](std::uint32_t& marca, const std::uint32_t* p, const std::uint32_t* fin) {
    if (ronda != 0) {
      if (marca == ronda) return;
      marca = ronda;
    }
    for (; p != fin; ++p)
      if (*p != kHueco) f(*p);
  };
  const auto plana = [&](std::size_t c) {
    leer(rondas_[c], dentro_.data() + inicio_[c], dentro_.data() + inicio_[c + 1]);
  };
  const auto aparte = [&](const Extra& e) {
    leer(e.ronda, e.dentro.data(), e.dentro.data() + e.dentro.size());
  };
  if (vacia()) return;
  const std::int64_t x0 = celda(r.x0, tam), x1 = celda(r.x1, tam), y0 = celda(r.y0, tam),
                     y1 = celda(r.y1, tam);
  // A rectangle of more cells than the grid holds reads the grid instead.
  const double muchas = (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
  if (muchas > static_cast<double>(claves_.size() + extra_.size())) {
    for (std::size_t c = 0; c < claves_.size(); ++c) plana(c);
    for (const auto& [k, e] : extra_) aparte(e);
    return;
  }
  for (std::int64_t cx = x0; cx <= x1; ++cx) {
    // A column's cells lie side by side.
    const std::uint64_t hasta = clave(cx, y1);
    for (auto it = std::lower_bound(claves_.begin(), claves_.end(), clave(cx, y0));
         it != claves_.end() && *it <= hasta; ++it)
      plana(static_cast<std::size_t>(it - claves_.begin()));
    if (!extra_.empty())
      for (std::int64_t cy = y0; cy <= y1; ++cy)
        if (const auto it = extra_.find(clave(cx, cy)); it != extra_.end()) aparte(it->second);
  }
}

}  // namespace sorvek::app_mirvane::lugares::detail
