// Diagnostics that help keep painting cheap: the view census, and the
// repaint-boundary advisor, which names large subtrees that paint the same
// every frame without being repaint boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::paint::hints {

struct ViewCounts {
  std::size_t nodes = 0;
  std::size_t rare = 0;  // with a rare block
};

// Adds the tree's node and rare-block counts; an explicit stack, so depth
// costs no call stack.
template <view::Message Msg>
void censo_rec(const view::View<Msg>& root, ViewCounts& out) {
  std::vector<const view::View<Msg>*> pending{&root};
  while (!pending.empty()) {
    const view::View<Msg>* v = pending.back();
    pending.pop_back();
    ++out.nodes;
    if (v->fields.rare) ++out.rare;
    const auto& kids = v->fields.children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(&*it);
  }
}

struct SugerenciaBoundary {
  std::optional<std::string> etiqueta;
  std::size_t indice = 0;
  std::size_t nodos = 0;
  layout::Rect rect;
  std::uint32_t cuadros_quieto = 0;
  friend bool operator==(const SugerenciaBoundary&, const SugerenciaBoundary&) = default;
};

// "  nodo {indice} · {nodos} nodos · ({x},{y} {w}×{h}) · {n} frames quieto
// «label»", the label cut at 28 characters.
std::string describir(const SugerenciaBoundary& s);

namespace detail {
struct SubtreeRange {
  std::size_t start, end;
  friend bool operator==(const SubtreeRange&, const SubtreeRange&) = default;
};
struct SubtreeRangeHash {
  std::uint64_t seed;
  std::size_t operator()(const SubtreeRange& r) const;
};
struct Still {
  std::uint64_t hash;
  std::uint32_t frames;
};
using StillMap = std::unordered_map<SubtreeRange, Still, SubtreeRangeHash>;
std::uint64_t fresh_seed();
}  // namespace detail

class DetectorBoundaries {
 public:
  static DetectorBoundaries new_() { return con(16, 30); }
  static DetectorBoundaries con(std::size_t min_nodos, std::uint32_t min_cuadros) {
    return DetectorBoundaries(min_nodos, min_cuadros);
  }
  void clear() {
    previo_.clear();
    actual_.clear();
  }

  std::vector<SugerenciaBoundary> observar(mount::MountedList nodes,
                                           const layout::ComputedLayout& computed,
                                           std::optional<std::size_t> hovered,
                                           std::optional<std::size_t> drop_target);

 private:
  DetectorBoundaries(std::size_t min_nodos, std::uint32_t min_cuadros)
      : previo_(0, detail::SubtreeRangeHash{detail::fresh_seed()}),
        actual_(0, detail::SubtreeRangeHash{detail::fresh_seed()}),
        min_nodos_(min_nodos),
        min_cuadros_(min_cuadros) {}

  detail::StillMap previo_;
  detail::StillMap actual_;
  std::size_t min_nodos_;
  std::uint32_t min_cuadros_;
};

}  // namespace mirvane::paint::hints
