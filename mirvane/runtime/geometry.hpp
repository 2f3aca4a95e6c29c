// Published geometry: after every full frame the runtime publishes the
// rectangles of the mounted nodes that carry a `geometry_key`. Any thread can
// take the latest snapshot; a snapshot never changes once published.
//
//   geometry::publicar_de(mounted, layout);        // UI thread, after present
//   if (auto g = geometry::geometria()) g->rect(7); // any thread
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/mount.hpp"

namespace mirvane::runtime::geometry {

struct Medido {
  layout::Rect rect;            // absolute window coordinates
  std::uint64_t clave = 0;      // the node's geometry key
  std::uint32_t hit_index = 0;  // position in the frame's mounted list, all nodes counted
  friend bool operator==(const Medido&, const Medido&) = default;
};

struct Geometria {
  std::vector<Medido> medidos;  // in mounted-list order
  std::uint64_t cuadro = 0;     // publication number, from 1

  // The rectangle of the first entry with that key.
  std::optional<layout::Rect> rect(std::uint64_t clave) const;
};

// Numbers the snapshot (CUADRO + 1) and makes it the latest.
void publicar_geometria(Geometria g);

// Publishes a frame's entries: an empty list is published only once something
// has been, so readers stop seeing nodes that are gone.
void publish_measured(std::vector<Medido> medidos);

// Collects the keyed nodes that have a rectangle and publishes them.
template <view::Message Msg>
void publicar_de(const mount::Mounted<Msg>& mounted, const layout::ComputedLayout& layout) {
  std::vector<Medido> medidos;
  const auto& nodos = mounted.nodes;
  // Positions are u32; a list longer than that publishes its first 2^32 nodes.
  const std::size_t n =
      std::min<std::size_t>(nodos.size(), std::numeric_limits<std::uint32_t>::max());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& clave = nodos[i].rare().geometry_key;
    if (!clave) continue;
    if (auto r = layout.get(nodos[i].id)) {
      medidos.push_back(Medido{*r, *clave, static_cast<std::uint32_t>(i)});
    }
  }
  publish_measured(std::move(medidos));
}

// The latest snapshot; null before the first publication.
std::shared_ptr<const Geometria> geometria();

// Publications so far (CUADRO).
std::uint64_t cuadro() noexcept;

}  // namespace mirvane::runtime::geometry
