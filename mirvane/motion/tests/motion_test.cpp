// Enter, exit, swap and size tweens, hero glides and ripples, all on fixed
// instants.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "mirvane/motion/anim.hpp"
#include "mirvane/motion/hero.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::motion {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::hit;
using namespace mirvane::paint::testing;

using namespace std::chrono_literals;
using motion::anim::AnimRegistry;
using motion::anim::Instant;
using scene::Affine;
using testing::NodeList;

// Instants are fixed offsets from here, so no test reads the clock and T0 differs from a
// default-constructed Instant.
const Instant T0 = Instant{} + 1000s;
constexpr view::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

// Identity easing, so expected values follow straight from elapsed / duration: 50ms of 100ms is
// 0.5.
float linear(float t) { return t; }

// A one-node list whose node carries `spec`.
NodeList one_node(const view::AnimSpec& spec, std::optional<view::Color> bg = std::nullopt) {
  NodeList l;
  l.add({10, 20, 100, 50});
  l.rare(0).anim = spec;
  l.nodes[0].background = bg;
  return l;
}

// Enter, exit and swap stay at their defaults here; a test that needs one turns it on itself.
view::AnimSpec spec_for(std::uint64_t key, view::Duration d = 100ms) {
  view::AnimSpec s;
  s.key = key;
  s.duration = d;
  s.easing = linear;
  return s;
}

// The middle row fits 1 - (1 - t)^3: at 0.5 that is 1 - 0.125 = 0.875. Inputs outside 0 to 1 clamp
// to the ends and NaN gives 0, so a bad progress value cannot push a tween past its start or
// target.
TEST(EaseOutCubic, Table) {
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(0.5f), 0.875f);
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(-3.0f), 0.0f);
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(7.0f), 1.0f);
  EXPECT_FLOAT_EQ(motion::anim::ease_out_cubic(std::nanf("")), 0.0f);
}

// On first sight there is no earlier value to blend from, so without `enter` the node keeps its
// declared colour and opacity and nothing is reported as running.
TEST(AnimRegistry, FirstSightWithoutEnterIsDrawnAsDeclared) {
  AnimRegistry reg;
  NodeList l = one_node(spec_for(1), kRed);
  l.nodes[0].opacity = 0.25f;
  EXPECT_FALSE(reg.reconcile(l.nodes, T0));
  EXPECT_EQ(l.nodes[0].background, kRed);
  EXPECT_EQ(l.nodes[0].opacity, 0.25f);
}

TEST(AnimRegistry, EnterFadesInOverItsDuration) {
  AnimRegistry reg;
  view::AnimSpec s = spec_for(1, 200ms);
  s.enter = true;
  s.easing = motion::anim::ease_out_cubic;
  struct Case {
    view::Duration t;
    float opacity;
    bool running;
  };
  // The rows share one registry and must stay in time order: the 0ms row starts the tween that the
  // later ones sample. At 100ms of 200ms progress is 0.5, which the cubic easing turns into 0.875.
  for (const Case& c : {Case{0ms, 0.0f, true}, Case{100ms, 0.875f, true}, Case{200ms, 1.0f, false},
                        Case{300ms, 1.0f, false}}) {
    // A new list for each row, because reconcile writes the shown opacity into the nodes; a reused
    // list would hand that blended value back as the declared one.
    NodeList l = one_node(s);
    EXPECT_EQ(reg.reconcile(l.nodes, T0 + c.t), c.running) << c.t.count();
    // Settled, the node is drawn as declared: no opacity, that is 1.
    EXPECT_EQ(l.nodes[0].opacity.has_value(), c.running) << c.t.count();
    EXPECT_NEAR(l.nodes[0].opacity.value_or(1.0f), c.opacity, 1e-5) << c.t.count();
  }
}

