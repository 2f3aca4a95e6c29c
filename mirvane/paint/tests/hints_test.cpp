/*
 * Drives the boundary detector with hand-built node lists and checks which subtrees it names once
 * they have stayed the same long enough. The detector keeps its counts between calls, so each test
 * feeds one instance frame after frame and reads the last answer. The text line made from a
 * suggestion and the node census are checked on their own.
 */
#include "mirvane/paint/hints.hpp"

#include <gtest/gtest.h>

#include "mirvane/paint/tests/paint_fixture.hpp"

namespace mirvane::paint::hints {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using testing::NodeList;

// A root over a chain of `depth` nodes, then `leaves` leaves under the last.
NodeList still_tree(std::size_t subtree) {
  NodeList l;
  // The list holds subtree + 1 nodes: index 0 spans them all and index 1 spans the last `subtree`.
  // For 16 that is 17 and 16 nodes, so both reach a minimum of 16.
  l.add({0, 0, 400, 400}, subtree + 1);
  l.add({10, 10, 100, 100}, subtree + 1);
  for (std::size_t k = 1; k < subtree; ++k)
    l.add({10, 10, 5, 5}).background = view::Color{1, 0, 0, 1};
  return l;
}

std::vector<SugerenciaBoundary> frames(DetectorBoundaries& d, const NodeList& l, int n,
                                       std::optional<std::size_t> hovered = std::nullopt) {
  std::vector<SugerenciaBoundary> last;
  // Only the last frame's suggestions survive; earlier ones are dropped.
  for (int k = 0; k < n; ++k) last = d.observar(l.nodes, l.layout, hovered, std::nullopt);
  return last;
}

TEST(Detector, SixteenStillNodesFromTheThirtiethFrameOuterOnly) {
  DetectorBoundaries d = DetectorBoundaries::new_();
  const NodeList l = still_tree(16);
  EXPECT_TRUE(frames(d, l, 28).empty());
  // Frame 29: only the whole tree (17 nodes) was tracked from the start too,
  // so both reach 30 together; only the outer one is named.
  const auto s = frames(d, l, 2);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].indice, 0u);
  EXPECT_EQ(s[0].nodos, 17u);
  EXPECT_EQ(s[0].cuadros_quieto, 30u);
  EXPECT_EQ(frames(d, l, 1).at(0).cuadros_quieto, 31u);
}

// Here even the whole tree has only 15 nodes, so 40 still frames do not help.
TEST(Detector, FifteenNodesAreTooFew) {
  DetectorBoundaries d = DetectorBoundaries::new_();
  EXPECT_TRUE(frames(d, still_tree(14), 40).empty());
}

TEST(Detector, BoundariesOpacityAndHoverAreNotSuggested) {
  for (int variant = 0; variant < 3; ++variant) {
    NodeList l = still_tree(20);
    std::optional<std::size_t> hovered;
    if (variant == 0) l.rare(0).repaint_boundary = 1;
    if (variant == 1) l.nodes[0].opacity = 0.5f;
    // Node 5 lies inside both large subtrees, so hovering it rules out both.
    if (variant == 2) hovered = 5;
    DetectorBoundaries d = DetectorBoundaries::con(16, 3);
    const auto s = frames(d, l, 5, hovered);
    // The node with opacity may itself be named; nothing inside it is.
    if (variant == 1) {
      ASSERT_EQ(s.size(), 1u);
      EXPECT_EQ(s[0].indice, 0u);
      l.nodes[0].radius = 1;  // the root changes: its inside stays unnamed
      EXPECT_TRUE(frames(d, l, 1).empty());
    } else {
      EXPECT_TRUE(s.empty()) << variant;
    }
  }
}

TEST(Detector, ChangeRestartsTheCount) {
  DetectorBoundaries d = DetectorBoundaries::con(2, 3);
  NodeList l = still_tree(4);
  frames(d, l, 2);
  // Node 3 is inside both candidates. The changed frame counts as 1, so the limit of 3 is met on
  // the third frame from here.
  l.nodes[3].background = view::Color{0, 1, 0, 1};
  EXPECT_TRUE(frames(d, l, 2).empty());
  EXPECT_EQ(frames(d, l, 1).size(), 1u);
  d.clear();
  EXPECT_TRUE(frames(d, l, 1).empty());
}

TEST(Describir, LineWithLabelCutAtCharacters) {
  SugerenciaBoundary s;
  s.indice = 3;
  s.nodos = 40;
  s.rect = {10.4f, 20.6f, 100, 50};
  s.cuadros_quieto = 31;
  EXPECT_EQ(describir(s),
            "  nodo 3 \u00b7 40 nodos \u00b7 (10,21 100\u00d750) \u00b7 31 cuadros quieto");
  // The label has 30 characters in 33 bytes; 28 characters are kept, and no two-byte letter is
  // split.
  s.etiqueta = std::string(27, 'a') + "\u00f1\u00f1\u00f1";
  EXPECT_EQ(describir(s).substr(describir(s).find("\u00ab")),
            "\u00ab" + std::string(27, 'a') + "\u00f1\u00bb");
}

TEST(CensoRec, CountsNodesAndRareBlocks) {
  using V = view::View<int>;
  std::vector<V> kids;
  kids.push_back(V().radius(1));
  kids.push_back(V().repaint_boundary(3));
  ViewCounts c;
  censo_rec(V().children(std::move(kids)), c);
  // The parent counts too, and of the two children only the one with a repaint boundary needs a
  // rare block.
  EXPECT_EQ(c.nodes, 3u);
  EXPECT_EQ(c.rare, 1u);
}

}  // namespace
}  // namespace mirvane::paint::hints
