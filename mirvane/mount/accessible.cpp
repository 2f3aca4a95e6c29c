/*
 * Answers accessibility questions on the flat mounted list, where a node's descendants are the
 * entries from i + 1 up to its subtree end. The walks take that bound from end_of, which exceeds i
 * and stays within the list for a valid i, so a bad subtree_end can neither stall them nor lead
 * them outside.
 */
#include "mirvane/mount/accessible.hpp"

#include <algorithm>

namespace mirvane::mount::accessible {

bool has_click(MountedList nodes, std::size_t i) {
  return (nodes.handlers(i) & (kOnClick | kOnClickAt)) != 0;
}

bool is_accessible(const MountedEntry& n) {
  return n.semantics && n.semantics->role != view::Role::None;
}

bool hidden(const MountedEntry& n) { return n.semantics && n.semantics->hidden.value_or(false); }

std::size_t end_of(MountedList nodes, std::size_t i) {
  const std::size_t e = nodes[i].subtree_end;
  return e <= i ? i + 1 : std::min(e, nodes.size());
}

std::optional<std::size_t> click_target_of(MountedList nodes, std::size_t i) {
  if (i >= nodes.size()) return std::nullopt;
  if (has_click(nodes, i)) return i;
  if (!is_accessible(nodes[i])) return std::nullopt;
  std::optional<std::size_t> only;
  const std::size_t e = end_of(nodes, i);
  for (std::size_t c = i + 1; c < e; ++c) {
    // An accessible descendant is not a candidate itself, but the walk still enters its subtree,
    // so plain clickable nodes below it count.
    if (is_accessible(nodes[c]) || !has_click(nodes, c)) continue;
    if (only) return std::nullopt;
    only = c;
  }
  return only;
}

bool click_target(MountedList nodes, std::size_t i) {
  return click_target_of(nodes, i).has_value();
}

std::vector<std::size_t> direct_children(MountedList nodes, std::size_t i) {
  std::vector<std::size_t> out;
  if (i >= nodes.size()) return out;
  const std::size_t e = end_of(nodes, i);
  for (std::size_t c = i + 1; c < e; c = std::min(end_of(nodes, c), e)) {
    if (!hidden(nodes[c])) out.push_back(c);
  }
  return out;
}

std::optional<std::string> etiqueta(const MountedEntry& n) {
  const auto texto = [&]() -> std::optional<std::string> {
    if (n.text) return n.text->text;
    return std::nullopt;
  };
  if (!n.semantics) return texto();
  if (n.semantics->label) return std::string(n.semantics->label->view());
  // alt_text serves just nodes with semantics but neither label nor text.
  if (!n.text) return n.rare().alt_text;
  return texto();
}

}  // namespace mirvane::mount::accessible