TEST(AnimRegistry, RetargetStartsFromTheShownColour) {
  AnimRegistry reg;
  NodeList a = one_node(spec_for(1), kRed);
  reg.reconcile(a.nodes, T0);
  NodeList b = one_node(spec_for(1), kBlue);
  // Same instant as the first sight: the target is now blue but progress is 0, so the call reports
  // a running tween while the node still shows red.
  EXPECT_TRUE(reg.reconcile(b.nodes, T0));
  EXPECT_EQ(b.nodes[0].background, kRed);  // the tween starts where it was
  NodeList c = one_node(spec_for(1), kGreen);
  // Halfway from red to blue the shown colour is (0.5, 0, 0.5). Changing the target to green
  // starts a new tween from that colour, so nothing jumps on screen.
  EXPECT_TRUE(reg.reconcile(c.nodes, T0 + 50ms));
  // Purple at that instant, not red.
  const view::Color shown = *c.nodes[0].background;
  EXPECT_NEAR(shown.r, 0.5f, 1e-5);
  EXPECT_NEAR(shown.b, 0.5f, 1e-5);
  EXPECT_NEAR(shown.g, 0.0f, 1e-5);
  NodeList d = one_node(spec_for(1), kGreen);
  // 50ms into the second tween: red is halfway from 0.5 to 0, that is 0.25, and green halfway from
  // 0 to 1.
  reg.reconcile(d.nodes, T0 + 100ms);
  EXPECT_NEAR(d.nodes[0].background->r, 0.25f, 1e-5);
  EXPECT_NEAR(d.nodes[0].background->g, 0.5f, 1e-5);
  NodeList e = one_node(spec_for(1), kGreen);
  // The full 100ms counts from the retarget at 50ms, so the end is at 150ms and the colour is then
  // exactly the declared one.
  EXPECT_FALSE(reg.reconcile(e.nodes, T0 + 150ms));
  EXPECT_EQ(e.nodes[0].background, kGreen);
}

TEST(AnimRegistry, ColourToNoneJumpsAndOpacityToNoneBlendsTowardOne) {
  AnimRegistry reg;
  NodeList a = one_node(spec_for(1), kRed);
  a.nodes[0].opacity = 0.5f;
  reg.reconcile(a.nodes, T0);
  NodeList b = one_node(spec_for(1));
  EXPECT_TRUE(reg.reconcile(b.nodes, T0 + 10ms));
  NodeList c = one_node(spec_for(1));
  // The change was seen at 10ms, so this is half of the 100ms. A missing opacity means 1, and
  // halfway from 0.5 to 1 is 0.75; a missing colour has no such neutral value to blend toward, so
  // the background is gone at once.
  reg.reconcile(c.nodes, T0 + 60ms);
  EXPECT_FALSE(c.nodes[0].background);
  ASSERT_TRUE(c.nodes[0].opacity);
  EXPECT_NEAR(*c.nodes[0].opacity, 0.75f, 1e-5);
}

TEST(AnimRegistry, ZeroDurationsEndEverythingAtOnce) {
  AnimRegistry reg;
  view::AnimSpec s = spec_for(1, 0ms);
  s.enter = true;
  s.exit = true;
  NodeList a = one_node(s, kRed);
  EXPECT_FALSE(reg.reconcile(a.nodes, T0));
  EXPECT_EQ(a.nodes[0].opacity, std::nullopt);  // settled on the declared value
  // A zero duration does not exempt an exit node from being captured; it is due like one that
  // fades.
  EXPECT_EQ(reg.live_exit_nodes(a.nodes, T0).size(), 1u);
  // The snapshot is stored while the node is still mounted, since the reconcile that finds it gone
  // has nothing left to draw it from.
  reg.store_live_exit_en(1, scene::Scene{}, 0, 0, s, T0);
  // The node leaves: its ghost is done at once and never drawn.
  NodeList empty_list;
  EXPECT_FALSE(reg.reconcile(empty_list.nodes, T0));
  EXPECT_TRUE(reg.ghosts.empty());
  // A fading ghost of zero duration that still exists is not drawn.
  motion::anim::Ghost g;
  g.start = T0;
  // Put into the map directly, because reconcile has just dropped the finished ghost of key 1 and
  // would do the same with this one.
  reg.ghosts.emplace(2, std::move(g));
  scene::Scene scene;
  // The result is true although no draw tag is added, so it does not mean that something was
  // painted.
  EXPECT_TRUE(reg.replay_ghosts(scene, T0, 100, 100));
  EXPECT_TRUE(scene.encoding().draw_tags.empty());
}

