/*
 * Checks what drawing calls leave in a scene's encoding: its counters, its tag and data streams,
 * its transforms and styles, and its resource patches. Each test builds its own scenes, issues a
 * few calls and reads the result back through encoding(), so the tests share no state and can run
 * in any order. The last test joins two scenes and checks that positions recorded in the second
 * are moved past the content of the first.
 */
#include "mirvane/scene/scene.hpp"

#include <gtest/gtest.h>

namespace mirvane::scene {
namespace {

TEST(Scene, LayerCountersAndPopWithoutPush) {
  Scene s;
  s.pop_layer();  // nothing open: dropped
  EXPECT_TRUE(s.encoding().draw_tags.empty());
  s.push_layer({}, 1.0f, Affine{}, Rect{0, 0, 5, 5});
  EXPECT_EQ(s.encoding().n_clips, 1u);
  EXPECT_EQ(s.encoding().n_open_clips, 1u);
  s.pop_layer();
  // The pop counts as a clip too, so one balanced layer gives 2 here while the open count falls
  // back to 0.
  EXPECT_EQ(s.encoding().n_clips, 2u);
  EXPECT_EQ(s.encoding().n_open_clips, 0u);
  EXPECT_EQ(s.encoding().n_paths, 1u);
}

TEST(Scene, TransformAndStyleOnlyOnChange) {
  Scene s;
  for (int i = 0; i < 3; ++i)
    s.fill(Fill::NonZero, Affine{}, Color{}, std::nullopt, Rect{0, 0, 1, 1});
  // The identity transform and the non-zero rule are expected to be the starting state, so three
  // fills with them store neither.
  EXPECT_TRUE(s.encoding().transforms.empty());
  EXPECT_TRUE(s.encoding().styles.empty());
  s.fill(Fill::EvenOdd, Affine::translate(1, 0), Color{}, std::nullopt, Rect{0, 0, 1, 1});
  s.fill(Fill::EvenOdd, Affine::translate(1, 0), Color{}, std::nullopt, Rect{0, 0, 1, 1});
  EXPECT_EQ(s.encoding().transforms.size(), 1u);
  EXPECT_EQ(s.encoding().styles.size(), 1u);
  // Paths are counted per fill even when the state is shared: 3 + 2 = 5.
  EXPECT_EQ(s.encoding().n_paths, 5u);
}

TEST(Scene, EmptyShapesDrawNothing) {
  Scene s;
  s.fill(Fill::NonZero, Affine{}, Color{}, std::nullopt, BezPath{});
  // A path with a point but no segment must count as empty, just like one with no elements.
  BezPath move_only;
  move_only.move_to(1, 1);
  s.fill(Fill::NonZero, Affine{}, Color{}, std::nullopt, move_only);
  Stroke zero;
  zero.width = 0.0;
  s.stroke(zero, Affine{}, Color{}, std::nullopt, Line{{0, 0}, {1, 1}});
  EXPECT_TRUE(s.encoding().draw_tags.empty());
  EXPECT_TRUE(s.encoding().path_data.empty());
  EXPECT_EQ(s.encoding().n_paths, 0u);
}

TEST(Scene, ResetEmpties) {
  Scene s;
  s.fill(Fill::NonZero, Affine::translate(2, 2), Color{}, std::nullopt, Rect{0, 0, 1, 1});
  // The layer is still open at the reset, so the open count must return to 0 as well.
  s.push_layer({}, 1.0f, Affine{}, Rect{0, 0, 5, 5});
  s.reset();
  const Encoding& e = s.encoding();
  EXPECT_TRUE(e.path_tags.empty() && e.path_data.empty() && e.draw_tags.empty() &&
              e.draw_data.empty());
  EXPECT_TRUE(e.transforms.empty() && e.styles.empty() && e.resources.patches.empty());
  EXPECT_EQ(e.n_paths + e.n_clips + e.n_open_clips, 0u);
}

TEST(Scene, AppendShiftsResources) {
  Scene a, b;
  Gradient g{LinearGradient{{0, 0}, {1, 0}},
             Extend::Pad,
             {{0, Color{1, 0, 0, 1}}, {1, Color{0, 0, 1, 1}}}};
  a.fill(Fill::NonZero, Affine{}, g, std::nullopt, Rect{0, 0, 1, 1});
  b.fill(Fill::NonZero, Affine::scale(2, 2), g, std::nullopt, Rect{0, 0, 1, 1});
  const Glyph gl[] = {{1, 0, 0}};
  b.draw_glyphs(FontData{make_blob({0}), 0})
      .transform(Affine::translate(5, 0))
      .draw(Fill::NonZero, gl);
  a.append(b, Affine::translate(10, 0));
  const Encoding& e = a.encoding();
  ASSERT_EQ(e.resources.patches.size(), 3u);
  const auto& r2 = std::get<PatchRamp>(e.resources.patches[1]);
  // The gradient in `a` holds two stops, so the stops 0 to 2 of `b` become 2 to 4.
  EXPECT_EQ(r2.stops_begin, 2u);
  EXPECT_EQ(r2.stops_end, 4u);
  EXPECT_EQ(r2.draw_data_offset, 11u);
  // The index stays 0 because `a` has no glyph runs to shift it by.
  EXPECT_EQ(std::get<PatchGlyphRun>(e.resources.patches[2]).index, 0u);
  ASSERT_EQ(e.resources.glyph_runs.size(), 1u);
  // The run's own move of 5 and the appended move of 10 add up to 15.
  EXPECT_FLOAT_EQ(e.resources.glyph_runs[0].transform.m[4], 15.0f);
  // The appended transform is composed: scale 2 after a move by 10.
  EXPECT_FLOAT_EQ(e.transforms.back().m[0], 2.0f);
  // The move stays 10; composed in the other order, the scale would double it to 20.
  EXPECT_FLOAT_EQ(e.transforms.back().m[4], 10.0f);
  EXPECT_EQ(e.n_paths, 2u);
  // Appending an empty scene changes nothing.
  const auto tags = e.path_tags.size();
  // The size was copied beforehand because `e` refers to the live encoding and would follow a
  // change.
  a.append(Scene{}, Affine::translate(1, 1));
  EXPECT_EQ(a.encoding().path_tags.size(), tags);
}

}  // namespace
}  // namespace mirvane::scene
