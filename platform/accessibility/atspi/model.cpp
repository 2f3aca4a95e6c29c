/*
 * Turns a tree update from the runtime into a Snapshot and answers the protocol's questions about
 * it. prepare() does the cleaning once: it limits and repairs text, drops duplicate and unknown
 * ids, links children and parents by index, and fills in missing boxes. The later lookups, hit
 * test and coordinate conversion rely on those indexes being valid and don't check them again. The
 * rest are stateless mappings from roles, states and actions to protocol values, and between node
 * numbers and object paths in both directions.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/accessibility/atspi/model_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accessibility::atspi::detail {

namespace {

// Matches Unicode noncharacters: the block U+FDD0 to U+FDEF and the last two code points of each
// plane. The mask drops the lowest bit and the plane, so U+1FFFE and U+1FFFF both give 0xFFFE.
bool no_character(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

// The clamp must come before the cast, because converting a double outside the integer's range is
// undefined. NaN would pass through the clamp, so callers check for finite values first, as
// rect_of() does.
std::int32_t pixel(double v) {
  const double r = std::round(v);
  constexpr double lim = 1 << 30;  // sums with an origin stay inside 32 bits
  return static_cast<std::int32_t>(std::clamp(r, -lim, lim));
}

}  // namespace

// `max` counts bytes of output. Malformed input, U+0000 (which D-Bus strings can't carry) and
// noncharacters each become the replacement character. The loop has no step of its own and depends
// on decode moving `i` forward, past bad bytes as well.
std::string safe_utf8(std::string_view s, std::size_t max) {
  std::string out;
  out.reserve(std::min(s.size(), max));
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const auto cp = utf8::decode(s, i);
    const bool good = cp && *cp != 0 && !no_character(*cp);
    const std::string_view piece = good ? s.substr(start, i - start) : utf8::kReplacementBytes;
    // Stops at a whole character, so the result is never cut inside one: with max 4, "abc"
    // followed by a two-byte character gives "abc", since 3 + 2 exceeds 4.
    if (out.size() + piece.size() > max) break;
    out += piece;
  }
  return out;
}

std::optional<Rect> rect_of(const Bounds& l) {
  if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.x1) || !std::isfinite(l.y1))
    return std::nullopt;
  // Rounds the corners and derives the size from them, so boxes that share an edge still meet: 0.4
  // to 10.6 becomes x 0, width 11, and a neighbour starting at 10.6 starts at 11. Corners in
  // reverse order give size 0.
  const std::int32_t x = pixel(l.x0), y = pixel(l.y0);
  const std::int32_t x1 = pixel(l.x1), y1 = pixel(l.y1);
  return Rect{x, y, std::max(x1 - x, 0), std::max(y1 - y, 0)};
}

// The pointer leads into `nodes` and is good only while that vector is left alone; null means the
// id is unknown.
const ServedNode* Snapshot::find_node(std::uint64_t id) const {
  const auto it = index.find(id);
  return it == index.end() ? nullptr : &nodes[it->second];
}

// Looks up by path number, which equals the runtime's id after prepare() but may differ once
// proceed() has carried numbers over from an earlier snapshot.
const ServedNode* Snapshot::find_object(std::uint64_t object) const {
  const auto it = by_object.find(object);
  return it == by_object.end() ? nullptr : &nodes[it->second];
}

namespace {

// A range a client can trust: finite, its bounds in order and its value
// between them; anything else serves no number.
std::optional<ValueRange> served_range(const std::optional<ValueRange>& r) {
  if (!r) return std::nullopt;
  const bool finite = std::isfinite(r->minimum) && std::isfinite(r->maximum) &&
                      std::isfinite(r->step) && std::isfinite(r->current);
  if (!finite || r->minimum > r->maximum) return std::nullopt;
  ValueRange v = *r;
  v.step = std::max(v.step, 0.0);
  // std::clamp needs its bounds in order, which the check above ensures. A range 0 to 10 with step
  // -1 and current 12 is served with step 0 and current 10.
  v.current = std::clamp(v.current, v.minimum, v.maximum);
  return v;
}

}  // namespace

// The passes build on each other: nodes get their indexes first, then children are resolved to
// indexes, then parents follow from the children, and last the missing boxes are computed from the
// children's boxes.
Snapshot prepare(const TreeUpdate& a) {
  Snapshot s;
  s.focus = a.focus;
  s.toolkit = safe_utf8(a.tree.toolkit.value_or("Mirvane"), 256);
  s.version = safe_utf8(a.tree.version.value_or(""), 256);
  const std::size_t n = std::min(a.nodes.size(), kMaxNodes);
  s.nodes.reserve(n);
  s.index.reserve(n);
  // Runs parallel to s.nodes, as does `without_rect`. Skipped duplicates make positions in a.nodes
  // differ from those in s.nodes, so the second pass needs this to find a node's original
  // children.
  std::vector<const Node*> source;
  source.reserve(n);
  std::vector<bool> without_rect;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& [id, node] = a.nodes[k];
    // The first node with an id wins. The skip comes before any push, which keeps the parallel
    // vectors aligned: ids 5, 5, 9 leave 9 at index 1.
    if (!s.index.emplace(id, static_cast<std::uint32_t>(s.nodes.size())).second) continue;
    ServedNode m;
    m.id = id;
    m.object = id;
    m.role = node.role;
    m.name = safe_utf8(node.label.value_or(""));
    m.description = safe_utf8(node.description.value_or(""));
    if (node.value) m.value = safe_utf8(*node.value);
    m.checked = node.checked;
    m.expanded = node.expanded;
    m.selected = node.selected;
    m.text_selection = node.text_selection;
    if (node.announcement)
      m.announcement = Announcement{node.announcement->serial, safe_utf8(node.announcement->text)};
    m.range = served_range(node.range);
    m.invalid = node.invalid;
    m.disabled = node.disabled;
    m.read_only = node.read_only;
    m.required = node.required;
    m.actions = node.actions;
    const auto r = node.bounds ? rect_of(*node.bounds) : std::nullopt;
    m.rect = r.value_or(Rect{});
    // An empty Rect can't be told from a real box of size 0, so the absence is remembered for the
    // last pass.
    without_rect.push_back(!r);
    s.nodes.push_back(std::move(m));
    source.push_back(&node);
  }
  for (std::size_t k = 0; k < s.nodes.size(); ++k) {
    const auto& children = source[k]->children;
    auto& outside = s.nodes[k].children;
    // The limit counts children kept, not ids listed; ids without a node, including those cut off
    // by kMaxNodes, are passed over.
    for (std::size_t j = 0; j < children.size() && outside.size() < kMaxChildren; ++j) {
      const auto it = s.index.find(children[j]);
      if (it != s.index.end()) outside.push_back(it->second);
    }
  }
  // Parents: breadth first from the root, each node taken once.
  if (const auto it = s.index.find(a.tree.root); it != s.index.end()) {
    s.root = it->second;
    std::vector<bool> seen(s.nodes.size(), false);
    std::deque<std::uint32_t> queue{it->second};
    seen[it->second] = true;
    while (!queue.empty()) {
      const std::uint32_t p = queue.front();
      queue.pop_front();
      const auto& children = s.nodes[p].children;
      for (std::size_t j = 0; j < children.size(); ++j) {
        const std::uint32_t c = children[j];
        // Ends cycles, and settles a node listed under several parents: it belongs to the first
        // one reached from the root, though the other lists still contain it.
        if (seen[c]) continue;
        seen[c] = true;
        s.nodes[c].parent = p;
        // Counts within the kept children, so it is the position at which the parent's list holds
        // this node.
        s.nodes[c].index_in_parent = static_cast<std::uint32_t>(j);
        queue.push_back(c);
      }
    }
  }
  // Boxes without bounds (the window root) cover their children.
  for (std::size_t k = 0; k < s.nodes.size(); ++k) {
    if (!without_rect[k] || s.nodes[k].children.empty()) continue;
    // Starts with an inverted box so that the first child sets all four sides. 64 bits keep the
    // sums and differences below from overflowing.
    std::int64_t x0 = std::numeric_limits<std::int32_t>::max(), y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int32_t>::min(), y1 = x1;
    for (const std::uint32_t c : s.nodes[k].children) {
      // The flag is not cleared when a box is computed, so only children with bounds of their own
      // count and the result doesn't depend on the order of the nodes.
      if (without_rect[c]) continue;
      const Rect& r = s.nodes[c].rect;
      x0 = std::min<std::int64_t>(x0, r.x);
      y0 = std::min<std::int64_t>(y0, r.y);
      x1 = std::max<std::int64_t>(x1, std::int64_t{r.x} + r.w);
      y1 = std::max<std::int64_t>(y1, std::int64_t{r.y} + r.h);
    }
    // Still inverted, so no child had bounds; the node keeps its empty box.
    if (x1 < x0) continue;
    s.nodes[k].rect = Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                           static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
  }
  s.by_object = s.index;
  return s;
}

// Goes down from `from` to the deepest node whose box holds the point. `from` itself is neither
// tested nor returned; none means that no child of it was hit.
std::optional<std::uint32_t> node_at_point(const Snapshot& s, std::uint32_t from, std::int32_t x,
                                           std::int32_t y) {
  if (from >= s.nodes.size()) return std::nullopt;
  std::vector<bool> seen(s.nodes.size(), false);
  std::optional<std::uint32_t> found;
  std::uint32_t actual = from;
  seen[actual] = true;
  for (;;) {
    std::optional<std::uint32_t> next;
    const auto& children = s.nodes[actual].children;
    // Backwards, so that the later of two overlapping siblings wins.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!seen[*it] && s.nodes[*it].rect.contains_point(x, y)) {
        next = *it;
        break;
      }
    }
    // There is no backtracking: once a child is entered its siblings are not tried, and a
    // grandchild that sticks out of its parent's box is found only where that box holds the point
    // too.
    if (!next) return found;
    seen[*next] = true;
    found = actual = *next;
  }
}

// Each number returned here needs its case in role_name(), or clients read "unknown". The switch
// has no default, so a compiler can warn when a Role is added; a value outside the enumeration
// falls through to panel.
std::uint32_t atspi_role(Role r) {
  switch (r) {
    case Role::Window:
      return 23;  // frame: a top-level window of the application
    case Role::Button:
      return 43;
    case Role::TextInput:
      return 79;  // entry
    case Role::MultilineTextInput:
      return 61;  // text
    case Role::Heading:
      return 83;
    case Role::CheckBox:
      return 7;
    case Role::Label:
      return 29;
    case Role::Link:
      return 88;
    case Role::MenuItem:
      return 35;
    case Role::Tab:
      return 37;  // page tab
    case Role::Image:
      return 27;
    case Role::Slider:
      return 51;
    case Role::Group:
      return 99;  // grouping
    case Role::TabList:
      return 38;
    case Role::Toolbar:
      return 63;
    case Role::MenuBar:
      return 34;
    case Role::Menu:
      return 33;
    case Role::List:
      return 31;
    case Role::ListItem:
      return 32;
    case Role::Tree:
      return 65;
    case Role::TreeItem:
      return 91;
    case Role::Table:
      return 55;
    case Role::Row:
      return 90;
    case Role::Cell:
      return 56;
    case Role::ColumnHeader:
      return 57;
    case Role::ProgressIndicator:
      return 42;
    case Role::Alert:
      return 2;
    case Role::Status:
      return 54;  // status bar
    case Role::Tooltip:
      return 64;
    case Role::Switch:
      return 62;  // toggle button: the protocol here has no switch
    case Role::Dialog:
      return 16;
    case Role::Terminal:
      return 60;
    case Role::Splitter:
      return 50;  // separator
    case Role::GenericContainer:
      return 39;  // panel
    case Role::Notification:
      return 101;
  }
  return 39;
}

// Takes the protocol's number, not a Role. 75 has no counterpart in atspi_role(); it names the
// application object, which is not a node.
std::string_view role_name(std::uint32_t role) {
  switch (role) {
    case 2:
      return "alert";
    case 7:
      return "check box";
    case 16:
      return "dialog";
    case 23:
      return "frame";
    case 27:
      return "image";
    case 29:
      return "label";
    case 31:
      return "list";
    case 32:
      return "list item";
    case 33:
      return "menu";
    case 34:
      return "menu bar";
    case 35:
      return "menu item";
    case 37:
      return "page tab";
    case 38:
      return "page tab list";
    case 39:
      return "panel";
    case 42:
      return "progress bar";
    case 43:
      return "push button";
    case 50:
      return "separator";
    case 51:
      return "slider";
    case 54:
      return "status bar";
    case 55:
      return "table";
    case 56:
      return "table cell";
    case 57:
      return "table column header";
    case 60:
      return "terminal";
    case 61:
      return "text";
    case 62:
      return "toggle button";
    case 63:
      return "tool bar";
    case 64:
      return "tool tip";
    case 65:
      return "tree";
    case 75:
      return "application";
    case 79:
      return "entry";
    case 83:
      return "heading";
    case 88:
      return "link";
    case 90:
      return "table row";
    case 91:
      return "tree item";
    case 99:
      return "grouping";
    case 101:
      return "notification";
    default:
      return "unknown";
  }
}

// Without a selection the caret is taken to be at the end of the text. Offsets past the end are
// pulled back: with 5 characters, anchor 2 and cursor 9 give {2, 5}. The anchor may lie after the
// cursor; the order is kept.
TextSelection selection_of(const ServedNode& n, std::int32_t characters) {
  const auto c = static_cast<std::uint32_t>(std::max(characters, 0));
  if (!n.text_selection) return {c, c};
  return {std::min(n.text_selection->anchor, c), std::min(n.text_selection->cursor, c)};
}

std::array<std::uint32_t, 2> states(const ServedNode& n, bool focused, bool has_focus) {
  // Bit numbers of the protocol's state enumeration.
  enum : unsigned {
    Active = 1,
    Checked = 4,
    Collapsed = 5,
    Editable = 7,
    Enabled = 8,
    Expandable = 9,
    Expanded = 10,
    Focusable = 11,
    Focused = 12,
    Horizontal = 14,
    MultiLine = 17,
    Sensitive = 24,
    Showing = 25,
    Selectable = 22,
    Selected = 23,
    SingleLine = 26,
    Visible = 30,
    Required = 33,
    InvalidEntry = 36,
    SelectableText = 38,
    Checkable = 41,
    ReadOnly = 43,
  };
  std::array<std::uint32_t, 2> w{};
  // Splits a state number into word and bit: InvalidEntry, 36, lands in word 1 as bit 4.
  const auto pon = [&](unsigned b) { w[b / 32] |= 1u << (b % 32); };
  pon(Visible);
  pon(Showing);
  if (!n.disabled) {
    pon(Enabled);
    pon(Sensitive);
  }
  const bool field = n.role == Role::TextInput || n.role == Role::MultilineTextInput;
  // A selectable item takes the focus by being selected.
  if (field || n.selected || (n.actions & Node::bit(Action::Focus)) != 0) pon(Focusable);
  if (focused) pon(Focused);
  if (has_focus) pon(Active);
  // Our sliders run left to right, as a screen reader then tells.
  if (n.role == Role::Slider && n.range) pon(Horizontal);
  // Presence and value mean different things for these optionals: present makes the node
  // selectable, checkable or expandable, and the value says whether it is so now. An unselected
  // tab thus still reports Selectable.
  if (n.selected) {
    pon(Selectable);
    if (*n.selected) pon(Selected);
  }
  if (n.invalid) pon(InvalidEntry);
  if (n.checked) {
    pon(Checkable);
    if (*n.checked) pon(Checked);
  }
  if (n.expanded) {
    pon(Expandable);
    pon(*n.expanded ? Expanded : Collapsed);
  }
  if (field) {
    pon(n.role == Role::TextInput ? SingleLine : MultiLine);
    pon(SelectableText);
    if (!n.read_only) pon(Editable);
  }
  if (n.read_only) pon(ReadOnly);
  if (n.required) pon(Required);
  return w;
}

// The order of this list is fixed, not that of the bits, so equal bits give equal indexes.
std::vector<Action> actions_of(std::uint8_t bits) {
  std::vector<Action> v;
  for (const Action a :
       {Action::Click, Action::Focus, Action::Collapse, Action::Expand, Action::ScrollIntoView})
    if ((bits & Node::bit(a)) != 0) v.push_back(a);
  return v;
}

std::string_view action_name(Action a) {
  switch (a) {
    case Action::Click:
      return "click";
    case Action::Focus:
      return "focus";
    case Action::Collapse:
      return "collapse";
    case Action::Expand:
      return "expand";
    case Action::ScrollIntoView:
      return "scroll-into-view";
  }
  return "";
}

// `n` must belong to `s`, as its parent is an index there. With x 30, a parent at x 10 and origin
// 100, Screen gives 130, Window 30 and Parent 20. A node without a parent keeps its window
// coordinates, and the size never changes.
Rect extension(const Snapshot& s, const ServedNode& n, CoordType c, std::int32_t ox,
               std::int32_t oy) {
  Rect r = n.rect;
  switch (c) {
    case CoordType::Screen:
      r.x += ox;
      r.y += oy;
      break;
    case CoordType::Window:
      break;
    case CoordType::Parent:
      if (n.parent) {
        r.x -= s.nodes[*n.parent].rect.x;
        r.y -= s.nodes[*n.parent].rect.y;
      }
      break;
  }
  return r;
}

std::string path_of(std::uint64_t id) { return "/org/a11y/atspi/accessible/" + std::to_string(id); }

namespace {

// A decimal without leading zeros that fills `digits` exactly.
std::optional<std::uint64_t> number(std::string_view digits) {
  // Refusing "007" leaves one spelling per number, so two different paths can't name the same
  // node.
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end_, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Catches both overflow, reported in `ec`, and trailing characters: "12a" stops before the end.
  if (ec != std::errc{} || end_ != digits.data() + digits.size()) return std::nullopt;
  return v;
}

constexpr std::string_view kPathBase = "/org/a11y/atspi/accessible/";

}  // namespace

std::optional<std::uint64_t> id_of_path(std::string_view path) {
  if (path.substr(0, kPathBase.size()) != kPathBase) return std::nullopt;
  return number(path.substr(kPathBase.size()));
}

// Window 0 uses the short form without a prefix; {2, 7} ends in "w2_7".
std::string path_of(NodePath r) {
  if (r.window == 0) return path_of(r.id);
  return std::string(kPathBase) + "w" + std::to_string(r.window) + "_" + std::to_string(r.id);
}

std::optional<NodePath> node_of_path(std::string_view path) {
  if (const auto id = id_of_path(path)) return NodePath{0, *id};
  if (path.substr(0, kPathBase.size()) != kPathBase) return std::nullopt;
  std::string_view rest = path.substr(kPathBase.size());
  if (rest.empty() || rest[0] != 'w') return std::nullopt;
  rest.remove_prefix(1);
  const auto sep = rest.find('_');
  if (sep == std::string_view::npos) return std::nullopt;
  const auto w = number(rest.substr(0, sep));
  const auto id = number(rest.substr(sep + 1));
  // Window 0 is refused here because its nodes are written in the short form, which keeps this the
  // exact inverse of path_of().
  if (!w || *w == 0 || !id) return std::nullopt;
  return NodePath{*w, *id};
}

}  // namespace platform::accessibility::atspi::detail
