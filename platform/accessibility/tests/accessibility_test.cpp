/*
 * Checks that a tree is built only while an adapter is active. Callers pass a builder function to
 * update_if_active(), which runs it or returns false, and the recorder keeps each built tree and
 * forwards injected requests to the connected callbacks.
 */
#include "platform/accessibility/accessibility.hpp"

#include <gtest/gtest.h>

namespace platform::accessibility {
namespace {

TreeUpdate one_() {
  TreeUpdate a;
  Node n;
  n.role = Role::Window;
  n.add(Action::Click);
  a.nodes.emplace_back(1, n);
  return a;
}

TEST(Accessibility, NullAdapterNeverBuilds) {
  NullAdapter a;
  bool called = false;
  EXPECT_FALSE(a.update_if_active([&] {
    called = true;
    return one_();
  }));
  EXPECT_FALSE(called);
}

TEST(Accessibility, RecorderBuildsOnlyWhileActiveAndInjectsRequests) {
  RecordingAdapter a;
  int activations = 0, removals = 0;
  std::vector<ActionRequest> asked;
  // The callbacks go in the order activation, action request, deactivation.
  a.connect({[&] { ++activations; }, [&](const ActionRequest& p) { asked.push_back(p); },
             [&] { ++removals; }});
  int built = 0;
  auto build = [&] {
    ++built;
    return one_();
  };
  EXPECT_FALSE(a.update_if_active(build));
  a.activate();
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(a.update_if_active(build));
  EXPECT_EQ(built, 1);
  ASSERT_TRUE(a.last());
  EXPECT_TRUE(a.last()->nodes[0].second.supports(Action::Click));
  EXPECT_FALSE(a.last()->nodes[0].second.supports(Action::Focus));
  // The tree holds only node 1, so the request is passed on without checking its target.
  a.request_action({1000, Action::Click, std::nullopt});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, 1000u);
  a.deactivate();
  EXPECT_EQ(removals, 1);
  EXPECT_FALSE(a.update_if_active(build));
  // Deactivating keeps what was recorded, and the refused calls added nothing.
  EXPECT_EQ(a.updates().size(), 1u);
}

}  // namespace
}  // namespace platform::accessibility
