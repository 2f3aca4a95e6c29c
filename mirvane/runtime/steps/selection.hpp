// Selectable text: the node under a selection, its laid-out text, and the
// selection's start and highlight, over the lists without messages.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "mirvane/mount/entry.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/runtime/steps/roles.hpp"

namespace mirvane::runtime {

// A selectable node: its text (plain: no runs, no spans) and its laid-out rect.
struct SelectableNode {
  view::TextSpec text;
  layout::Rect rect;
  layout::BoxEdges edges;
};

// In one tree, the first node carrying `key` decides: it is the result when
// selectable, else there is none.
std::optional<SelectableNode> selectable_node_in(mount::MountedList nodes,
                                                 const ComputedLayout& layout, std::uint64_t key);
// The node's text laid out and placed as painting does it, at the node's width.
inline paint::PlacedText build_selectable_layout(text::TypesetterParley& ts,
                                                 const SelectableNode& n) {
  return paint::place_node_text(ts, n.text, paint::text_box(n.rect, n.edges));
}

namespace detail {

// The point in the placed text's own coordinates.
inline std::pair<float, float> in_text(const scene::Affine& at, double x, double y) {
  return {static_cast<float>(x - at.e), static_cast<float>(y - at.f)};
}

// The layout of the node being selected, kept while its text and box stay.
const paint::PlacedText& selection_layout(PointerState& ptr, text::TypesetterParley& ts,
                                          std::uint64_t key, const SelectableNode& n);

}  // namespace detail

// The selection colour: a translucent blue over the selected glyphs.
inline constexpr view::Color kSelectionColor{0.33725f, 0.58039f, 0.96471f, 0.31373f};

// The selection's highlight over the frame's scene: the selection geometry of
// the node's text placed as painting places it, so it covers the drawn glyphs.
void paint_selection(FrameRoles st, const FrameLists& l);

namespace detail {

void start_selection(PointerState& ptr, text::TypesetterParley& ts, std::uint64_t key,
                     const SelectableNode& n);

}  // namespace detail

}  // namespace mirvane::runtime