TEST(AnimRegistry, SnapshotsRefreshEvery120ms) {
  AnimRegistry reg;
  view::AnimSpec s = spec_for(7);
  s.exit = true;
  NodeList l = one_node(s);
  // With no snapshot stored yet, the exit node is due at once.
  ASSERT_EQ(reg.live_exit_nodes(l.nodes, T0).size(), 1u);
  reg.store_live_exit_en(7, scene::Scene{}, 60, 45, s, T0);
  EXPECT_TRUE(reg.live_exit_nodes(l.nodes, T0 + 100ms).empty());
  // The limit is inclusive: 119ms after the last store is too early, 120ms is due. live_exit_nodes
  // follows the same age, empty at 100ms and listing the node again at 120ms.
  EXPECT_FALSE(reg.toca_refrescar(7, T0 + 119ms));
  EXPECT_TRUE(reg.toca_refrescar(7, T0 + 120ms));
  const auto due = reg.live_exit_nodes(l.nodes, T0 + 120ms);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], (AnimRegistry::PendingExit{0, 1, 7}));
}

TEST(AnimRegistry, ExitNodeThatReturnsEndsItsGhost) {
  AnimRegistry reg;
  view::AnimSpec s = spec_for(3, 200ms);
  s.exit = true;
  NodeList l = one_node(s);
  reg.reconcile(l.nodes, T0);
  scene::Scene snap;
  // The snapshot needs real content, or the draw tags checked below would be empty whether or not
  // the ghost was replayed.
  snap.fill(scene::Fill::NonZero, Affine::identity(), kRed, std::nullopt,
            scene::Rect{0, 0, 10, 10});
  reg.store_live_exit_en(3, std::move(snap), 5, 5, s, T0);
  NodeList empty_list;
  // Key 3 is missing from this list, so its stored snapshot becomes a ghost whose 200ms fade
  // starts now, at 10ms.
  EXPECT_TRUE(reg.reconcile(empty_list.nodes, T0 + 10ms));
  EXPECT_EQ(reg.ghosts.size(), 1u);
  scene::Scene frame;
  // 40ms into the 200ms fade, so the ghost is still visible.
  reg.replay_ghosts(frame, T0 + 50ms, 100, 100);
  EXPECT_FALSE(frame.encoding().draw_tags.empty());
  NodeList back = one_node(s);
  // The fade would last until 210ms; at 60ms the ghost can be gone only because its key is mounted
  // again. Otherwise the node would be drawn together with its own fading copy.
  reg.reconcile(back.nodes, T0 + 60ms);
  EXPECT_TRUE(reg.ghosts.empty());
}

TEST(AnimRegistry, SwapUnderPaintsTheOldContentUnderneathOnly) {
  AnimRegistry reg;
  view::AnimSpec s = spec_for(4, 200ms);
  s.swap_key = 1;
  s.swap_under = true;
  s.swap_fade = true;
  NodeList a = one_node(s);
  reg.reconcile(a.nodes, T0);
  scene::Scene snap;
  snap.fill(scene::Fill::NonZero, Affine::identity(), kRed, std::nullopt,
            scene::Rect{0, 0, 10, 10});
  reg.store_live_exit_en(4, std::move(snap), 0, 0, s, T0);
  // The node keeps key 4 and changes just its swap key, so the old content becomes a ghost
  // although the node has not left the list.
  s.swap_key = 2;
  NodeList b = one_node(s);
  EXPECT_TRUE(reg.reconcile(b.nodes, T0 + 50ms));
  EXPECT_EQ(b.nodes[0].opacity, 0.0f);  // the new content fades in
  ASSERT_EQ(reg.ghosts.size(), 1u);
  // Runs after reconcile, which makes the ghost, and before replay_ghosts: it hands the ghost to
  // its node as an underlay and records the key.
  reg.prepare_underlays(b.nodes, T0 + 100ms);
  EXPECT_TRUE(b.nodes[0].underlay);
  EXPECT_EQ(reg.underlay_keys, std::vector<std::uint64_t>{4});
  scene::Scene frame;
  // The ghost is still alive, hence true, but key 4 is among the underlay keys. Drawing it here
  // too would put the old content on top of the new.
  EXPECT_TRUE(reg.replay_ghosts(frame, T0 + 100ms, 100, 100));
  EXPECT_TRUE(frame.encoding().draw_tags.empty());
}

