/*
 * Checks that the hit queries, the focus order and the scroll chain accept an empty node list,
 * each answering with its own empty result: no node, the cursor `None` or an empty list.
 */
#include "mirvane/compositor/hit.hpp"

#include <gtest/gtest.h>

#include "mirvane/compositor/tests/pintura_fixture.hpp"

namespace mirvane::compositor::testing {
namespace {

using namespace render::hit;

TEST(Hit, EmptyListFindsNothing) {
  Lista l;
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 1, 1), std::nullopt);
  EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, 1, 1), CursorKind::None);
  EXPECT_EQ(hit_test_focusable(l.nodes, l.layout, 1, 1), std::nullopt);
  EXPECT_TRUE(hit_test_scroll_chain(l.nodes, l.layout, 1, 1).empty());
  EXPECT_TRUE(focus_order(l.nodes, l.layout).empty());
  EXPECT_TRUE(consume_scroll_chain(l.nodes, std::vector<std::size_t>{}, 3, 4).empty());
}

}  // namespace
}  // namespace mirvane::compositor::testing
