/*
 * Keeps the cell grid up to date after its bulk fill. Filing and removing touch only the cells a
 * rectangle meets: a removal from the sorted arrays leaves a hole, and an addition refills a hole
 * or goes to the side table. Both end by asking for a fold, which rebuilds the arrays once holes
 * and side entries add up. The live count equals the flat entries minus the holes plus the side
 * entries, so every path must adjust the counters together.
 */
#include "sorvek/app_mirvane/celdas_p.hpp"

namespace sorvek::app_mirvane::lugares::detail {

// The place must not equal kHueco, since readers and the fold would skip it as a hole.
void Celdas::archivar(const Rect& r, std::uint32_t i, float tam) {
  // Six places fill the smallest block the allocator hands out, and most
  // cells hold no more: a cell beside is allocated once, not once for each
  // growth.
  constexpr std::size_t kPrimeros = 6;
  por_celda(r, tam, [&](std::uint64_t k) {
    ++vivas_;
    // A box moved within its cells takes back the place it left.
    if (const auto it =
            huecos_ != 0 ? std::lower_bound(claves_.begin(), claves_.end(), k) : claves_.end();
        it != claves_.end() && *it == k) {
      const auto c = static_cast<std::size_t>(it - claves_.begin());
      const auto fin = dentro_.begin() + inicio_[c + 1];
      if (const auto h = std::find(dentro_.begin() + inicio_[c], fin, kHueco); h != fin) {
        *h = i;
        --huecos_;
        return;
      }
    }
    // A cell new to the table starts with round mark 0, so any numbered round still reads it.
    auto& dentro = extra_[k].dentro;
    if (dentro.capacity() == 0) dentro.reserve(kPrimeros);
    dentro.push_back(i);
    ++extras_;
  });
  plegar();
}

void Celdas::desarchivar(const Rect& r, std::uint32_t i, float tam) {
  por_celda(r, tam, [&](std::uint64_t k) {
    if (const auto e = extra_.find(k); e != extra_.end()) {
      auto& v = e->second.dentro;
      if (const auto it = std::find(v.begin(), v.end(), i); it != v.end()) {
        v.erase(it);
        --extras_;
        --vivas_;
        // Emptied cells leave the table, because vacia() takes any cell in it as content.
        if (v.empty()) extra_.erase(e);
        return;
      }
    }
    const auto it = std::lower_bound(claves_.begin(), claves_.end(), k);
    if (it == claves_.end() || *it != k) return;
    const auto c = static_cast<std::size_t>(it - claves_.begin());
    const auto fin = dentro_.begin() + inicio_[c + 1];
    if (const auto h = std::find(dentro_.begin() + inicio_[c], fin, i); h != fin) {
      *h = kHueco;
      ++huecos_;
      --vivas_;
    }
  });
  plegar();
}

void Celdas::plegar() {
  // Folded once the changes are a quarter of what is filed: what a change
  // costs stays a small multiple of the change.
  constexpr std::size_t kPocos = 64;
  // With 1000 live entries the limit is 250, so a sum of 251 folds.
  if (huecos_ + extras_ <= std::max(kPocos, vivas_ / 4)) return;
  std::vector<std::uint64_t> aparte;
  aparte.reserve(extra_.size());
  for (const auto& [k, e] : extra_) aparte.push_back(k);
  std::sort(aparte.begin(), aparte.end());
  std::vector<std::uint64_t> claves;
  std::vector<std::uint32_t> inicio, dentro;
  claves.reserve(claves_.size() + aparte.size());
  inicio.reserve(claves_.size() + aparte.size() + 1);
  dentro.reserve(vivas_);
  inicio.push_back(0);
  std::size_t a = 0, b = 0;
  while (a < claves_.size() || b < aparte.size()) {
    // Takes the smaller head key: 3, 7 merged with 7, 9 gives 3, 7, 9, the shared 7 advancing both
    // lists.
    const std::uint64_t k = b == aparte.size() || (a < claves_.size() && claves_[a] < aparte[b])
                                ? claves_[a]
                                : aparte[b];
    if (a < claves_.size() && claves_[a] == k) {
      for (std::uint32_t c = inicio_[a]; c < inicio_[a + 1]; ++c)
        if (dentro_[c] != kHueco) dentro.push_back(dentro_[c]);
      ++a;
    }
    if (b < aparte.size() && aparte[b] == k) {
      const auto& v = extra_.at(k).dentro;
      dentro.insert(dentro.end(), v.begin(), v.end());
      ++b;
    }
    // A cell left with only holes added nothing, so its key is dropped.
    if (dentro.size() != inicio.back()) {
      claves.push_back(k);
      inicio.push_back(static_cast<std::uint32_t>(dentro.size()));
    }
  }
  claves_ = std::move(claves);
  inicio_ = std::move(inicio);
  dentro_ = std::move(dentro);
  rondas_.assign(claves_.size(), 0);
  extra_.clear();
  huecos_ = extras_ = 0;
}

// Needed before a round number is reused, or en() skips cells still marked with it.
void Celdas::olvidar_rondas() const {
  std::fill(rondas_.begin(), rondas_.end(), 0);
  for (const auto& [k, e] : extra_) e.ronda = 0;
}

}  // namespace sorvek::app_mirvane::lugares::detail
