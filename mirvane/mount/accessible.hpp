// What the accessibility tree reads of the mounted list: a node's label,
// its accessible children, and which node a click on it acts on.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/mount/entry.hpp"

namespace mirvane::mount::accessible {

// Node i carries a click: its message or `on_click_at`.
bool has_click(MountedList nodes, std::size_t i);

// A node with semantics and a role.
bool is_accessible(const MountedEntry& n);

bool hidden(const MountedEntry& n);

// The end of node i's subtree, kept inside (i, size].
std::size_t end_of(MountedList nodes, std::size_t i);

// The node a click on node i acts on: i itself when it has a click handler,
// else, for an accessible node, its one plain (not accessible) descendant
// with one; none for none or several.
std::optional<std::size_t> click_target_of(MountedList nodes, std::size_t i);

bool click_target(MountedList nodes, std::size_t i);

// The children of node i that are not hidden; a hidden child's subtree is
// passed over whole.
std::vector<std::size_t> direct_children(MountedList nodes, std::size_t i);

std::optional<std::string> etiqueta(const MountedEntry& n);

}  // namespace mirvane::mount::accessible
