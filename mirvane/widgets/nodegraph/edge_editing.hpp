// Edge editing in the node-graph view, the parts that are not views: the
// drop scan of a released edge-end handle, the payload rule of whole-node
// drop targets, the handle's drag cell and handler, and the dashed preview
// curve of a dragged edge end. view.hpp builds the overlays and handles.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mirvane/widgets/nodegraph/tipos.hpp"
#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph {

// A node box on screen, in pixels, as a released handle looks for it.
struct NodeRect {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  friend bool operator==(const NodeRect&, const NodeRect&) = default;
};

// One box per node, in node order: screen positions, the zoomed node width,
// and `heights` (a node past its end gets its pin height at `metrics`, zoomed).
std::vector<NodeRect> node_rects(std::span<const NodeSpec> nodes, std::span<const float> heights,
                                 const NodegraphMetrics& metrics);
std::vector<NodeRect> node_rects(std::span<const NodePlace> nodes, std::span<const float> heights,
                                 const NodegraphMetrics& metrics);

// The index of the box under `pointer`, looking from the last box (drawn on
// top) to the first and passing over boxes of node `excluded`; bounds count
// as inside. A NaN pointer or box hits nothing.
std::optional<std::size_t> node_under(std::span<const NodeRect> rects, Vec2f pointer,
                                      std::uint32_t excluded);

// The source (node, pin) that a whole-node drop target of node `id` connects
// from: none for a payload whose top bit is set or that comes from `id`
// itself. The pin is the payload's low 16 bits, as input pins read it.
std::optional<std::pair<std::uint32_t, std::uint16_t>> overlay_source(std::uint64_t payload,
                                                                      std::uint32_t id);

// The position of one handle's drag, in graph units. The handler that holds
// it must be callable through a const reference from any thread, so the two
// floats live as bit patterns in atomics; only the UI thread touches them,
// hence relaxed order.
class DragCell {
 public:
  explicit DragCell(Vec2f start);
  DragCell(const DragCell& other);
  DragCell& operator=(const DragCell&) = delete;

  Vec2f get() const;
  // Moves the cell by (dx, dy); an axis whose sum is not finite stays put,
  // so one bad event from the platform does not lose the drag.
  void add(float dx, float dy) const;

 private:
  mutable std::atomic<std::uint32_t> x_;
  mutable std::atomic<std::uint32_t> y_;
};

// The dashed curve from the fixed end of the dragged edge to the dragged
// point; none when no edge drawn this frame has that index, or when the end
// is neither of the two. `geometry` is the frame's list of drawn edges: an
// edge naming an absent node has no entry, so the entry is looked up by its
// edge index, never by its position in the list.
std::optional<WirePainted> edge_drag_preview(std::span<const EdgeGeometry> geometry,
                                             const EdgeEndDrag& drag, Vec2f pan, float zoom,
                                             Color color);

// The drag handler of one edge-end handle: every event moves the cell by
// the pixel delta over `zm`; a release over a node other than `excluded`
// re-attaches the end there when `on_reattach` is given, and every other event
// reports the cell through `on_end_drag`.
template <class Msg>
class EdgeHandleDrag {
 public:
  using Opt = std::optional<Msg>;
  using EndDragFn = decltype(NodegraphExtras<Msg>::on_edge_end_drag);
  using ReattachFn = decltype(NodegraphExtras<Msg>::on_edge_reattach);

  struct Where {
    std::uint64_t edge = 0;
    ExtremoArista end = ExtremoArista::Fuente;
    std::uint32_t excluded = 0;  // the node at the edge's other end
    Vec2f pan;
    float zoom = 1.0f;  // positions: the caller's zoom
    float zm = 1.0f;    // deltas: the zoom the view divides by
  };

  EdgeHandleDrag(Where w, Vec2f start, std::shared_ptr<const std::vector<NodeRect>> rects,
                 EndDragFn on_end_drag, ReattachFn on_reattach)
      : w_(w),
        cell_(start),
        rects_(std::move(rects)),
        on_end_drag_(std::move(on_end_drag)),
        on_reattach_(std::move(on_reattach)) {}

  Opt operator()(DragPhase phase, float dx, float dy) const {
    cell_.add(dx / w_.zm, dy / w_.zm);
    const Vec2f c = cell_.get();
    if (phase != DragPhase::Move && on_reattach_ && rects_) {
      const Vec2f pointer{w_.zoom * c.x + w_.pan.x, w_.zoom * c.y + w_.pan.y};
      if (const auto i = node_under(*rects_, pointer, w_.excluded)) {
        const NodeRect& r = (*rects_)[*i];
        return (*on_reattach_)(w_.edge, w_.end, r.id,
                               ancla_normalizada(r.x, r.y, r.w, r.h, pointer.x, pointer.y));
      }
    }
    if (on_end_drag_) return (*on_end_drag_)(w_.edge, w_.end, phase, c.x, c.y);
    return std::nullopt;
  }

 private:
  Where w_;
  DragCell cell_;
  std::shared_ptr<const std::vector<NodeRect>> rects_;
  EndDragFn on_end_drag_;
  ReattachFn on_reattach_;
};

}  // namespace mirvane::widgets::nodegraph
