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
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/cache.hpp"
#include "mirvane/view/view.hpp"
#include "platform/fatal/fatal.hpp"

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

  template <view::Message Msg>
  std::vector<SugerenciaBoundary> observar(const std::vector<mount::MountedNode<Msg>>& nodes,
                                           const layout::ComputedLayout& computed,
                                           std::optional<std::size_t> hovered,
                                           std::optional<std::size_t> drop_target) {
    actual_.clear();
    std::vector<SugerenciaBoundary> out;
    std::vector<std::size_t> layered, covered;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const auto& node = nodes[i];
      const std::size_t n = node.subtree_end;
      if (n <= i || n > nodes.size())
        platform::fatal::error("observar: subtree_end " + std::to_string(n) + " of node " +
                               std::to_string(i) + " outside the list of " +
                               std::to_string(nodes.size()));
      while (!layered.empty() && layered.back() <= i) layered.pop_back();
      while (!covered.empty() && covered.back() <= i) covered.pop_back();
      const bool boundary = node.rare().repaint_boundary.has_value();
      const bool is_layered = paint::cache::detail::layered(node);
      const auto next = [&] {
        if (is_layered) layered.push_back(n);
      };
      if (!covered.empty() || boundary) {
        if (boundary) covered.push_back(n);
        next();
        continue;
      }
      const auto inside = [&](std::optional<std::size_t> k) { return k && i <= *k && *k < n; };
      bool candidate =
          layered.empty() && n - i >= min_nodos_ && !inside(hovered) && !inside(drop_target);
      for (std::size_t k = i; candidate && k < n; ++k)
        if (paint::cache::detail::live(nodes[k])) candidate = false;
      if (!candidate) {
        next();
        continue;
      }
      const auto r = computed.get(node.id);
      const float ox = r ? r->x : 0.0f, oy = r ? r->y : 0.0f;
      const std::uint64_t h = paint::cache::boundary_hash(nodes, computed, i, n, ox, oy);
      std::uint32_t c = 1;
      if (auto it = previo_.find({i, n}); it != previo_.end() && it->second.hash == h)
        c = it->second.frames + 1;
      actual_[{i, n}] = {h, c};
      if (c >= min_cuadros_) {
        SugerenciaBoundary s;
        for (std::size_t k = i; k < n; ++k)
          if (nodes[k].text) {
            s.etiqueta = nodes[k].text->text;
            break;
          }
        s.indice = i;
        s.nodos = n - i;
        s.rect = r.value_or(layout::Rect{});
        s.cuadros_quieto = c;
        out.push_back(std::move(s));
        covered.push_back(n);
      }
      next();
    }
    std::swap(previo_, actual_);
    return out;
  }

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
