// What the bridge serves, without D-Bus: the tree of one update turned into
// an indexed, bounded snapshot with text safe for the wire, and the
// protocol's role numbers, state bits, action names and geometry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/accessibility/accessibility.hpp"

namespace platform::accessibility::atspi::detail {

// Bounds on what one update may make us serve.
inline constexpr std::size_t kMaxText = 64 * 1024;  // bytes of one text
inline constexpr std::size_t kMaxNodes = std::size_t{1} << 22;
inline constexpr std::size_t kMaxChildren = 65536;  // children listed by one node

// Valid UTF-8 for libdbus, which aborts on anything else: every ill-formed
// sequence, NUL and noncharacter becomes U+FFFD; cut at a character
// boundary to at most `max` bytes.
std::string safe_utf8(std::string_view s, std::size_t max = kMaxText);

struct Rect {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  bool contains_point(std::int32_t px, std::int32_t py) const {
    return px >= x && py >= y && std::int64_t{px} < std::int64_t{x} + w &&
           std::int64_t{py} < std::int64_t{y} + h;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Layout bounds as whole pixels; none when not finite.
std::optional<Rect> rect_of(const Bounds& l);

struct ServedNode {
  std::uint64_t id = 0;  // the tree's: what actions name
  // The number in the node's path. The tree's ids follow positions (a node
  // added before others renumbers them); the bridge keeps a node's number
  // from one tree to the next, so clients keep talking to the same node.
  std::uint64_t object = 0;
  Role role = Role::GenericContainer;
  std::string name, description;
  std::optional<std::string> value;
  std::optional<bool> checked, expanded, selected;
  std::optional<TextSelection> text_selection;
  std::optional<Announcement> announcement;
  std::optional<ValueRange> range;  // finite, minimum ≤ current ≤ maximum
  bool invalid = false;
  bool disabled = false, read_only = false, required = false;
  std::uint8_t actions = 0;
  Rect rect;                            // window coordinates
  std::vector<std::uint32_t> children;  // indices of children present in the snapshot
  std::optional<std::uint32_t> parent;  // first parent found from the root
  std::uint32_t index_in_parent = 0;
};

struct Snapshot {
  std::vector<ServedNode> nodes;
  std::unordered_map<std::uint64_t, std::uint32_t> index;      // by id
  std::unordered_map<std::uint64_t, std::uint32_t> by_object;  // by path number
  std::optional<std::uint32_t> root;
  std::uint64_t focus = 1;
  std::string toolkit, version;

  const ServedNode* find_node(std::uint64_t id) const;
  const ServedNode* find_object(std::uint64_t object) const;
};

// One pass over the update: duplicated ids keep their first node, child
// links to absent ids are dropped, lists and counts are cut at the bounds
// above, and parents come from one breadth-first walk from the root that
// visits every node once (cycles and shared children cannot loop). A node
// without bounds takes the union of its children's. Path numbers are the
// ids.
Snapshot prepare(const TreeUpdate& a);

// The deepest node under a point, from `from` down through children that
// contain it (the last one wins, as it is drawn on top); each node is seen
// at most once.
std::optional<std::uint32_t> node_at_point(const Snapshot& s, std::uint32_t from, std::int32_t x,
                                           std::int32_t y);

// AT-SPI's role numbers and names.
inline constexpr std::uint32_t kApplicationRole = 75;
std::uint32_t atspi_role(Role r);
std::string_view role_name(std::uint32_t role);

// AT-SPI's state set as its two 32-bit words; `has_focus`: the node is the
// frame of the window that has the keyboard focus.
std::array<std::uint32_t, 2> states(const ServedNode& n, bool focused, bool has_focus = false);

// A field's caret and selection in characters, clamped to its `n`
// characters; a field that tells none has its caret at the end.
TextSelection selection_of(const ServedNode& n, std::int32_t characters);

// The node's actions in a fixed order, with their protocol names.
std::vector<Action> actions_of(std::uint8_t bits);
std::string_view action_name(Action a);

// AT-SPI's coordinate types.
enum class CoordType : std::uint32_t { Screen = 0, Window = 1, Parent = 2 };
// The node's rect in the coordinates asked for, given the window's origin
// on screen.
Rect extension(const Snapshot& s, const ServedNode& n, CoordType c, std::int32_t ox,
               std::int32_t oy);

// "/org/a11y/atspi/accessible/<id>" for a node, and back (none for any
// other path, leading zeros or a value beyond 64 bits).
std::string path_of(std::uint64_t id);
std::optional<std::uint64_t> id_of_path(std::string_view path);

// A node of any window: window 0 (the main one) keeps the paths above, a
// secondary window `w` serves "/org/a11y/atspi/accessible/w<w>_<id>", since
// every window numbers its nodes from 1.
struct NodePath {
  std::uint64_t window = 0, id = 0;
  friend bool operator==(const NodePath&, const NodePath&) = default;
};
std::string path_of(NodePath r);
std::optional<NodePath> node_of_path(std::string_view path);

}  // namespace platform::accessibility::atspi::detail