TEST(AnimRegistry, RepeatedKeysDoNotHideAStaleEntry) {
  AnimRegistry reg;
  view::AnimSpec k = spec_for(1), j = spec_for(2, 100ms);
  j.enter = true;
  NodeList both;
  both.add({0, 0, 10, 10});
  both.add({0, 0, 10, 10});
  both.rare(0).anim = k;
  both.rare(1).anim = j;
  reg.reconcile(both.nodes, T0);
  // K twice and no J: two keys seen, two entries, yet J must go.
  NodeList twice;
  twice.add({0, 0, 10, 10});
  twice.add({0, 0, 10, 10});
  twice.rare(0).anim = k;
  twice.rare(1).anim = k;
  reg.reconcile(twice.nodes, T0 + 200ms);
  EXPECT_FALSE(reg.entries.contains(2));
  // J comes back and enters again.
  NodeList again = one_node(j);
  // Had the entry for key 2 survived, this would not be a first sight and the enter fade would not
  // start again from 0.
  EXPECT_TRUE(reg.reconcile(again.nodes, T0 + 300ms));
  EXPECT_EQ(again.nodes[0].opacity, 0.0f);
}

TEST(AnimRegistry, NanPropertySettles) {
  AnimRegistry reg;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NodeList a = one_node(spec_for(1), view::Color{nan, 0, 0, 1});
  reg.reconcile(a.nodes, T0);
  NodeList b = one_node(spec_for(1), view::Color{nan, 0, 0, 1});
  // NaN compares unequal to itself, so a plain comparison would see a new target in each frame and
  // restart the tween without end. Reporting false shows that NaN followed by NaN counts as
  // unchanged.
  EXPECT_FALSE(reg.reconcile(b.nodes, T0 + 1ms));
  // A NaN start value blends into the new target without reaching it.
  NodeList c = one_node(spec_for(1), kBlue);
  reg.reconcile(c.nodes, T0 + 2ms);
  NodeList d = one_node(spec_for(1), kBlue);
  // Half of the tween that began at 2ms. Plain interpolation from a NaN start would still give NaN
  // here.
  reg.reconcile(d.nodes, T0 + 52ms);
  EXPECT_TRUE(std::isfinite(d.nodes[0].background->r));
}

TEST(AnimRegistry, GhostMovesTowardExitToAboutItsPivot) {
  motion::anim::Ghost g;
  g.exit_to = Affine::scale(2, 2);
  g.pivot_x = 10;
  g.pivot_y = 10;
  g.start = T0;
  g.duration = 100ms;
  g.easing = linear;
  const Affine x = *g.xf(T0 + 50ms);
  // Linear progress 0.5 takes the scale from 1 to 1 + (2 - 1) * 0.5 = 1.5. For the pivot to stay
  // at 10 the offset must then be 10 - 1.5 * 10 = -5.
  EXPECT_DOUBLE_EQ(x.a, 1.5);
  const auto p = x.apply({10, 10});
  EXPECT_NEAR(p.x, 10, 1e-9);  // the pivot stays put
  EXPECT_NEAR(g.alpha(T0 + 50ms), 0.5f, 1e-6);
  // Holding replaces the fade: alpha is 1 up to the end and drops to 0 exactly at the duration.
  g.ghost_hold = true;
  EXPECT_EQ(g.alpha(T0 + 50ms), 1.0f);
  EXPECT_EQ(g.alpha(T0 + 100ms), 0.0f);
  // A target that is not finite yields no transform at all, so NaN does not reach the scene.
  g.exit_to = Affine{std::nan(""), 0, 0, 1, 0, 0};
  EXPECT_FALSE(g.xf(T0 + 50ms));
}

