/*
 * Mounted lists are built by hand, without a window, and turned into accessibility trees by
 * `build_tree`; nodes are then looked up by id to check roles, labels, bounds, focus and offered
 * actions. The same lists go to `accion_propia`, `accion_externa` and `field_edit`, whose answers
 * are plain ints, so an expected message is just a number. Ids tie the two directions together:
 * the window is 1, mounted node i is 1000 + i, and nodes of a widget's or model's subtree start at
 * `kExternal`, with `kPerHost` ids set aside for each host.
 */
#include "mirvane/runtime/a11y/a11y.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace mirvane::runtime::a11y {
namespace {

using N = MountedNode<int>;
using view::SemanticsSpec;

// A hand-built mounted list with rectangles.
struct List {
  // In tree order, a parent right before its descendants. Growing the vector can move the nodes,
  // so a reference returned by `add` must not be used after the next `add`.
  std::vector<N> nodes;
  layout::ComputedLayout layout;

  // `end` is the index just past the node's last descendant, given before those descendants exist:
  // `add(3)` on an empty list covers nodes 0, 1 and 2. Zero makes a leaf. With no rectangle the
  // node gets no entry in the layout.
  N& add(std::size_t end = 0, std::optional<layout::Rect> r = layout::Rect{0, 0, 100, 40}) {
    const std::size_t i = nodes.size();
    N& n = nodes.emplace_back();
    // The key into `layout`, counted from 1; not the id the node has in the accessibility tree,
    // which for index 0 is 1000.
    n.id = i + 1;
    n.subtree_end = end == 0 ? i + 1 : end;
    if (r) layout.insert(n.id, *r);
    return n;
  }
  static view::ViewRare<int>& rare(N& n) {
    if (!n.rare_block) n.rare_block = std::make_unique<view::ViewRare<int>>();
    return *n.rare_ptr();
  }
  static SemanticsSpec& sem(N& n, Role r = Role::None) {
    // Later calls keep the spec and its other fields but set the role again, so a call without a
    // role puts it back to `None`.
    if (!n.semantics) n.semantics.emplace();
    n.semantics->role = r;
    return *n.semantics;
  }
};

std::map<std::uint64_t, pa::Node> by_id(const pa::TreeUpdate& u) {
  std::map<std::uint64_t, pa::Node> m;
  // A repeated id fails the test here, so every test that goes through this map also checks that
  // ids are unique.
  for (const auto& [id, n] : u.nodes) EXPECT_TRUE(m.emplace(id, n).second) << "repeated " << id;
  return m;
}

// An arbitrary tree id; `build_tree` has to hand it back unchanged.
const std::array<std::uint8_t, 16> kId{7};

// `foco` is an index into the mounted list, not a tree id. No source of model trees is passed.
pa::TreeUpdate ext_tree(const List& l, std::optional<std::size_t> foco = std::nullopt) {
  return build_tree(l.nodes, l.layout, foco, "ventana", kId);
}

TEST(A11y, EmptyListIsTheRootAlone) {
  List l;
  const auto u = ext_tree(l);
  ASSERT_EQ(u.nodes.size(), 1u);
  EXPECT_EQ(u.nodes[0].first, 1u);
  EXPECT_EQ(u.nodes[0].second.role, pa::Role::Window);
  EXPECT_EQ(u.nodes[0].second.label, "ventana");
  EXPECT_TRUE(u.nodes[0].second.children.empty());
  EXPECT_EQ(u.focus, 1u);
  EXPECT_EQ(u.tree_id, kId);
  EXPECT_EQ(u.tree.root, 1u);
}

// Hiding node 0 hides its whole range, 0 to 2, so nothing is left under the window.
TEST(A11y, HiddenRootLeavesOutEverything) {
  List l;
  List::sem(l.add(3)).hidden = true;
  l.add();
  l.add();
  const auto u = ext_tree(l, 1);
  ASSERT_EQ(u.nodes.size(), 1u);
  EXPECT_TRUE(u.nodes[0].second.children.empty());
  // The runtime focus lies in the hidden subtree: as if there were none.
  EXPECT_EQ(u.focus, 1u);
}

TEST(A11y, RoleTable) {
  struct Case {
    std::optional<Role> role;
    pa::Role expected;
  };
  const std::vector<Case> cases{{Role::Button, pa::Role::Button},
                                {Role::TextArea, pa::Role::MultilineTextInput},
                                {Role::ProgressBar, pa::Role::ProgressIndicator},
                                {Role::Splitter, pa::Role::Splitter},
                                {Role::None, pa::Role::GenericContainer},
                                {std::nullopt, pa::Role::GenericContainer}};
  List l;
  // One more than the cases, for the parent itself: six cases give the range 0 to 6 and the
  // children ids 1001 to 1006.
  l.add(cases.size() + 1);
  for (const Case& c : cases) {
    N& n = l.add();
    // The last case leaves the node without semantics at all, which must read the same as a spec
    // whose role is `None`.
    if (c.role) List::sem(n, *c.role);
  }
  const auto m = by_id(ext_tree(l));
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(m.at(1001 + i).role, cases[i].expected) << i;
  EXPECT_EQ(m.at(1000).children.size(), cases.size());
  EXPECT_EQ(role_of_byte(200), pa::Role::GenericContainer);
  EXPECT_TRUE(es_campo(Role::TextInput));
  EXPECT_FALSE(es_campo(std::nullopt));
}

// A button without a click of its own borrows its child's, but only when there is a single
// candidate. With two, the action is neither offered nor answered, since choosing one would be a
// guess.
TEST(A11y, ButtonActsThroughItsOnePlainChild) {
  for (std::size_t hijos : {1u, 2u}) {
    List l;
    List::sem(l.add(hijos + 2), Role::Button);
    for (std::size_t k = 0; k < hijos; ++k) l.add().on_click = 40 + static_cast<int>(k);
    const auto m = by_id(ext_tree(l));
    EXPECT_EQ(m.at(1000).supports(pa::Action::Click), hijos == 1) << hijos;
    const auto msg = accion_propia(l.nodes, l.layout, 0, pa::Action::Click);
    EXPECT_EQ(msg, hijos == 1 ? std::optional<int>(40) : std::nullopt);
  }
}

TEST(A11y, ExpandableNodeOffersExpandNotCollapse) {
  List l;
  N& n = l.add();
  // Collapsed, so only Expand would change anything; Collapse gets no message.
  List::sem(n, Role::TreeItem).expanded = false;
  List::rare(n).on_click_at = view::make_callback<std::optional<int>(float, float, float, float)>(
      [](float x, float y, float, float) { return std::optional<int>(int(x) * 1000 + int(y)); });
  const auto m = by_id(ext_tree(l));
  EXPECT_TRUE(m.at(1000).supports(pa::Action::Click));
  EXPECT_TRUE(m.at(1000).supports(pa::Action::Expand));
  EXPECT_FALSE(m.at(1000).supports(pa::Action::Collapse));
  EXPECT_EQ(m.at(1000).expanded, false);
  EXPECT_EQ(accion_propia(l.nodes, l.layout, 0, pa::Action::Collapse), std::nullopt);
  // A click at the centre of its 100 × 40 rect.
  EXPECT_EQ(accion_propia(l.nodes, l.layout, 0, pa::Action::Expand), 50 * 1000 + 20);
  EXPECT_EQ(accion_propia(l.nodes, l.layout, 0, pa::Action::Focus), std::nullopt);
}

TEST(A11y, LabelsAndTexts) {
  List l;
  l.add(5);
  N& a = l.add();
  // The explicit label must win over the node's own text, set just below.
  List::sem(a, Role::Label).label.emplace("etiqueta");
  a.text.emplace();
  a.text->text = "texto";
  N& b = l.add();
  List::sem(b, Role::Image);
  List::rare(b).alt_text = "alt";
  N& c = l.add();
  c.text.emplace();
  // The byte FF is not valid UTF-8; the label must carry U+FFFD (EF BF BD) in its place.
  c.text->text = "solo\xFF";
  N& d = l.add();
  List::sem(d).label.emplace("x");
  List::sem(d).checked = true;
  List::sem(d).disabled = true;
  List::rare(d).focus_key = 9;
  const auto m = by_id(ext_tree(l));
  EXPECT_EQ(m.at(1001).label, "etiqueta");
  EXPECT_EQ(m.at(1002).label, "alt");
  EXPECT_EQ(m.at(1003).label, "solo\xEF\xBF\xBD");
  EXPECT_EQ(m.at(1004).checked, true);
  EXPECT_TRUE(m.at(1004).disabled);
  EXPECT_TRUE(m.at(1004).supports(pa::Action::Focus));
  EXPECT_EQ(m.at(1001).bounds, (pa::Bounds{0, 0, 100, 40}));
}

// A node's own `focused` counts only while the runtime names no focus: first node 1 is reported,
// then the runtime's index 2 overrides it.
TEST(A11y, FocusFromRuntimeOrSemantics) {
  List l;
  l.add(3);
  List::sem(l.add()).focused = true;
  l.add();
  EXPECT_EQ(ext_tree(l).focus, 1001u);
  EXPECT_EQ(ext_tree(l, 2).focus, 1002u);
}

std::shared_ptr<const wire_escena::ArbolAccesible> widget() {
  auto a = std::make_shared<wire_escena::ArbolAccesible>();
  a->nodos.resize(5);
  a->nodos[0].hijos = {1, 2, 2, 0};  // a repeat and a backward link
  a->nodos[1].hijos = {3};           // in index order, node 1 claims 3 first
  a->nodos[2].hijos = {1, 3};        // both already have a parent
  a->nodos[3].rol = static_cast<std::uint8_t>(Role::TextInput);
  // Relative to the host's corner, not to the window.
  a->nodos[3].x = 10;
  a->nodos[3].y = 4;
  a->nodos[3].w = 20;
  a->nodos[3].h = 10;
  a->nodos[1].accionable = true;
  // Already open, so this node offers Collapse and has no answer to Expand.
  a->nodos[1].expandido = true;
  a->foco = 3;
  // Node 4 is never reached.
  return a;
}

TEST(A11y, WidgetSubtreeStaysATree) {
  List l;
  N& host = l.add(0, layout::Rect{100, 200, 50, 30});
  List::rare(host).a11y_tree = widget();
  List::rare(host).on_click_at =
      view::make_callback<std::optional<int>(float, float, float, float)>(
          [](float x, float y, float, float) {
            // Packs the point into one number, x * 1000 + y. It arrives in the host's coordinates:
            // the centre of node 3 is (10 + 20/2, 4 + 10/2) = (20, 9), giving 20009 wherever the
            // host stands.
            return std::optional<int>(int(x) * 1000 + int(y));
          });
  const auto u = ext_tree(l);
  const auto m = by_id(u);
  // The host is mounted node 0, so its block begins at `kExternal` itself.
  const std::uint64_t b = kExternal;
  EXPECT_EQ(m.at(1000).children, std::vector<std::uint64_t>{b});
  // Each node keeps the first parent that claims it. Node 0 takes 1 and 2, its second 2 and its
  // link to itself are dropped, node 1 takes 3, and node 2 is left with none.
  EXPECT_EQ(m.at(b).children, (std::vector<std::uint64_t>{b + 1, b + 2}));
  EXPECT_EQ(m.at(b + 1).children, std::vector<std::uint64_t>{b + 3});
  EXPECT_TRUE(m.at(b + 2).children.empty());
  EXPECT_FALSE(m.contains(b + 4));
  // Left, top, right, bottom in the window: 100 + 10, 200 + 4, then the size of 20 × 10 added.
  EXPECT_EQ(m.at(b + 3).bounds, (pa::Bounds{110, 204, 130, 214}));
  EXPECT_TRUE(m.at(b + 3).supports(pa::Action::Focus));
  EXPECT_TRUE(m.at(b + 1).supports(pa::Action::Collapse));
  EXPECT_EQ(u.focus, b + 3);
  // Focus on the text field clicks at its centre, though not `enfocable`.
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + 3, pa::Action::Focus), 20 * 1000 + 9);
  // Refused for different reasons: node 3 is not `accionable`, node 1 is already expanded, index 9
  // is past the widget's five nodes, `kPerHost` further on belongs to a host that is not mounted,
  // and this host has no scroll callback.
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + 3, pa::Action::Click), std::nullopt);
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + 1, pa::Action::Expand), std::nullopt);
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + 9, pa::Action::Click), std::nullopt);
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + kPerHost, pa::Action::Click), std::nullopt);
  EXPECT_EQ(accion_externa(l.nodes, l.layout, b + 1, pa::Action::ScrollIntoView), std::nullopt);
}

