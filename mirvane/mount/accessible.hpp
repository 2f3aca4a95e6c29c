// What the accessibility tree reads of the mounted list: a node's label,
// its accessible children, and which node a click on it acts on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/mount/mount.hpp"

namespace mirvane::mount::accessible {

template <view::Message Msg>
bool has_click(const MountedNode<Msg>& n) {
  return n.on_click.has_value() || static_cast<bool>(n.rare().on_click_at);
}

// A node with semantics and a role.
template <view::Message Msg>
bool is_accessible(const MountedNode<Msg>& n) {
  return n.semantics && n.semantics->role != view::Role::None;
}

template <view::Message Msg>
bool hidden(const MountedNode<Msg>& n) {
  return n.semantics && n.semantics->hidden.value_or(false);
}

// The end of node i's subtree, kept inside (i, size].
template <view::Message Msg>
std::size_t end_of(const std::vector<MountedNode<Msg>>& nodes, std::size_t i) {
  const std::size_t e = nodes[i].subtree_end;
  return e <= i ? i + 1 : std::min(e, nodes.size());
}

// The node a click on node i acts on: i itself when it has a click handler,
// else, for an accessible node, its one plain (not accessible) descendant
// with one; none for none or several.
template <view::Message Msg>
std::optional<std::size_t> click_target_of(const std::vector<MountedNode<Msg>>& nodes,
                                           std::size_t i) {
  if (i >= nodes.size()) return std::nullopt;
  if (has_click(nodes[i])) return i;
  if (!is_accessible(nodes[i])) return std::nullopt;
  std::optional<std::size_t> only;
  const std::size_t e = end_of(nodes, i);
  for (std::size_t c = i + 1; c < e; ++c) {
    if (is_accessible(nodes[c]) || !has_click(nodes[c])) continue;
    if (only) return std::nullopt;
    only = c;
  }
  return only;
}

template <view::Message Msg>
bool click_target(const std::vector<MountedNode<Msg>>& nodes, std::size_t i) {
  return click_target_of(nodes, i).has_value();
}

// The children of node i that are not hidden; a hidden child's subtree is
// passed over whole.
template <view::Message Msg>
std::vector<std::size_t> direct_children(const std::vector<MountedNode<Msg>>& nodes,
                                         std::size_t i) {
  std::vector<std::size_t> out;
  if (i >= nodes.size()) return out;
  const std::size_t e = end_of(nodes, i);
  for (std::size_t c = i + 1; c < e; c = std::min(end_of(nodes, c), e)) {
    if (!hidden(nodes[c])) out.push_back(c);
  }
  return out;
}

template <view::Message Msg>
std::optional<std::string> etiqueta(const MountedNode<Msg>& n) {
  const auto texto = [&]() -> std::optional<std::string> {
    if (n.text) return n.text->text;
    return std::nullopt;
  };
  if (!n.semantics) return texto();
  if (n.semantics->label) return std::string(n.semantics->label->view());
  if (!n.text) return n.rare().alt_text;
  return texto();
}

}  // namespace mirvane::mount::accessible
