/*
 * Checks the accessibility events derived from two successive UI trees, and the text functions
 * that work on character offsets. A tree is built as a TreeUpdate and turned into a Snapshot by
 * prepare(); proceed() then compares the old and new snapshots and returns the events, which are
 * compared as whole lists, so their order counts too. One fixture keeps node ids stable between
 * trees, while the other numbers nodes by position, to show that object numbers follow a node
 * whose id has shifted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/accessibility/atspi/changes_p.hpp"

namespace {

namespace pa = platform::accessibility;
using namespace platform::accessibility::atspi::detail;

// A window (1) over a list (2) with the given items, an input (3) and a
// status line (4).
struct Tree {
  // Ids 1 to 4 are taken by the fixed nodes, so items need other ids; the tests use 10 to 12 and
  // 100 upwards.
  std::vector<std::pair<std::uint64_t, std::string>> items{{10, "a"}, {11, "b"}};
  std::string field, state = "listo";
  std::uint64_t focus = 3;
  // Reaches only the item with id 10, and while unset that node carries no checked state.
  std::optional<bool> checked_10;

  Snapshot snap() const {
    pa::TreeUpdate a;
    pa::Node w;
    w.role = pa::Role::Window;
    w.label = "ventana";
    w.children = {2, 3, 4};
    a.nodes.emplace_back(1, w);
    pa::Node l;
    l.role = pa::Role::List;
    for (const auto& [id, name] : items) {
      l.children.push_back(id);
      pa::Node i;
      i.role = pa::Role::ListItem;
      i.label = name;
      if (id == 10) i.checked = checked_10;
      a.nodes.emplace_back(id, i);
    }
    // The list is copied in here, so this has to come after the loop that fills its children;
    // added earlier, it would have none.
    a.nodes.emplace_back(2, l);
    pa::Node c;
    c.role = pa::Role::TextInput;
    c.value = field;
    a.nodes.emplace_back(3, c);
    pa::Node e;
    e.role = pa::Role::Status;
    e.label = state;
    a.nodes.emplace_back(4, e);
    a.focus = focus;
    return prepare(a);
  }
};

std::vector<Event> between(const Tree& a, const Tree& b, std::size_t max = kMaxEvents) {
  const Snapshot before = a.snap();
  // Not const, because proceed() also writes the object numbers into the new snapshot.
  Snapshot now = b.snap();
  std::uint64_t next = kFirstNewObject;
  return proceed(before, now, next, max);
}

TEST(Changes, TheSameTreeSaysNothing) { EXPECT_TRUE(between(Tree{}, Tree{}).empty()); }

TEST(Changes, EachKindOfChangeGivesItsEvents) {
  struct Case {
    const char* what;
    void (*change)(Tree&);
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {"typed at the end", [](Tree& a) { a.field = "x"; }, {TextChange{3, true, 0, 1, "x"}}},
      {"name", [](Tree& a) { a.items[1].second = "B"; }, {NameChange{11, "B"}}},
      {"focus moves", [](Tree& a) { a.focus = 11; }, {FocusChange{3, 11}}},
      {"item added",
       [](Tree& a) {
         // Lands between 10 and 11, hence position 1 in the expected event.
         a.items.insert(a.items.begin() + 1, {12, "c"});
       },
       {ChildChange{2, true, 1, 12}}},
      {"item cut", [](Tree& a) { a.items.erase(a.items.begin()); }, {ChildChange{2, false, 0, 10}}},
      {"cut while focused: no old focus to clear",
       [](Tree& a) {
         // Removes item 11, which held the focus in the old tree, so the expected FocusChange has
         // no old object to name.
         a.items.erase(a.items.begin() + 1);
         a.focus = 3;
       },
       {ChildChange{2, false, 1, 11}, FocusChange{std::nullopt, 3}}},
      {"status line: a live region's text and name, whole",
       [](Tree& a) { a.state = "cortado"; },
       {NameChange{4, "cortado"}, TextChange{4, false, 0, 5, "listo"},
        TextChange{4, true, 0, 7, "cortado"}}},
      {"checked", [](Tree& a) { a.checked_10 = true; }, {CheckedChange{10, true}}},
  };
  for (const Case& c : cases) {
    Tree before;
    // The case's text doubles as a switch: reword it in the table and it must be reworded here, or
    // the focus starts on 3 and no FocusChange comes out. The std::string makes this compare
    // contents, not pointers.
    if (std::string(c.what) == "cut while focused: no old focus to clear") before.focus = 11;
    Tree after = before;
    c.change(after);
    EXPECT_EQ(between(before, after), c.expected) << c.what;
  }
}

TEST(Changes, RemovalsThenAdditionsThenNodesThenFocus) {
  Tree a, b;
  a.focus = 11;
  b.items = {{11, "b"}, {12, "c"}};
  b.field = "x";
  b.focus = 12;
  // Positions apply one after the other: {10, 11} loses position 0 and becomes {11}, then 12 goes
  // in at position 1.
  const std::vector<Event> expected{ChildChange{2, false, 0, 10}, ChildChange{2, true, 1, 12},
                                    TextChange{3, true, 0, 1, "x"}, FocusChange{11, 12}};
  EXPECT_EQ(between(a, b), expected);
}

// The name of the node the focus leaves changes after it has left, so that
// a screen reader does not read it as the focused node's; the node the focus
// reaches changes before.
TEST(Changes, TheNodeTheFocusLeavesChangesAfterIt) {
  Tree a, b;
  a.focus = 10;
  b.items = {{10, "A"}, {11, "B"}};
  b.field = "x";
  b.focus = 11;
  const std::vector<Event> expected{NameChange{11, "B"}, TextChange{3, true, 0, 1, "x"},
                                    FocusChange{10, 11}, NameChange{10, "A"}};
  EXPECT_EQ(between(a, b), expected);
}

TEST(Changes, AFloodIsCutButTheFocusStays) {
  Tree a, b;
  // With the focus move this makes 2001 changes against a limit of 64, so the last place must go
  // to the focus event instead of another addition.
  for (std::uint64_t k = 0; k < 2000; ++k) b.items.emplace_back(100 + k, "n");
  b.focus = 100;
  const auto v = between(a, b, 64);
  ASSERT_EQ(v.size(), 64u);
  EXPECT_EQ(v.back(), Event(FocusChange{3, 100}));
}

// As the runtime numbers them: the window 1, then 1000 + position, so a
// node put before others renumbers them all.
Snapshot by_position(const std::vector<std::pair<pa::Role, std::string>>& children,
                     std::size_t focus) {
  pa::TreeUpdate a;
  pa::Node w;
  w.role = pa::Role::Window;
  for (std::size_t i = 0; i < children.size(); ++i) {
    w.children.push_back(1000 + i);
    pa::Node n;
    n.role = children[i].first;
    // An input's text goes into its value, where the other roles carry it as their label.
    if (n.role == pa::Role::TextInput)
      n.value = children[i].second;
    else
      n.label = children[i].second;
    a.nodes.emplace_back(1000 + i, n);
  }
  a.nodes.emplace_back(1, w);
  // The focus parameter is an index into children, not a node id: 1 means node 1001.
  a.focus = 1000 + focus;
  return prepare(a);
}

TEST(Continue, NodesRenumberedByAnInsertionKeepTheirPathsAndSayNothing) {
  using R = pa::Role;
  // Here 1000 is "masa", 1001 the focused input and 1002 the status; in the next tree each moves
  // up by one and 1000 is the new item "a".
  const Snapshot before =
      by_position({{R::ListItem, "masa"}, {R::TextInput, "a = 2"}, {R::Status, "listo"}}, 1);
  Snapshot now = by_position(
      {{R::ListItem, "a"}, {R::ListItem, "masa"}, {R::TextInput, ""}, {R::Status, "listo"}}, 0);
  std::uint64_t next = kFirstNewObject;
  const auto v = proceed(before, now, next);
  // "masa", the field and the status keep 1000, 1001 and 1002; the new
  // node's own id is taken, so it gets a fresh number.
  EXPECT_EQ(now.nodes[now.index.at(1001)].object, 1000u);
  EXPECT_EQ(now.nodes[now.index.at(1002)].object, 1001u);
  EXPECT_EQ(now.nodes[now.index.at(1003)].object, 1002u);
  const std::uint64_t new_one = now.nodes[now.index.at(1000)].object;
  EXPECT_EQ(new_one, kFirstNewObject);
  // Events carry object numbers, not node ids: the input is node 1002 in the new tree but is still
  // reported as 1001.
  const std::vector<Event> expected{ChildChange{1, true, 0, new_one},
                                    TextChange{1001, false, 0, 5, "a = 2"},
                                    FocusChange{1001, new_one}};
  EXPECT_EQ(v, expected);
  EXPECT_EQ(now.find_object(1000)->name, "masa");
  // Numbers of the old tree are not given to new nodes: 1000 was "masa".
  Snapshot other = by_position({{R::Button, "x"}}, 0);
  (void)proceed(now, other, next);
  // The counter carries on from the first call, which used up kFirstNewObject, so this button gets
  // the number after it.
  EXPECT_EQ(other.nodes[other.index.at(1000)].object, kFirstNewObject + 1);
}

TEST(Edit, DeletesThenInsertsAroundWhatStays) {
  struct Case {
    std::string before, now;
    std::vector<TextChange> expected;
  };
  // Each TextChange holds the node, whether text was inserted, the offset, the length and the
  // text. Among repeated letters the change is placed as late as possible: "aa" to "aaa" inserts
  // at 2, not 0. In UTF-8 "ñ" and "é" share their first byte, so a plain byte comparison would cut
  // inside the character.
  const Case cases[] = {
      {"", "", {}},
      {"peso", "peso ", {{1, true, 4, 1, " "}}},
      {"peso", "pes", {{1, false, 3, 1, "o"}}},
      {"abc", "axc", {{1, false, 1, 1, "b"}, {1, true, 1, 1, "x"}}},
      {"masa", "", {{1, false, 0, 4, "masa"}}},
      // Offsets and lengths count characters, and a cut never splits one.
      {"ñu", "ñau", {{1, true, 1, 1, "a"}}},
      {"añ", "aé", {{1, false, 1, 1, "ñ"}, {1, true, 1, 1, "é"}}},
      {"€x", "€€x", {{1, true, 1, 1, "€"}}},
      {"aa", "aaa", {{1, true, 2, 1, "a"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit(1, c.before, c.now), c.expected) << c.before << " -> " << c.now;
}

TEST(Subtexto, CountsCharactersAndClamps) {
  // In UTF-8 this word takes 7 bytes, so a byte count would fail here.
  EXPECT_EQ(characters("ñandú"), 5);
  EXPECT_EQ(char_range("ñandú", 1, 3), "an");
  // An end of -1 means up to the end of the text.
  EXPECT_EQ(char_range("ñandú", 3, -1), "dú");
  EXPECT_EQ(char_range("ñandú", 4, 99), "ú");
  // A start past the last character gives an empty string, even at 7, the length in bytes.
  EXPECT_EQ(char_range("ñandú", 7, 9), "");
  EXPECT_EQ(char_range("ñandú", -3, 1), "ñ");
  // An end before the start gives an empty string; the two are not swapped.
  EXPECT_EQ(char_range("ñandú", 3, 1), "");
}

}  // namespace