TEST(SizeAnim, TweensFixedSizesOnly) {
  motion::anim::SizeAnimRegistry reg;
  // Builds a new tree for each step, because reconcile_size_anim overwrites the style's size with
  // the tweened one.
  auto tree = [](float w, bool pct) {
    view::View<int> v;
    v.fields.style.size.width =
        pct ? platform::flexlayout::Length::percent(w) : platform::flexlayout::Length::px(w);
    v.fields.style.size.height = platform::flexlayout::Length::px(40);
    view::SizeAnimSpec s{9, linear, 100ms};
    view::View<int> root = std::move(v).size_anim(s);
    return root;
  };
  view::View<int> a = tree(100, false);
  EXPECT_FALSE(motion::anim::reconcile_size_anim(a, reg, T0));
  view::View<int> b = tree(200, false);
  // 100 to 200 is a change of target; at progress 0 the width written into the tree is still the
  // old 100, and 50ms later 150.
  EXPECT_TRUE(motion::anim::reconcile_size_anim(b, reg, T0));
  EXPECT_FLOAT_EQ(b.fields.style.size.width.value, 100);
  view::View<int> c = tree(200, false);
  EXPECT_TRUE(motion::anim::reconcile_size_anim(c, reg, T0 + 50ms));
  EXPECT_FLOAT_EQ(c.fields.style.size.width.value, 150);
  EXPECT_TRUE(reg.is_animating(9, T0 + 50ms));
  view::View<int> d = tree(200, false);
  EXPECT_FALSE(motion::anim::reconcile_size_anim(d, reg, T0 + 100ms));
  EXPECT_FLOAT_EQ(d.fields.style.size.width.value, 200);
  view::View<int> e = tree(50, true);
  // A percentage cannot be blended with pixels before layout, so this width stays as declared. One
  // such axis is enough to leave the node out, although its height is in pixels.
  EXPECT_FALSE(motion::anim::reconcile_size_anim(e, reg, T0 + 200ms));
  EXPECT_EQ(e.fields.style.size.width, platform::flexlayout::Length::percent(50));
  EXPECT_TRUE(reg.entries.empty());  // not seen: dropped
}

// ---- hero --------------------------------------------------------------------------

NodeList hero_list(layout::Rect r, std::optional<Affine> own = std::nullopt) {
  NodeList l;
  l.add(r);
  l.rare(0).hero = view::HeroSpec{5, linear, 300ms};
  l.rare(0).transform = own;
  return l;
}

TEST(Hero, GlidesFromTheOldRect) {
  motion::hero::HeroRegistry reg;
  NodeList a = hero_list({0, 0, 100, 50});
  EXPECT_FALSE(reg.reconcile(a.nodes, a.layout, T0));
  EXPECT_FALSE(a.rare(0).transform);
  NodeList b = hero_list({200, 100, 100, 50});
  // The glide starts when the new rect is first seen, at 10ms. The node is laid out at its new
  // place and moved back by the difference of the two rects, so it still appears at (0, 0).
  EXPECT_TRUE(reg.reconcile(b.nodes, b.layout, T0 + 10ms));
  EXPECT_EQ(b.rare(0).transform, Affine::translate(-200, -100));
  NodeList c = hero_list({200, 100, 100, 50});
  // 150ms of 300ms: half of the -200 offset is left.
  EXPECT_TRUE(reg.reconcile(c.nodes, c.layout, T0 + 160ms));
  EXPECT_NEAR(c.rare(0).transform->e, -100, 1e-3);
  NodeList d = hero_list({200, 100, 100, 50});
  // At 310ms the glide is over and the transform is removed rather than left as an identity.
  EXPECT_FALSE(reg.reconcile(d.nodes, d.layout, T0 + 310ms));
  EXPECT_FALSE(d.rare(0).transform);
  NodeList e = hero_list({200, 100, 100, 50});
  EXPECT_FALSE(reg.reconcile(e.nodes, e.layout, T0 + 400ms));
  EXPECT_FALSE(e.rare(0).transform);
}

TEST(Hero, BackTransformTable) {
  struct Case {
    layout::Rect to, from;
    Affine expected;
  };
  // In the second case the shift is between centres, 50 - 100 = -50, and the scale applies about
  // the node's own centre. The left edge goes to 100 + 0.5 * (0 - 100) - 50 = 0 and the right one
  // to 100 + 0.5 * 100 - 50 = 100, which is the old rect.
  for (const Case& c : {
           Case{{200, 100, 100, 50}, {0, 0, 100, 50}, Affine::translate(-200, -100)},
           // Doubled width: half the scale about the new centre.
           Case{{0, 0, 200, 50}, {0, 0, 100, 50}, Affine{0.5, 0, 0, 1, -50, 0}},
       }) {
    EXPECT_EQ(motion::hero::back_transform(c.to, c.from), c.expected);
  }
  // A zero width must not be divided by: 5e6 is 5 / 1e-6, so the divisor is held at about 1e-6 and
  // the result stays finite.
  const Affine z = motion::hero::back_transform({0, 0, 0, 10}, {0, 0, 5, 10});
  EXPECT_TRUE(std::isfinite(z.a));
  EXPECT_NEAR(z.a, 5e6, 1.0);
}