TEST(A11y, IdsThatMapToNoNode) {
  // Mounted ids stop below `kExternal`, so an id from a subtree must not be taken for a mounted
  // index.
  EXPECT_EQ(mounted_idx_for(999), std::nullopt);
  EXPECT_EQ(mounted_idx_for(1000), 0u);
  EXPECT_EQ(mounted_idx_for(kExternal), std::nullopt);
  List l;
  l.add().on_click = 1;
  EXPECT_EQ(accion_propia(l.nodes, l.layout, 5, pa::Action::Click), std::nullopt);
  EXPECT_EQ(accion_propia(l.nodes, l.layout, 0, pa::Action::Click), 1);
}

}  // namespace
}  // namespace mirvane::runtime::a11y

namespace mirvane::runtime::a11y {
namespace {

// What a screen reader needs beyond roles and labels: an item's selection,
// an error, a field's caret and selection, an announcement; a node the
// runtime's focus does not know takes the focus action through its own
// message, and a field's edits become its own messages.
TEST(A11y, SelectionErrorCaretAnnouncementAndTheFieldsOwnRequests) {
  List l;
  l.add(3);
  auto& item = List::sem(l.add(), Role::ListItem);
  item.selected = true;
  item.invalid = true;
  N& campo = l.add();
  auto& s = List::sem(campo, Role::TextInput);
  // The ends are deliberately out of order: a backward selection must reach the tree as given, not
  // sorted.
  s.text_selection = view::TextSelection{4, 1};
  s.announce = view::Announcement{3, "guardado"};
  List::rare(campo).on_a11y_focus = 42;
  List::rare(campo).a11y_text_edit = view::make_callback<std::optional<int>(const view::TextEdit&)>(
      [](const view::TextEdit& e) -> std::optional<int> {
        // Encodes the range and whether text came with it: deleting 1 to 3 gives 103, inserting at
        // 0 gives 10000.
        return static_cast<int>(e.from * 100 + e.to) + (e.text ? 10000 : 0);
      });
  const auto m = by_id(ext_tree(l));
  EXPECT_EQ(m.at(1001).selected, true);
  EXPECT_TRUE(m.at(1001).invalid);
  EXPECT_FALSE(m.at(1001).checked);
  EXPECT_EQ(m.at(1002).text_selection, (pa::TextSelection{4, 1}));
  EXPECT_EQ(m.at(1002).announcement, (pa::Announcement{3, "guardado"}));
  EXPECT_TRUE(m.at(1002).supports(pa::Action::Focus));
  EXPECT_FALSE(m.at(1000).selected);
  EXPECT_EQ(field_edit(l.nodes, 2, pa::TextEdit{1, 3, std::nullopt}), 103);
  EXPECT_EQ(field_edit(l.nodes, 2, pa::TextEdit{0, 0, "x"}), 10000);
  // Node 1 has no edit callback and index 9 is past the list; both give no message.
  EXPECT_EQ(field_edit(l.nodes, 1, pa::TextEdit{0, 0, "x"}), std::nullopt);
  EXPECT_EQ(field_edit(l.nodes, 9, pa::TextEdit{0, 0, "x"}), std::nullopt);
}

// A node whose children come from the model: they replace its mounted
// descendants (a few of many, say), its own node 0 is the host itself, and
// the model's focus is the window's while no earlier node claims one.
TEST(A11y, ModelTreeStandsForTheMountedDescendants) {
  List l;
  l.add(4, layout::Rect{10, 20, 500, 400});  // 0: the host
  List::sem(l.add(), Role::ListItem);
  l.add(4);                                            // 2: a mounted descendant's subtree
  l.add();                                             // 3
  // Outside the host's range, so it stays in the tree, and it claims the focus too; being later
  // than the host, it loses to the model's `foco`.
  List::sem(l.add(), Role::TextInput).focused = true;  // 4: after the host
  List::rare(l.nodes[0]).a11y_model_tree = 9;
  auto arbol = std::make_shared<wire_escena::ArbolAccesible>();
  arbol->nodos.resize(4);
  arbol->nodos[0].hijos = {1, 2, 3};
  for (std::uint32_t k = 1; k < 4; ++k) {
    arbol->nodos[k].rol = static_cast<std::uint8_t>(Role::ListItem);
    arbol->nodos[k].etiqueta = "n" + std::to_string(k);
    arbol->nodos[k].seleccionado = k == 2;
    // Beyond the host's width of 500 from the first item on. Node 3 lands at x = 10 + 3000 and y =
    // 20, with no size, and must not be clipped away.
    arbol->nodos[k].x = 1000.0f * static_cast<float>(k);
    arbol->nodos[k].accionable = true;
  }
  arbol->nodos[3].invalido = true;
  arbol->foco = 2;
  std::vector<std::uint64_t> pedidas;
  const ModelTrees desde_modelo = [&](std::uint64_t key) {
    // Records each request, to show that the model is asked exactly once, with the key the host
    // names.
    pedidas.push_back(key);
    return arbol;
  };
  const auto u = build_tree(l.nodes, l.layout, std::nullopt, "ventana", kId, desde_modelo);
  EXPECT_EQ(pedidas, std::vector<std::uint64_t>{9});
  const auto m = by_id(u);
  const std::uint64_t b = kExternal + 0 * kPerHost;
  EXPECT_EQ(m.at(kBase).children, (std::vector<std::uint64_t>{b + 1, b + 2, b + 3}));
  // Gone are the host's three mounted descendants and the model's node 0, whose place the host
  // takes under its own id.
  for (std::uint64_t id : {kBase + 1, kBase + 2, kBase + 3, b}) EXPECT_FALSE(m.contains(id)) << id;
  EXPECT_TRUE(m.contains(kBase + 4));
  EXPECT_EQ(m.at(b + 2).label, "n2");
  EXPECT_EQ(m.at(b + 2).selected, true);
  EXPECT_EQ(m.at(b + 1).selected, false);
  EXPECT_TRUE(m.at(b + 3).invalid);
  EXPECT_TRUE(m.at(b + 1).supports(pa::Action::Click));
  // Off the host's rectangle as the model places it: still listed.
  EXPECT_EQ(m.at(b + 3).bounds, (pa::Bounds{3010, 20, 3010, 20}));
  EXPECT_EQ(u.focus, b + 2);
  // Without a tree from the model, the mounted ones count.
  const auto sin = by_id(build_tree(l.nodes, l.layout, std::nullopt, "ventana", kId));
  // Direct children only: node 3 belongs to node 2, whose range covers it.
  EXPECT_EQ(sin.at(kBase).children, (std::vector<std::uint64_t>{kBase + 1, kBase + 2}));
  EXPECT_FALSE(sin.contains(b + 1));
}

}  // namespace
}  // namespace mirvane::runtime::a11y
