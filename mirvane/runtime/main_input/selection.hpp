// Selectable text: the node under a selection, its laid-out text, and the
// selection's start, extension and highlight.
#pragma once

#include "mirvane/runtime/main_input/hits.hpp"

namespace mirvane::runtime {

// A selectable node: its text (plain: no runs, no spans) and its laid-out rect.
struct SelectableNode {
  view::TextSpec text;
  layout::Rect rect;
  layout::BoxEdges edges;
};

// In one tree, the first node carrying `key` decides: it is the result when
// selectable, else there is none.
template <view::Message Msg>
std::optional<SelectableNode> selectable_node_in(const Mounted<Msg>& m,
                                                 const ComputedLayout& layout, std::uint64_t key) {
  for (const auto& n : m.nodes) {
    const auto* r = n.rare_block.get();
    if (r == nullptr || r->selectable_key != key) continue;
    const view::TextSpec* t = n.text ? &*n.text : nullptr;
    if (t == nullptr || t->runs || (t->spans && !t->spans->empty())) return std::nullopt;
    auto rect = layout.get(n.id);
    if (!rect || !detail::is_finite_rect(*rect)) return std::nullopt;
    return SelectableNode{*t, *rect, layout.edges(n.id).value_or(layout::BoxEdges{})};
  }
  return std::nullopt;
}

// The overlay tree first, when it has a selectable node with the key; then
// the main tree.
template <view::Message Msg>
std::optional<SelectableNode> selectable_by_key(const RenderCache<Msg>& rc, std::uint64_t key) {
  if (rc.overlay)
    if (auto n = selectable_node_in(rc.overlay->mounted, rc.overlay->layout, key)) return n;
  return selectable_node_in(rc.mounted, rc.layout, key);
}

// The selected text: none when the node is gone or the range does not fall
// on character boundaries of its text; possibly empty.
template <view::Message Msg>
std::optional<std::string> texto_de_seleccion(const RenderCache<Msg>& rc, const TextSelection& s) {
  auto n = selectable_by_key(rc, s.key);
  if (!n) return std::nullopt;
  return input::text_of_range(n->text.text, s.range.anchor.index, s.range.focus.index);
}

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
template <view::Message Msg>
const paint::PlacedText& selection_layout(PointerState<Msg>& ptr, text::TypesetterParley& ts,
                                          std::uint64_t key, const SelectableNode& n) {
  auto& c = ptr.selection_layout;
  if (!c || c->key != key || !(c->text == n.text) || !(c->rect == n.rect) ||
      !(c->edges == n.edges)) {
    // Braces: clang before 16 builds no aggregate from parentheses.
    c = typename std::remove_reference_t<decltype(c)>::value_type{key, n.text, n.rect, n.edges,
                                                                  build_selectable_layout(ts, n)};
  }
  return c->placed;
}

}  // namespace detail

// The selection colour: a translucent blue over the selected glyphs.
inline constexpr view::Color kSelectionColor{0.33725f, 0.58039f, 0.96471f, 0.31373f};

// The selection's highlight over the frame's scene: the selection geometry of
// the node's text placed as painting places it, so it covers the drawn glyphs.
template <App A>
void paint_selection(RuntimeState<A>& st, const FrameLists<typename A::Msg>& l) {
  if (!st.pointer.selection) return;
  const std::uint64_t key = st.pointer.selection->key;
  std::optional<SelectableNode> n = selectable_node_in(l.mounted, l.layout, key);
  if (!n && l.overlay) n = selectable_node_in(l.overlay->mounted, l.overlay->layout, key);
  if (!n) return;
  const auto& p = detail::selection_layout(st.pointer, st.text.typesetter, key, *n);
  for (const scene::Rect& r : p.layout.selection_rects(st.pointer.selection->range)) {
    const scene::Rect moved{r.x0 + p.placement.e, r.y0 + p.placement.f, r.x1 + p.placement.e,
                            r.y1 + p.placement.f};
    st.frame.scene.fill(scene::Fill::NonZero, scene::Affine::identity(), kSelectionColor,
                        std::nullopt, moved);
  }
}

namespace detail {

template <view::Message Msg>
void start_selection(PointerState<Msg>& ptr, text::TypesetterParley& ts, std::uint64_t key,
                     const SelectableNode& n) {
  const auto& p = selection_layout(ptr, ts, key, n);
  const auto [lx, ly] = in_text(p.placement, ptr.position[0], ptr.position[1]);
  const text::Cursor c = p.layout.cursor_at_point(lx, ly);
  ptr.selection = TextSelection{{c, c}, key, true};
  input::publicar_seleccion(std::nullopt);
}

template <App A>
void extend_selection(RuntimeState<A>& st) {
  if (!st.pointer.selection || !st.pointer.selection->selecting) return;
  // Between a drop of the caches and the next frame the node stands where
  // the last look-up found it: moves that come faster than frames still
  // extend the selection.
  const auto& kept = st.pointer.selection_layout;
  if (st.frame.render_cache) {
    auto n = selectable_by_key(*st.frame.render_cache, st.pointer.selection->key);
    if (!n) return;
    selection_layout(st.pointer, st.text.typesetter, st.pointer.selection->key, *n);
  } else if (!kept || kept->key != st.pointer.selection->key) {
    return;
  }
  const auto& p = kept->placed;
  const auto [lx, ly] = in_text(p.placement, st.pointer.position[0], st.pointer.position[1]);
  st.pointer.selection->range = p.layout.extend_to_point(st.pointer.selection->range, lx, ly);
  input::publicar_seleccion(input::text_of_range(kept->text.text,
                                                 st.pointer.selection->range.anchor.index,
                                                 st.pointer.selection->range.focus.index));
  st.invalidar_render();
  st.gfx.window->request_redraw();
}

}  // namespace detail

}  // namespace mirvane::runtime