TEST(Hero, MidGlideRetargetKeepsItsFirstFrom) {
  motion::hero::HeroRegistry reg;
  NodeList a = hero_list({0, 0, 100, 50});
  reg.reconcile(a.nodes, a.layout, T0);
  NodeList b = hero_list({200, 100, 100, 50});
  reg.reconcile(b.nodes, b.layout, T0 + 1ms);
  NodeList c = hero_list({400, 0, 100, 50});
  reg.reconcile(c.nodes, c.layout, T0 + 1ms);
  // Still from (0, 0): at the start of the glide it is drawn there.
  EXPECT_NEAR(c.rare(0).transform->e, -400, 1.5);
  EXPECT_EQ(reg.tweens.at(5).from, (layout::Rect{0, 0, 100, 50}));
}

TEST(Hero, TurnedHeroKeepsItsOwnTransform) {
  motion::hero::HeroRegistry reg;
  const Affine turn = Affine::rotate(0.5);
  NodeList a = hero_list({0, 0, 100, 50}, turn);
  reg.reconcile(a.nodes, a.layout, T0);
  EXPECT_EQ(a.rare(0).transform, turn);
  NodeList b = hero_list({200, 100, 100, 50}, turn);
  reg.reconcile(b.nodes, b.layout, T0 + 1ms);
  // The glide is applied outside the node's own rotation, so the linear part stays that of the
  // turn and e is the plain -200. In the other order the rotation would turn the offset as well.
  const Affine mid = *b.rare(0).transform;
  EXPECT_NEAR(mid.a, turn.a, 1e-9);
  EXPECT_NEAR(mid.e, -200, 1e-3);  // the glide starts this frame
  NodeList c = hero_list({200, 100, 100, 50}, turn);
  EXPECT_FALSE(reg.reconcile(c.nodes, c.layout, T0 + 301ms));
  EXPECT_EQ(c.rare(0).transform, turn);
}

TEST(Hero, RepeatedKeysDoNotKeepAStaleRect) {
  motion::hero::HeroRegistry reg;
  NodeList two;
  two.add({0, 0, 10, 10});
  two.add({0, 0, 10, 10});
  two.rare(0).hero = view::HeroSpec{1, linear, 100ms};
  two.rare(1).hero = view::HeroSpec{2, linear, 100ms};
  reg.reconcile(two.nodes, two.layout, T0);
  NodeList twice;
  twice.add({0, 0, 10, 10});
  twice.add({0, 0, 10, 10});
  twice.rare(0).hero = view::HeroSpec{1, linear, 100ms};
  twice.rare(1).hero = view::HeroSpec{1, linear, 100ms};
  // Two nodes seen and two rects stored: comparing counts would miss that key 2 has left, so
  // staleness has to be decided by key.
  reg.reconcile(twice.nodes, twice.layout, T0 + 1ms);
  EXPECT_FALSE(reg.last.contains(2));
  // Key 2 comes back elsewhere: no glide from where it was before.
  NodeList back;
  back.add({300, 300, 10, 10});
  back.rare(0).hero = view::HeroSpec{2, linear, 100ms};
  // With the old rect still stored, this would glide from (0, 0) and return true.
  EXPECT_FALSE(reg.reconcile(back.nodes, back.layout, T0 + 2ms));
}

TEST(Hero, NodeWithoutFiniteRectIsSkipped) {
  motion::hero::HeroRegistry reg;
  NodeList a = hero_list({std::nanf(""), 0, 10, 10});
  // A stored NaN rect would make the transform of a later glide NaN, so the node is neither moved
  // nor remembered.
  EXPECT_FALSE(reg.reconcile(a.nodes, a.layout, T0));
  EXPECT_TRUE(reg.last.empty());
}

// ---- ripples -------------------------------------------------------------------------

