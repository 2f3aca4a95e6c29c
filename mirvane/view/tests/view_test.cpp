/*
 * Pins down what the view builders store: tests chain calls on a temporary V, then read the
 * resulting fields directly, with no layout or painting. To change an existing view they move it
 * into the builder and assign the result back. Handlers are invoked by hand through their callback
 * pointers, and Tally counters show when captured state dies. Other tests cover deep copies of
 * TextSpec, the truncation in kind_of and the destruction of a very deep tree.
 */
#include "mirvane/view/view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "mirvane/view/tests/test_msg.hpp"

namespace mirvane::view {
namespace {

using namespace mirvane::view::testing;

using testing::list;
using testing::Tally;
using testing::TestMsg;
using testing::V;

static_assert(Message<TestMsg>);
// A unique_ptr can be moved and compared but not copied, so those two abilities alone do not make
// a type a message.
static_assert(!Message<std::unique_ptr<int>>);

const Color kRed{1, 0, 0, 1};

TEST(View, NewNodeHasEveryDefault) {
  const V v;
  EXPECT_FALSE(v.fields.text);
  EXPECT_EQ(v.fields.style, platform::flexlayout::Style{});
  EXPECT_TRUE(v.fields.children.empty());
  EXPECT_FALSE(v.fields.on_click);
  EXPECT_FALSE(v.fields.opacity);
  EXPECT_FALSE(v.fields.semantics);
  EXPECT_EQ(v.fields.radius, 0.0);
  EXPECT_FALSE(v.fields.paint_with);
  EXPECT_FALSE(v.fields.rare);
  EXPECT_FALSE(v.fields.background);
  EXPECT_FALSE(v.fields.hover_fill);
  EXPECT_FALSE(v.fields.over_layer);
  EXPECT_FALSE(v.fields.clip);
}

// Alignment 1 is centre, the value TextSpec starts with; text_aligned must override it, here with
// 3, justify.
TEST(View, TextCentresWithTheDefaultsOfTheSpec) {
  const V v = V().text("hola", 14.0f, kRed);
  ASSERT_TRUE(v.fields.text);
  const TextSpec& t = *v.fields.text;
  EXPECT_EQ(t.text, "hola");
  EXPECT_EQ(t.size, 14.0f);
  EXPECT_EQ(t.color, kRed);
  EXPECT_EQ(t.align, 1);
  EXPECT_EQ(t.weight, 400.0f);
  EXPECT_EQ(t.line_height, 1.2f);
  EXPECT_EQ(t.font_width, 100.0f);
  EXPECT_FALSE(t.max_lines);
  EXPECT_FALSE(t.ellipsis);
  EXPECT_FALSE(t.spans);
  EXPECT_FALSE(t.runs);
  EXPECT_EQ(V().text_aligned(std::string("x"), 10, kRed, 3).fields.text->align, 3);
}

// Three edge cases: a limit of zero lines becomes one, ellipsis on a node without text creates
// none, and a later text call starts from a fresh spec, dropping the earlier limit of 2.
TEST(View, Ellipsis) {
  const V zero = V().text("a", 10, kRed).ellipsis(0);
  EXPECT_EQ(zero.fields.text->max_lines, 1u);
  EXPECT_TRUE(zero.fields.text->ellipsis);

  const V none = V().ellipsis(3);
  EXPECT_FALSE(none.fields.text);

  const V again = V().text("a", 10, kRed).ellipsis(2).text("b", 10, kRed);
  EXPECT_FALSE(again.fields.text->max_lines);
  EXPECT_FALSE(again.fields.text->ellipsis);
  EXPECT_EQ(again.fields.text->text, "b");
}

// False is not treated alike by the setters: aria_focused(false) must leave the node without a
// semantics block, while aria_checked(false) must store false, since an unset optional and an
// unchecked state are different values.
TEST(View, Semantics) {
  EXPECT_FALSE(V().aria_focused(false).fields.semantics);
  const V focused = V().aria_focused(true);
  ASSERT_TRUE(focused.fields.semantics);
  EXPECT_EQ(focused.fields.semantics->focused, true);
  EXPECT_EQ(focused.fields.semantics->role, Role::None);
  EXPECT_FALSE(focused.fields.semantics->checked);

  const V labelled =
      V().aria_label("a").aria_label(std::string("b")).aria_value("3").role(Role::Slider);
  EXPECT_EQ(labelled.fields.semantics->label->view(), "b");
  EXPECT_EQ(labelled.fields.semantics->value->view(), "3");
  EXPECT_FALSE(labelled.fields.semantics->description);
  EXPECT_EQ(labelled.fields.semantics->role, Role::Slider);
  EXPECT_EQ(V().aria_checked(false).fields.semantics->checked, false);
}

TEST(View, ChildrenReplaces) {
  const V v = V().children(list(V(), V())).children(list(V().radius(3)));
  ASSERT_EQ(v.fields.children.size(), 1u);
  EXPECT_EQ(v.fields.children[0].fields.radius, 3.0);
}

// Tally nulls its pointer when moved from, so moving the lambda into the callback counts nothing
// and only the death of the final holder adds one.
TEST(View, CallbackBuildersReplaceAndRelease) {
  int destroyed = 0;
  V v = V().draggable([t = Tally(&destroyed)](DragPhase, float, float) -> std::optional<TestMsg> {
    return TestMsg{"first"};
  });
  EXPECT_EQ(destroyed, 0);
  // Replacing the handler has to destroy the first lambda within this statement, taking the count
  // from 0 to 1.
  v = std::move(v).draggable([](DragPhase, float dx, float) -> std::optional<TestMsg> {
    // The cast drops the decimals that to_string would print for a float, so a dx of 2 gives
    // "second 2".
    return TestMsg{"second " + std::to_string(static_cast<int>(dx))};
  });
  EXPECT_EQ(destroyed, 1);
  ASSERT_TRUE(v.fields.rare->draggable);
  // A count of one shows that the builder left no extra owner of the handler behind.
  EXPECT_EQ(v.fields.rare->draggable.use_count(), 1);
  EXPECT_EQ((*v.fields.rare->draggable)(DragPhase::Move, 2, 0), (TestMsg{"second 2"}));

  int painted = 0;
  v = std::move(v).paint_with(
      [t = Tally(&painted)](scene::Scene&, text::TypesetterParley&, PaintRect) {});
  v = std::move(v).paint_with([](scene::Scene&, text::TypesetterParley&, PaintRect) {});
  EXPECT_EQ(painted, 1);
}

TEST(View, ReplacedValuesAreReleased) {
  int destroyed = 0;
  auto shared = std::make_shared<Tally>(&destroyed);
  std::weak_ptr<Tally> weak = shared;
  // The closure takes over the only strong reference, so the weak pointer expires exactly when the
  // memo's function is destroyed.
  V v = V().memo(1, 2, [s = std::move(shared)] { return V(); });
  v = std::move(v).memo(1, 3, [] { return V(); });
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(v.fields.rare->memo->input_hash, 3u);

  // The repeated on_click keeps the last message, "b". It sits in the node's own fields, while the
  // right-click message goes to the rare block.
  v = std::move(v).on_click(TestMsg{"a"}).on_click(TestMsg{"b"}).on_right_click(TestMsg{"c"});
  EXPECT_EQ(v.fields.on_click, (TestMsg{"b"}));
  EXPECT_EQ(v.fields.rare->on_right_click, (TestMsg{"c"}));
}

// Background, radius, opacity and clip have room in the node itself and must not allocate the rare
// block; border is the first call here that needs it. The other rare fields must then still hold
// their defaults.
TEST(View, RareBlockIsCreatedOnFirstUseWithItsDefaults) {
  V plain = V().background(kRed).radius(4).opacity(0.5f).clip(true);
  EXPECT_FALSE(plain.fields.rare);
  const V v = std::move(plain).border(2.0, kRed);
  ASSERT_TRUE(v.fields.rare);
  const auto& r = *v.fields.rare;
  EXPECT_EQ(r.border, (Border{kRed, 2.0}));
  EXPECT_FALSE(r.image_fit);
  EXPECT_EQ(r.cursor, CursorKind::None);
  // Fixes the numeric value too, so reordering the enumerators would fail here.
  EXPECT_EQ(static_cast<int>(r.cursor), 21);
  EXPECT_FALSE(r.shadow);
  EXPECT_TRUE(r.filters.empty());
  EXPECT_FALSE(r.memo);
  EXPECT_FALSE(r.layout_builder);
  EXPECT_FALSE(r.double_tap_delays_click);
}

// The handler gets the payload of whatever is dropped on the node, here 9, and not the 7 that the
// node itself offers when dragged.
TEST(View, DropAndPayloadStayApart) {
  const V v = V().on_drop([](std::uint64_t p) -> std::optional<TestMsg> {
                   return TestMsg{std::to_string(p)};
                 })
                  .drag_payload(7);
  EXPECT_EQ(v.fields.rare->drag_payload, 7u);
  EXPECT_EQ((*v.fields.rare->on_drop)(9), (TestMsg{"9"}));
}

// The text is 30 characters long, past the inline buffer of the common standard libraries, so a
// shallow copy would share heap storage. Changing the copy's text, span family and run end must
// leave the original as it was.
TEST(View, TextSpecCopiesDeep) {
  TextSpec a;
  a.text = "uno dos tres cuatro cinco seis";
  a.spans = std::vector<TextSpan>{{0, 3, std::string("Inter"), 12.0f, {}, {}, {}, {}, {}}};
  a.runs = std::vector<TextRun>{{0, 3, {1, 0, 0, 1}}};
  TextSpec b = a;
  b.text[0] = 'U';
  (*b.spans)[0].family->assign("DejaVu Sans");
  (*b.runs)[0].end = 5;
  EXPECT_EQ(a.text[0], 'u');
  EXPECT_EQ(*(*a.spans)[0].family, "Inter");
  EXPECT_EQ((*a.runs)[0].end, 3u);
}

// Sets many rare fields on one node and reads them back, which would expose a builder that writes
// to another's slot or resets the block.
TEST(View, OneBuilderPerRareSlot) {
  AnimSpec anim;
  anim.key = 9;
  auto payload = std::make_shared<const CargaArrastre>(CargaArrastre{"dos nodos", 2, {"/tmp/a"}});
  const V v = V().shadow(Shadow{kRed, 3, {1, 2}, 0})
                  .transform(scene::Affine::translate(1, 2))
                  .cursor(CursorKind::Pointer)
                  .drop_hover_fill(kRed)
                  .repaint_boundary(5)
                  .focus_key(6)
                  .intrinsic_size(200, 100)
                  .shared_payload(payload)
                  .filters({Blur{2}, DropShadow{}})
                  .clip_ellipse(ClipEllipse{})
                  .mask_placement(MaskPlacement{})
                  .anim(anim)
                  .alt_text("alt")
                  .on_hover_enter(TestMsg{"in"})
                  .on_scroll_chain([](float dx, float dy) {
                    return std::tuple<std::optional<TestMsg>, float, float>{std::nullopt, dx, dy};
                  })
                  .layout_builder([](Constraints c) { return V().radius(c.width); });
  const auto& r = *v.fields.rare;
  EXPECT_EQ(r.shadow->offset, (Vec2{1, 2}));
  EXPECT_EQ(r.transform, scene::Affine::translate(1, 2));
  EXPECT_EQ(r.cursor, CursorKind::Pointer);
  EXPECT_EQ(r.repaint_boundary, 5u);
  EXPECT_EQ(r.focus_key, 6u);
  EXPECT_EQ(r.intrinsic_size, (std::array<float, 2>{200, 100}));
  // Compares pointers, so the node must hold the same payload object and not an equal copy.
  EXPECT_EQ(r.shared_payload, payload);
  EXPECT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.anim->key, 9u);
  EXPECT_EQ(r.alt_text, "alt");
  EXPECT_EQ(r.on_hover_enter, (TestMsg{"in"}));
  // The tuple holds an optional message followed by two floats; the handler passes its deltas
  // through, so element 1 is the dx of 3.
  EXPECT_EQ(std::get<1>((*r.on_scroll_chain)(3, 4)), 3.0f);
  // The constraints are 7 wide and 8 high, and the builder turns the width into the radius.
  EXPECT_EQ((*r.layout_builder)({7, 8}).fields.radius, 7.0);
}

// Truncation goes toward zero, so 1.9 reads as 1 and -0.5 as 0. Whatever matches none of 0 to 3,
// such as -1, becomes FarthestSideAxis, but NaN counts as Length.
TEST(View, ShapeRadiusKindTruncates) {
  const std::pair<float, ShapeRadiusKind> cases[] = {
      {0.0f, ShapeRadiusKind::Length},
      {1.9f, ShapeRadiusKind::ClosestSide},
      {2.0f, ShapeRadiusKind::FarthestSide},
      {3.5f, ShapeRadiusKind::ClosestSideAxis},
      {4.0f, ShapeRadiusKind::FarthestSideAxis},
      {-0.5f, ShapeRadiusKind::Length},
      {-1.0f, ShapeRadiusKind::FarthestSideAxis},
      {std::nanf(""), ShapeRadiusKind::Length},
  };
  for (const auto& [k, want] : cases) {
    ShapeRadius r;
    r.kind = k;
    // Prints the input, since the loop would otherwise not tell which case failed.
    EXPECT_EQ(kind_of(r), want) << k;
  }
}

TEST(View, TenThousandDeepChainIsDestroyedWithoutRecursion) {
  // Each view holds the next as its only child, so 10000 levels hang from v.
  V v = testing::chain(10000);
  EXPECT_EQ(v.fields.children.size(), 1u);
  // Leaving the scope destroys it; a recursive destructor would need a deep stack.
}

}  // namespace
}  // namespace mirvane::view
