/*
 * Turns the pointer position into a text range and paints that range's highlight in later frames.
 * Both go through one layout cached in the pointer state, so hit-testing and highlight share the
 * same glyph geometry. The selection holds a node's key, not the node, so each paint looks it up
 * again.
 */
#include "mirvane/runtime/steps/selection.hpp"

#include "mirvane/input/selection.hpp"

namespace mirvane::runtime {

std::optional<SelectableNode> selectable_node_in(mount::MountedList nodes,
                                                 const ComputedLayout& layout, std::uint64_t key) {
  for (const auto& n : nodes) {
    const auto* r = n.rare_block.get();
    if (r == nullptr || r->selectable_key != key) continue;
    const view::TextSpec* t = n.text ? &*n.text : nullptr;
    // A span list that is present but empty still counts as plain text.
    if (t == nullptr || t->runs || (t->spans && !t->spans->empty())) return std::nullopt;
    auto rect = layout.get(n.id);
    if (!rect || !is_finite_rect(*rect)) return std::nullopt;
    return SelectableNode{*t, *rect, layout.edges(n.id).value_or(layout::BoxEdges{})};
  }
  return std::nullopt;
}

namespace detail {

const paint::PlacedText& selection_layout(PointerState& ptr, text::TypesetterParley& ts,
                                          std::uint64_t key, const SelectableNode& n) {
  auto& c = ptr.selection_layout;
  // The rect is compared too, so a node that only moved is placed again. The returned reference
  // points into this single slot: a later call with other inputs overwrites it.
  if (!c || c->key != key || !(c->text == n.text) || !(c->rect == n.rect) ||
      !(c->edges == n.edges)) {
    // Braces: clang before 16 builds no aggregate from parentheses.
    c = SelectionLayout{key, n.text, n.rect, n.edges, build_selectable_layout(ts, n)};
  }
  return c->placed;
}

void start_selection(PointerState& ptr, text::TypesetterParley& ts, std::uint64_t key,
                     const SelectableNode& n) {
  const auto& p = selection_layout(ptr, ts, key, n);
  const auto [lx, ly] = in_text(p.placement, ptr.position[0], ptr.position[1]);
  const text::Cursor c = p.layout.cursor_at_point(lx, ly);
  ptr.selection = TextSelection{{c, c}, key, true};
  input::publicar_seleccion(std::nullopt);
}

}  // namespace detail

void paint_selection(FrameRoles st, const FrameLists& l) {
  if (!st.pointer.selection) return;
  const std::uint64_t key = st.pointer.selection->key;
  std::optional<SelectableNode> n = selectable_node_in(l.mounted, l.layout, key);
  // A miss in both trees skips the highlight but keeps the selection.
  if (!n && l.overlay_layout) n = selectable_node_in(l.overlay, *l.overlay_layout, key);
  if (!n) return;
  const auto& p = detail::selection_layout(st.pointer, st.text.typesetter, key, *n);
  for (const scene::Rect& r : p.layout.selection_rects(st.pointer.selection->range)) {
    // Reverses in_text's shift: with e = 10, pointer x 13 becomes text x 3, and a rect edge at 3
    // is drawn at 13.
    const scene::Rect moved{r.x0 + p.placement.e, r.y0 + p.placement.f, r.x1 + p.placement.e,
                            r.y1 + p.placement.f};
    st.frame.scene.fill(scene::Fill::NonZero, scene::Affine::identity(), kSelectionColor,
                        std::nullopt, moved);
  }
}

}  // namespace mirvane::runtime