TEST(Ripple, RadiiAndAlphaOverTheSplash) {
  const layout::Rect r{0, 0, 100, 100};
  motion::ripple::Splash center{
      T0, 100ms, motion::anim::ease_out_cubic, 1, view::Color{1, 0, 0, 0.8f}, 50, 50};
  // At 99ms the eased progress is 1 - 0.01^3, practically 1, so this is the full radius: the
  // distance to the farthest corner, sqrt(50^2 + 50^2) = 70.71. Pressed at a corner it is the
  // whole diagonal, 141.42.
  auto c = motion::ripple::circle(center, r, T0 + 99ms);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->radius, 70.71, 0.01);
  motion::ripple::Splash corner = center;
  corner.x = corner.y = 0;
  c = motion::ripple::circle(corner, r, T0 + 99ms);
  EXPECT_NEAR(c->radius, 141.42, 0.01);
  // Fade and growth run differently: alpha follows linear progress, 0.8 * (1 - 0.5) = 0.4, while
  // the radius follows the easing, 0.875 of 70.71.
  c = motion::ripple::circle(center, r, T0 + 50ms);
  EXPECT_NEAR(c->alpha, 0.4f, 1e-6);
  EXPECT_NEAR(c->radius, 0.875 * 70.7107, 0.01);
  EXPECT_FALSE(motion::ripple::circle(center, r, T0 + 100ms));  // alpha 0
  EXPECT_FALSE(motion::ripple::circle(center, r, T0));          // radius 0
}

TEST(Ripple, PaintDropsFinishedSplashes) {
  motion::ripple::RippleRegistry reg;
  NodeList l;
  scene::Scene s;
  EXPECT_FALSE(reg.paint(s, l.nodes, l.layout, T0));
  reg.trigger(1, 0, 0, kRed, 10ms, T0);
  reg.trigger(1, 0, 0, kRed, 20ms, T0);
  // No node in the list has key 1, yet the 20ms splash is kept and counted: a splash is dropped by
  // its time, not by its node being absent.
  EXPECT_TRUE(reg.paint(s, l.nodes, l.layout, T0 + 15ms));
  EXPECT_EQ(reg.splashes.size(), 1u);
  EXPECT_FALSE(reg.paint(s, l.nodes, l.layout, T0 + 20ms));
  EXPECT_TRUE(reg.splashes.empty());
}

TEST(Ripple, StaysInsideRoundedCorners) {
  NodeList l;
  l.add({10, 10, 100, 100});
  l.nodes[0].radius = 8;
  l.rare(0).ripple = view::RippleSpec{kRed, 3, 100ms};
  motion::ripple::RippleRegistry reg;
  // The node starts at (10, 10), so a press at (12, 12) is stored as (2, 2) from its origin.
  EXPECT_TRUE(motion::ripple::on_press(reg, l.nodes, l.layout, 12.0f, 12.0f, T0));
  ASSERT_EQ(reg.splashes.size(), 1u);
  EXPECT_FLOAT_EQ(reg.splashes[0].x, 2.0f);
  scene::Scene s;
  // At 80ms the radius is 0.992 * 98 * sqrt(2), about 137, while alpha is still 0.2. The circle
  // reaches pixels such as (109, 10), some 97 away, so just the rounded clip can keep them empty.
  ASSERT_TRUE(reg.paint(s, l.nodes, l.layout, T0 + 80ms));
  scene::Replayer rep;
  ASSERT_TRUE(rep.render(s, 130, 130, view::Color{0, 0, 0, 0}).has_value());
  for (const auto [x, y] :
       std::array<std::array<std::uint32_t, 2>, 4>{{{10, 10}, {109, 10}, {10, 109}, {109, 109}}})
    EXPECT_EQ(rep.rgba(x, y)[3], 0) << x << "," << y;
  EXPECT_GT(rep.rgba(60, 60)[3], 0);
  // These two points lie beyond the straight edges at x = 10 and x = 110, also within the circle's
  // reach.
  EXPECT_EQ(rep.rgba(5, 60)[3], 0);
  EXPECT_EQ(rep.rgba(115, 60)[3], 0);
}

TEST(Ripple, PressOffAnyRippleNodeStartsNothing) {
  NodeList l;
  l.add({0, 0, 50, 50});
  motion::ripple::RippleRegistry reg;
  // The press lands inside the node, so what is missing is its ripple spec, not a hit.
  EXPECT_FALSE(motion::ripple::on_press(reg, l.nodes, l.layout, 10.0f, 10.0f, T0));
  EXPECT_TRUE(reg.splashes.empty());
}

}  // namespace
}  // namespace mirvane::motion
