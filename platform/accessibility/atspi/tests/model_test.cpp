/*
 * Checks the functions that turn an accessibility tree into AT-SPI values: cleaned text, role and
 * action names, state bits, object paths, hit testing and coordinates. The tests build their input
 * in memory and compare what comes back, with no bus connection. The tree tests share one route:
 * node() makes a node, tree() wraps id and node pairs into an update, prepare() indexes it, and
 * the lookups read that result. Children in the input are ids, while root and parent in the
 * prepared tree are positions in s.nodes, so comparisons go through s.nodes[...].id.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/accessibility/atspi/model_p.hpp"

namespace {

namespace pa = platform::accessibility;
using namespace platform::accessibility::atspi::detail;

// Left-out bounds stay nullopt, which is how a test asks for a node whose rectangle has to come
// from its children.
pa::Node node(pa::Role r, std::vector<std::uint64_t> children = {},
              std::optional<pa::Bounds> l = std::nullopt) {
  pa::Node n;
  n.role = r;
  n.children = std::move(children);
  n.bounds = l;
  return n;
}

TEST(SafeUtf8, ReplacesWhatLibdbusWouldRefuse) {
  struct Case {
    std::string entry, output;
  };
  // U+FFFD in UTF-8, three bytes long.
  const std::string r = "\xEF\xBF\xBD";
  // The number of marks is part of the contract. A sequence cut short gives one mark for all its
  // bytes (E2 82), and so does a well-formed noncharacter, but bytes that can never start or
  // continue a valid sequence give one each, hence three for the surrogate ED A0 80. The NUL case
  // needs its explicit length, or the string would end at "a".
  const Case cases[] = {
      {"hola", "hola"},
      {"ñandú €", "ñandú €"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the BMP
      {std::string("a\0b", 3), "a" + r + "b"},   // NUL
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},                          // truncated
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xEF\xBF\xBE", r},                  // noncharacter U+FFFE
      {"\xEF\xB7\x90", r},                  // noncharacter U+FDD0
      {"\xE2\x82", r},                      // cut sequence at the end
  };
  for (const auto& c : cases) EXPECT_EQ(safe_utf8(c.entry), c.output) << c.entry;
}

TEST(SafeUtf8, CutsAtACharacterBoundary) {
  // Each ñ takes two bytes, so a limit of 5 keeps two of them (4 bytes) instead of splitting the
  // third.
  EXPECT_EQ(safe_utf8("ñññ", 5), "ññ");
  // "ab" plus the three-byte mark would be 5 bytes, over the limit of 4.
  EXPECT_EQ(safe_utf8("ab\xFF", 4), "ab");  // the replacement does not fit
  const std::string mega(1 << 20, 'x');
  // Without a second argument the limit is kMaxText; ASCII has a boundary at every byte, so the
  // cut lands exactly on it.
  EXPECT_EQ(safe_utf8(mega).size(), kMaxText);
}

TEST(Roles, MapOntoTheProtocolsNumbers) {
  // Numbers of the protocol's role enumeration (as pyatspi has them).
  const std::pair<pa::Role, std::uint32_t> table[] = {
      {pa::Role::Window, 23},       {pa::Role::Button, 43},
      {pa::Role::TextInput, 79},    {pa::Role::MultilineTextInput, 61},
      {pa::Role::Heading, 83},      {pa::Role::CheckBox, 7},
      {pa::Role::Label, 29},        {pa::Role::Link, 88},
      {pa::Role::MenuItem, 35},     {pa::Role::Tab, 37},
      {pa::Role::Image, 27},        {pa::Role::Slider, 51},
      {pa::Role::Group, 99},        {pa::Role::TabList, 38},
      {pa::Role::Toolbar, 63},      {pa::Role::MenuBar, 34},
      {pa::Role::Menu, 33},         {pa::Role::List, 31},
      {pa::Role::ListItem, 32},     {pa::Role::Tree, 65},
      {pa::Role::TreeItem, 91},     {pa::Role::Table, 55},
      {pa::Role::Row, 90},          {pa::Role::Cell, 56},
      {pa::Role::ColumnHeader, 57}, {pa::Role::ProgressIndicator, 42},
      {pa::Role::Alert, 2},         {pa::Role::Status, 54},
      {pa::Role::Tooltip, 64},      {pa::Role::Switch, 62},
      {pa::Role::Dialog, 16},       {pa::Role::Terminal, 60},
      {pa::Role::Splitter, 50},     {pa::Role::GenericContainer, 39},
  };
  for (const auto& [role, num] : table) {
    EXPECT_EQ(atspi_role(role), num) << static_cast<int>(role);
    // Ties the two lookups together: a role given a number here must also have a name for it.
    EXPECT_NE(role_name(num), "unknown") << num;
  }
  EXPECT_EQ(role_name(43), "push button");
  EXPECT_EQ(role_name(kApplicationRole), "application");
  EXPECT_EQ(role_name(1000), "unknown");
}

// The 64 state bits travel as two 32-bit words, low word first: bit 43 is bit 11 of w[1]. A bit of
// 64 or more would index past the array.
bool has(const std::array<std::uint32_t, 2>& w, unsigned bit) {
  return (w[bit / 32] >> (bit % 32)) & 1u;
}

TEST(States, FollowTheNodesFlags) {
  // Bit positions for has(), not masks.
  constexpr unsigned checked = 4, collapsed = 5, editable = 7, enabled = 8, expandable = 9,
                     expanded = 10, focusable = 11, focused = 12, sensitive = 24, showing = 25,
                     single_line = 26, visible = 30, required = 33, checkable = 41, read_only = 43;
  ServedNode button;
  button.role = pa::Role::Button;
  // The second argument tells whether this node holds the focus.
  auto w = states(button, false);
  for (unsigned b : {enabled, sensitive, visible, showing}) EXPECT_TRUE(has(w, b)) << b;
  for (unsigned b : {focusable, focused, checkable, expandable, editable, read_only})
    EXPECT_FALSE(has(w, b)) << b;

  // Disabling takes away both enabled and sensitive, yet a node with the focus action stays
  // focusable and can still be reported as focused.
  button.disabled = true;
  button.actions = pa::Node::bit(pa::Action::Focus);
  w = states(button, true);
  EXPECT_FALSE(has(w, enabled));
  EXPECT_FALSE(has(w, sensitive));
  EXPECT_TRUE(has(w, focusable));
  EXPECT_TRUE(has(w, focused));

  ServedNode box;
  // An explicit false differs from leaving the field unset: it makes the box checkable but
  // unchecked, whereas the button above, with no value, was not checkable at all. The same holds
  // for expanded, where false also raises collapsed.
  box.checked = false;
  box.expanded = false;
  w = states(box, false);
  EXPECT_TRUE(has(w, checkable));
  EXPECT_FALSE(has(w, checked));
  EXPECT_TRUE(has(w, expandable));
  EXPECT_TRUE(has(w, collapsed));
  box.checked = true;
  box.expanded = true;
  w = states(box, false);
  EXPECT_TRUE(has(w, checked));
  EXPECT_TRUE(has(w, expanded));
  EXPECT_FALSE(has(w, collapsed));

  ServedNode field;
  field.role = pa::Role::TextInput;
  field.required = true;
  w = states(field, false);
  EXPECT_TRUE(has(w, focusable));  // a field takes the focus without a focus action
  EXPECT_TRUE(has(w, editable));
  EXPECT_TRUE(has(w, single_line));
  EXPECT_TRUE(has(w, required));
  // Read-only replaces editable on a text field; the two are not reported together.
  field.read_only = true;
  w = states(field, false);
  EXPECT_FALSE(has(w, editable));
  EXPECT_TRUE(has(w, read_only));
}

TEST(Actions, InBitOrderWithTheirNames) {
  pa::Node n;
  // Added in the reverse of the expected order, so the result can only come from the bit positions
  // in the mask.
  n.add(pa::Action::Expand);
  n.add(pa::Action::Click);
  const auto v = actions_of(n.actions);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(action_name(v[0]), "click");
  EXPECT_EQ(action_name(v[1]), "expand");
  EXPECT_TRUE(actions_of(0).empty());
}

TEST(Paths, RoundTripAndRefuseOthers) {
  EXPECT_EQ(path_of(1000), "/org/a11y/atspi/accessible/1000");
  EXPECT_EQ(id_of_path("/org/a11y/atspi/accessible/1000"), 1000u);
  // The largest id, 20 digits, must survive the round trip without overflowing.
  EXPECT_EQ(id_of_path(path_of(std::numeric_limits<std::uint64_t>::max())),
            std::numeric_limits<std::uint64_t>::max());
  // Refusing signs and leading zeros leaves each id a single spelling. 18446744073709551616 is the
  // largest id plus one and must be refused, not wrapped to 0.
  for (const char* bad :
       {"/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/01",
        "/org/a11y/atspi/accessible/root", "/org/a11y/atspi/accessible/-1",
        "/org/a11y/atspi/accessible/+1", "/org/a11y/atspi/accessible/1/2",
        "/org/a11y/atspi/accessible/18446744073709551616", "/org/a11y/atspi/null", "/"})
    EXPECT_FALSE(id_of_path(bad)) << bad;
}

TEST(Paths, SecondaryWindowsHaveTheirOwnPaths) {
  // A first number of 0 gives the plain form; any other value here is written as
  // w<first>_<second>.
  EXPECT_EQ(path_of(NodePath{0, 1000}), "/org/a11y/atspi/accessible/1000");
  EXPECT_EQ(path_of(NodePath{7, 1}), "/org/a11y/atspi/accessible/w7_1");
  for (const NodePath r : {NodePath{0, 1}, NodePath{7, 1}, NodePath{UINT64_MAX, UINT64_MAX}})
    EXPECT_EQ(node_of_path(path_of(r)), r);
  // w0_1 is refused because 0 already has the plain form, so a node never answers to two paths.
  for (const char* bad : {"/org/a11y/atspi/accessible/w", "/org/a11y/atspi/accessible/w7",
                          "/org/a11y/atspi/accessible/w7_", "/org/a11y/atspi/accessible/w_1",
                          "/org/a11y/atspi/accessible/w0_1", "/org/a11y/atspi/accessible/w07_1",
                          "/org/a11y/atspi/accessible/w7_01", "/org/a11y/atspi/accessible/w7_1_2",
                          "/org/a11y/atspi/accessible/root"})
    EXPECT_FALSE(node_of_path(bad)) << bad;
}

pa::TreeUpdate tree(std::vector<std::pair<std::uint64_t, pa::Node>> nodes) {
  pa::TreeUpdate a;
  a.nodes = std::move(nodes);
  return a;
}

TEST(Prepare, IndexesNodesAndFindsParentsFromTheRoot) {
  // The window comes second in the list, so the root cannot be taken from the first entry, and
  // positions differ from ids.
  const auto s = prepare(tree({
      {1000, node(pa::Role::GenericContainer, {1001, 1002}, pa::Bounds{0, 0, 320, 240})},
      {1, node(pa::Role::Window, {1000})},
      {1001, node(pa::Role::Button, {}, pa::Bounds{0, 0, 120, 40})},
      {1002, node(pa::Role::Label, {}, pa::Bounds{0.4, 40.6, 120.4, 80.5})},
  }));
  ASSERT_TRUE(s.root);
  EXPECT_EQ(s.nodes[*s.root].id, 1u);
  const auto* b = s.find_node(1002);
  ASSERT_NE(b, nullptr);
  // Bounds hold two corners, Rect a corner and a size. The values go to the nearest integer: y
  // 40.6 becomes 41, where truncation would give 40, and the height of 39.9 becomes 40.
  EXPECT_EQ(b->rect, (Rect{0, 41, 120, 40}));
  ASSERT_TRUE(b->parent);
  EXPECT_EQ(s.nodes[*b->parent].id, 1000u);
  EXPECT_EQ(b->index_in_parent, 1u);
  // The window root has no bounds of its own: it covers its child.
  EXPECT_EQ(s.find_node(1)->rect, (Rect{0, 0, 320, 240}));
  EXPECT_FALSE(s.find_node(1)->parent);
  EXPECT_EQ(s.find_node(7), nullptr);
}

TEST(Prepare, SurvivesCyclesDanglingIdsAndDuplicates) {
  const auto s = prepare(tree({
      {1, node(pa::Role::Window, {2, 99, 3, 2})},
      {2, node(pa::Role::Group, {3, 1})},  // back to the root
      {3, node(pa::Role::Group, {2, 3})},  // a cycle and itself
      {2, node(pa::Role::Button)},         // a duplicated id: the first stays
  }));
  // Four entries, three nodes: the second entry for id 2 is dropped.
  ASSERT_EQ(s.nodes.size(), 3u);
  EXPECT_EQ(s.find_node(2)->role, pa::Role::Group);
  // The dangling 99 is gone; what remains is served as listed.
  EXPECT_EQ(s.find_node(1)->children.size(), 3u);
  EXPECT_EQ(s.nodes[*s.find_node(2)->parent].id, 1u);
  // Nodes 1, 2 and 3 all list 3 as a child. The root's claim wins although 2 is listed before 3,
  // so parents are settled nearest to the root first, not by descending into 2.
  EXPECT_EQ(s.nodes[*s.find_node(3)->parent].id, 1u);
  // Counted after the dangling id is removed: {2, 99, 3, 2} becomes {2, 3, 2}, which puts 3 at
  // position 1, not 2.
  EXPECT_EQ(s.find_node(3)->index_in_parent, 1u);
  // Node 2 names the root as its child, but the root must stay without a parent or a climb to the
  // top would never end.
  EXPECT_FALSE(s.find_node(1)->parent);
}

TEST(Prepare, BoundsListsTextsAndRects) {
  pa::Node large = node(pa::Role::List);
  // Repeating one existing id passes the limit with a single extra node, and since each entry
  // resolves, only the limit can shorten the list.
  for (std::uint64_t k = 0; k < kMaxChildren + 10; ++k) large.children.push_back(2);
  large.label = std::string(1 << 20, 'x') + "\xFF";
  large.bounds = pa::Bounds{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1};
  // Far outside the range of int: coordinates are clamped to plus or minus 2^30 before conversion,
  // since converting such a double to int is undefined.
  pa::Node far_away = node(pa::Role::Button, {}, pa::Bounds{1e300, -1e300, 1e301, 5});
  far_away.value = "v\xC3";
  const auto s = prepare(tree({{1, large}, {2, far_away}}));
  EXPECT_EQ(s.find_node(1)->children.size(), kMaxChildren);
  EXPECT_EQ(s.find_node(1)->name.size(), kMaxText);
  EXPECT_EQ(s.find_node(2)->value, std::optional<std::string>("v\xEF\xBF\xBD"));
  const Rect r = s.find_node(2)->rect;
  EXPECT_EQ(r.x, 1 << 30);
  EXPECT_EQ(r.y, -(1 << 30));
  // Only the sign of the width is fixed here, as both x edges lie beyond the clamp.
  EXPECT_GE(r.w, 0);
  // With a NaN bound the list covers its (only) child.
  EXPECT_EQ(s.find_node(1)->rect, r);
}

TEST(NodeAtPoint, WalksDownToTheTopMostChildAndStopsOnCycles) {
  const auto s = prepare(tree({
      {1, node(pa::Role::Window, {10, 11}, pa::Bounds{0, 0, 100, 100})},
      {10, node(pa::Role::Group, {12}, pa::Bounds{0, 0, 100, 50})},
      {11, node(pa::Role::Group, {1}, pa::Bounds{0, 0, 100, 50})},  // on top, back to the root
      {12, node(pa::Role::Button, {}, pa::Bounds{0, 0, 10, 10})},
  }));
  const std::uint32_t root = *s.root;
  // Turns the position found into an id, with 0 for no hit; no node in this tree has id 0.
  const auto en = [&](int x, int y) -> std::uint64_t {
    const auto k = node_at_point(s, root, x, y);
    return k ? s.nodes[*k].id : 0;
  };
  // The point lies in 10, 11 and 12. Group 11 comes after 10 in the root's children, so it wins
  // over the deeper button 12.
  EXPECT_EQ(en(5, 5), 11u);  // the later sibling is drawn on top; its cycle ends the walk
  // Inside the window but in none of its children: the starting node itself is not reported.
  EXPECT_EQ(en(50, 80), 0u);
  EXPECT_EQ(en(-1, 5), 0u);
  // 99 is a position, not an id, and lies past the four nodes.
  EXPECT_EQ(node_at_point(s, 99, 0, 0), std::nullopt);
}

TEST(Extension, ScreenWindowAndParentCoordinates) {
  const auto s = prepare(tree({
      {1, node(pa::Role::Window, {10})},
      {10, node(pa::Role::Group, {11}, pa::Bounds{10, 20, 110, 220})},
      {11, node(pa::Role::Button, {}, pa::Bounds{15, 30, 35, 40})},
  }));
  const auto& b = *s.find_node(11);
  // Bounds are window coordinates even for nested nodes. Screen adds the window origin (15 + 400,
  // 30 + 300), Parent subtracts the group's corner (15 - 10, 30 - 20), and the size stays 20 by
  // 10.
  EXPECT_EQ(extension(s, b, CoordType::Window, 400, 300), (Rect{15, 30, 20, 10}));
  EXPECT_EQ(extension(s, b, CoordType::Screen, 400, 300), (Rect{415, 330, 20, 10}));
  EXPECT_EQ(extension(s, b, CoordType::Parent, 400, 300), (Rect{5, 10, 20, 10}));
}

}  // namespace
