// Selectable text of the render cache: the node that carries a key, in the
// overlay tree first, and the selected text.
#pragma once

#include "mirvane/runtime/main_input/hits.hpp"
#include "mirvane/runtime/steps/selection.hpp"

namespace mirvane::runtime {

template <view::Message Msg>
std::optional<SelectableNode> selectable_node_in(const Mounted<Msg>& m,
                                                 const ComputedLayout& layout, std::uint64_t key) {
  return selectable_node_in(mount::MountedList(m.nodes), layout, key);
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

}  // namespace mirvane::runtime
