// Broken encodings: every reader of a scene's streams (the replay, the
// damage tracker, the fingerprints, appending) must stay inside them, and
// those that walk the draw objects must refuse a broken one alike. A handful
// of faults with known answers, every cut of every stream, then seeded random
// mutations of a scene that uses every kind of draw object; AddressSanitizer
// watches the reads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/scene/scene_p.hpp"

namespace mirvane::scene {
namespace {

using Kind = ReplayError::Kind;

const FontData& font() {
  static const FontData f = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return FontData{make_blob(std::move(bytes)), 0};
  }();
  return f;
}

// A dashed stroke of a quad and a cubic along the bottom of a 32-pixel image.
void stroke_dashed_curve(Scene& s, const Color& c) {
  Stroke dashed;
  dashed.width = 1.5;
  dashed.dash_pattern = {2, 1};
  BezPath p;
  p.move_to(0, 30);
  p.quad_to(10, 20, 20, 30);
  p.curve_to(24, 20, 28, 20, 31, 30);
  s.stroke(dashed, Affine{}, c, std::nullopt, p);
}

// Every draw kind, a dashed stroke, nested layers with a luminance mask and an
// appended scene, small enough to replay often.
Scene full_scene() {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 0.5f};
  const std::vector<ColorStop> stops{{0.0f, red}, {1.0f, blue}};
  Scene s;
  s.fill(Fill::NonZero, Affine{}, red, std::nullopt, Rect{0, 0, 32, 32});
  s.fill(Fill::EvenOdd, Affine::translate(2, 2),
         Gradient{LinearGradient{{0, 0}, {10, 10}}, Extend::Repeat, stops}, Affine::scale(2, 2),
         Ellipse{{8, 8}, 6, 4});
  s.fill(Fill::NonZero, Affine{},
         Gradient{RadialGradient{{8, 8}, 1, {8, 8}, 8}, Extend::Reflect, stops}, std::nullopt,
         RoundedRect{Rect{16, 0, 32, 16}, {2, 3, 4, 5}});
  s.push_layer({Mix::Multiply, Compose::SrcOver}, 0.8f, Affine::translate(1, 1),
               Rect{0, 0, 30, 30});
  s.push_luminance_mask_layer(0.9f, Affine{}, Rect{4, 4, 28, 28});
  s.fill(Fill::NonZero, Affine{}, Gradient{SweepGradient{{16, 16}, 0.0f, 6.0f}, Extend::Pad, stops},
         std::nullopt, Rect{8, 8, 24, 24});
  s.pop_layer();
  stroke_dashed_curve(s, blue);
  s.pop_layer();
  s.draw_blurred_rounded_rect(Affine{}, Rect{4, 20, 14, 28}, Color{0, 0, 0, 0.6f}, 2, 1.5);
  s.draw_image(
      ImageBrush{Image{make_blob({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9}),
                       ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}},
      Affine::translate(24, 24) * Affine::scale(3, 3));
  const Glyph gs[] = {{43, 2, 14}, {44, 10, 14}};
  s.draw_glyphs(font()).font_size(12).brush(Color{0, 0, 0, 1}).draw(Fill::NonZero, gs);
  Scene other;
  other.stroke(Stroke{}, Affine{}, red, std::nullopt, Line{{0, 0}, {31, 31}});
  other.draw_glyphs(font()).font_size(10).brush(red).draw(Fill::NonZero, gs);
  s.append(other, Affine::translate(1, 0));
  return s;
}

// The first draw object whose tag matches `pred`, and where its draw data
// starts, counted here from the tags alone.
template <class Pred>
std::pair<std::size_t, std::size_t> first_drawn(const Encoding& e, Pred pred) {
  std::size_t dd = 0, i = 0;
  for (; i < e.draw_tags.size() && !pred(e.draw_tags[i]); ++i) {
    dd += draw_tag::words(e.draw_tags[i] & draw_tag::KIND_MASK);
    if (e.draw_tags[i] & draw_tag::DASHED) dd += 2 + e.draw_data[dd];
  }
  return {i, dd};
}

// Reads the scene every way a caller can; the replay's answer.
platform::Result<void, ReplayError> replay_into(Replayer& r, const Scene& s) {
  (void)huella_escena(s);
  (void)huella_por_tramo(s);
  (void)coords_de_paths(s);
  Scene larger;
  larger.fill(Fill::NonZero, Affine{}, Color{0, 1, 0, 1}, std::nullopt, Rect{0, 0, 1, 1});
  larger.append(s);
  (void)huella_escena(larger);
  return r.render(s, 32, 32, Color{1, 1, 1, 1});
}

TEST(BrokenEncoding, TheWholeSceneReplays) {
  Replayer r;
  const Scene s = full_scene();
  const auto ok = replay_into(r, s);
  EXPECT_TRUE(ok) << (ok ? "" : ok.error().texto());
  EXPECT_EQ(r.fonts_in_cache(), 1u);
  EXPECT_EQ(r.shadows_in_cache(), 1u);
}

// One fault per row and the stream the replay names.
TEST(BrokenEncoding, EachFaultIsNamed) {
  struct NamedFault {
    const char* name;
    std::function<void(Encoding&)> fail_at;
    const char* stream;
  };
  auto dashed = [](std::uint32_t t) { return (t & draw_tag::DASHED) != 0; };
  auto glyph_run = [](std::uint32_t t) { return (t & draw_tag::KIND_MASK) == draw_tag::GLYPH_RUN; };
  const std::vector<NamedFault> cases = {
      {"path data without its last word", [](Encoding& e) { e.path_data.pop_back(); }, "path_data"},
      {"empty path data", [](Encoding& e) { e.path_data.clear(); }, "path_data"},
      {"no transforms", [](Encoding& e) { e.transforms.clear(); }, "transforms"},
      {"no styles", [](Encoding& e) { e.styles.clear(); }, "styles"},
      {"unknown path tag", [](Encoding& e) { e.path_tags[0] = 0x7F; }, "path_tags"},
      {"path tags without their last PATH", [](Encoding& e) { e.path_tags.pop_back(); },
       "path_tags"},
      {"draw data without its last word", [](Encoding& e) { e.draw_data.pop_back(); }, "draw_data"},
      {"empty draw data", [](Encoding& e) { e.draw_data.clear(); }, "draw_data"},
      {"unknown draw tag", [](Encoding& e) { e.draw_tags[0] = 0x3F; }, "draw_tags"},
      {"draw tag with bits of no kind", [](Encoding& e) { e.draw_tags[0] |= 0x8000; }, "draw_tags"},
      {"huge dash count",
       [&](Encoding& e) { e.draw_data[first_drawn(e, dashed).second + 1] = 0xFFFFFFFFu; },
       "draw_data"},
      {"dashes without their count",
       [&](Encoding& e) {
         const auto [i, dd] = first_drawn(e, dashed);
         e.draw_tags.resize(i + 1);
         e.draw_data.resize(dd + 1);
       },
       "draw_data"},
      {"a layer end with no layer",
       [](Encoding& e) { e.draw_tags.insert(e.draw_tags.begin(), draw_tag::END_CLIP); },
       "draw_tags"},
      {"no patches", [](Encoding& e) { e.resources.patches.clear(); }, "resources"},
      {"patches of another kind",
       [](Encoding& e) { std::reverse(e.resources.patches.begin(), e.resources.patches.end()); },
       "resources"},
      {"stops past their list", [](Encoding& e) { e.resources.color_stops.resize(1); },
       "resources"},
      {"stops backwards",
       [](Encoding& e) { std::get<PatchRamp>(e.resources.patches[0]).stops_begin = 5; },
       "resources"},
      {"no glyph runs", [](Encoding& e) { e.resources.glyph_runs.clear(); }, "resources"},
      {"run index past the runs",
       [&](Encoding& e) { e.draw_data[first_drawn(e, glyph_run).second] = 1000; }, "resources"},
      {"glyphs past their list", [](Encoding& e) { e.resources.glyphs.pop_back(); }, "resources"},
  };
  const Scene base = full_scene();
  Replayer r;
  for (const NamedFault& c : cases) {
    Scene s = base;
    c.fail_at(detail::encoding_mut(s));
    const auto res = replay_into(r, s);
    ASSERT_FALSE(res) << c.name;
    EXPECT_EQ(res.error(), (ReplayError{Kind::Scene, c.stream}))
        << c.name << ": " << res.error().texto();
  }
  // The same replayer still draws a sound scene afterwards.
  EXPECT_TRUE(replay_into(r, base));
}

// Every kind of draw object but a sweep (which the damage tracker always
// takes whole), a dashed stroke, a group holding a luminance mask, a glyph
// run with variation coordinates and an appended pass of thin strokes. It
// ends with a stroke, so no cut of a stream leaves a sound encoding.
Scene small_scene() {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  const std::vector<ColorStop> stops{{0.0f, red}, {1.0f, blue}};
  Scene s;
  s.fill(Fill::NonZero, Affine{}, red, std::nullopt, Rect{0, 0, 32, 32});
  s.push_layer({}, 0.75f, Affine::translate(1, 1), Rect{0, 0, 30, 30});
  s.push_luminance_mask_layer(0.9f, Affine{}, Rect{4, 4, 28, 28});
  s.fill(Fill::EvenOdd, Affine::translate(2, 2),
         Gradient{LinearGradient{{0, 0}, {10, 10}}, Extend::Repeat, stops}, Affine::scale(2, 2),
         Ellipse{{8, 8}, 6, 4});
  s.pop_layer();
  stroke_dashed_curve(s, blue);
  s.pop_layer();
  s.draw_blurred_rounded_rect(Affine{}, Rect{4, 20, 14, 28}, Color{0, 0, 0, 0.6f}, 2, 1.5);
  s.draw_image(ImageBrush{Image{make_blob({255, 0, 0, 255, 0, 255, 0, 255}), ImageFormat::Rgba8,
                                ImageAlphaType::Alpha, 2, 1}},
               Affine::translate(24, 24) * Affine::scale(3, 3));
  const Glyph gs[] = {{43, 2, 14}, {44, 10, 14}};
  const std::int16_t coords[] = {100, -200};
  s.draw_glyphs(font()).font_size(12).normalized_coords(coords).draw(Fill::NonZero, gs);
  Scene pass;
  pass.stroke(Stroke{}, Affine{}, red, std::nullopt, Line{{0, 0}, {31, 31}});
  pass.stroke(Stroke{}, Affine{}, red, std::nullopt, Line{{31, 0}, {0, 31}});
  s.append(pass, Affine::translate(1, 0));
  return s;
}

// How each walker of the draw objects takes a scene: the replay whole, within
// a rectangle drawing everything or passing over everything (the fault it
// names, empty when it draws), the damage tracker after a sound scene, and
// appending it to another scene.
struct Verdicts {
  std::string whole, within, passed_over;
  bool damaged_whole = false;
  bool appended = false;
  friend bool operator==(const Verdicts&, const Verdicts&) = default;
};

Verdicts read_every_way(const Scene& sound, const Scene& s) {
  const Color base{1, 1, 1, 1};
  auto named = [](const platform::Result<void, ReplayError>& r) {
    return r ? std::string() : r.error().cause;
  };
  Verdicts v;
  Replayer r;
  v.whole = named(r.render(s, 32, 32, base));
  const PixelRect all[] = {{0, 0, 32, 32}};
  v.within = named(r.render_within(s, all, {}, base));
  const std::vector<std::uint8_t> skip(s.encoding().draw_tags.size(), 1);
  v.passed_over = named(r.render_within(s, all, skip, base));
  DamageTracker t;
  t.update(sound, 32, 32, base);
  v.damaged_whole = t.update(s, 32, 32, base).full;
  Scene into;
  into.fill(Fill::NonZero, Affine{}, Color{0, 1, 0, 1}, std::nullopt, Rect{0, 0, 1, 1});
  const auto before = huella_escena(into);
  into.append(s);
  v.appended = huella_escena(into) != before;
  return v;
}

// Each cut of each stream, and faults of tags, indices and lengths: the
// replay (whole, within, passing over) names the same stream, the damage
// tracker redraws everything, appending takes nothing.
TEST(BrokenEncoding, EveryWalkerRefusesItAlike) {
  const Scene sound = small_scene();
  ASSERT_EQ(read_every_way(sound, sound), (Verdicts{{}, {}, {}, false, true}));

  struct Fault {
    std::string name;
    std::function<void(Encoding&)> apply;
  };
  std::vector<Fault> faults;
  // Cuts: every stream kept up to each of its lengths but the whole.
  const auto cuts = [&](const char* stream, auto member) {
    Encoding e = sound.encoding();
    const std::size_t n = std::invoke(member, e).size();
    for (std::size_t k = 0; k < n; ++k)
      faults.push_back({std::string(stream) + " cut at " + std::to_string(k),
                        [=](Encoding& x) { std::invoke(member, x).resize(k); }});
  };
  cuts("path_tags", &Encoding::path_tags);
  cuts("path_data", &Encoding::path_data);
  cuts("draw_tags", &Encoding::draw_tags);
  cuts("draw_data", &Encoding::draw_data);
  cuts("transforms", &Encoding::transforms);
  cuts("styles", &Encoding::styles);
  cuts(
      "patches", [](Encoding & e) -> auto& { return e.resources.patches; });
  cuts(
      "color_stops", [](Encoding & e) -> auto& { return e.resources.color_stops; });
  cuts(
      "glyphs", [](Encoding & e) -> auto& { return e.resources.glyphs; });
  cuts(
      "glyph_runs", [](Encoding & e) -> auto& { return e.resources.glyph_runs; });
  cuts(
      "normalized_coords", [](Encoding & e) -> auto& { return e.resources.normalized_coords; });
  // The draw data of the first object tagged `tag`.
  const auto data_of = [](Encoding& e, std::uint32_t tag) {
    return &e.draw_data[first_drawn(e, [&](std::uint32_t t) { return t == tag; }).second];
  };
  const std::vector<Fault> named = {
      {"unknown draw kind", [](Encoding& e) { e.draw_tags[0] = 0x3F; }},
      {"draw tag with a flag of no kind", [](Encoding& e) { e.draw_tags[0] |= 0x8000; }},
      {"unknown path tag", [](Encoding& e) { e.path_tags[0] = 0x7F; }},
      {"a layer end with no layer",
       [](Encoding& e) { e.draw_tags.insert(e.draw_tags.begin(), draw_tag::END_CLIP); }},
      {"a transform marker more",
       [](Encoding& e) { e.path_tags.insert(e.path_tags.begin(), path_tag::TRANSFORM); }},
      {"a line more",
       [](Encoding& e) { e.path_tags.insert(e.path_tags.begin() + 1, path_tag::LINE_TO); }},
      {"path data left over", [](Encoding& e) { e.path_data.push_back(0); }},
      {"draw data left over", [](Encoding& e) { e.draw_data.push_back(0); }},
      {"a patch left over", [](Encoding& e) { e.resources.patches.push_back(PatchGlyphRun{0}); }},
      {"a transform left over", [](Encoding& e) { e.transforms.push_back({}); }},
      {"dash count past the draw data",
       [&](Encoding& e) {
         std::uint32_t* d = data_of(e, draw_tag::COLOR | draw_tag::DASHED);
         d[draw_tag::words(draw_tag::COLOR)] = 0xFFFFFFFFu;
       }},
      {"run index past the runs",
       [&](Encoding& e) {
         *data_of(e, draw_tag::GLYPH_RUN) =
             static_cast<std::uint32_t>(e.resources.glyph_runs.size());
       }},
      {"run index wrapping round",
       [&](Encoding& e) { *data_of(e, draw_tag::GLYPH_RUN) = 0xFFFFFFFFu; }},
      {"stops past their list",
       [](Encoding& e) { std::get<PatchRamp>(e.resources.patches[0]).stops_end += 1; }},
      {"stops backwards",
       [](Encoding& e) {
         auto& ramp = std::get<PatchRamp>(e.resources.patches[0]);
         ramp.stops_begin = ramp.stops_end + 1;
       }},
      {"glyphs past their list", [](Encoding& e) { e.resources.glyph_runs[0].glyphs_end += 1; }},
      {"coords past their list", [](Encoding& e) { e.resources.glyph_runs[0].coords_end += 1; }},
      {"patches of another kind",
       [](Encoding& e) { std::swap(e.resources.patches.front(), e.resources.patches.back()); }},
  };
  faults.insert(faults.end(), named.begin(), named.end());

  for (const Fault& f : faults) {
    Scene s = sound;
    f.apply(detail::encoding_mut(s));
    const Verdicts v = read_every_way(sound, s);
    EXPECT_FALSE(v.whole.empty()) << f.name;
    EXPECT_EQ(v.within, v.whole) << f.name;
    EXPECT_EQ(v.passed_over, v.whole) << f.name;
    EXPECT_TRUE(v.damaged_whole) << f.name;
    EXPECT_FALSE(v.appended) << f.name;
  }
}

// Values the scene accepts that once made the replay hang or overflow: a sweep
// under a near-singular brush transform (its wedges covered millions of
// pixels) and a shadow blurred beyond any image size.
TEST(BrokenEncoding, ExtremeValuesEnd) {
  const std::vector<ColorStop> stops{{0.0f, Color{1, 0, 0, 1}}, {1.0f, Color{0, 0, 1, 1}}};
  Scene s;
  s.fill(Fill::NonZero, Affine{}, Gradient{SweepGradient{{16, 16}, 0.0f, 6.0f}, Extend::Pad, stops},
         Affine::scale(1e-6, 1), Rect{0, 0, 32, 32});
  s.fill(Fill::NonZero, Affine{},
         Gradient{SweepGradient{{1e7, 1e7}, 0.0f, 6.0f}, Extend::Pad, stops}, std::nullopt,
         Rect{-1e7, -1e7, 1e7, 1e7});
  s.draw_blurred_rounded_rect(Affine{}, Rect{4, 4, 20, 20}, Color{0, 0, 0, 1}, 2, 1e30);
  // A sweep whose centre lies off the image still covers what shows.
  s.fill(Fill::NonZero, Affine{},
         Gradient{SweepGradient{{-40, 16}, 0.0f, 6.0f}, Extend::Pad, stops}, std::nullopt,
         Rect{24, 24, 32, 32});
  Replayer r;
  ASSERT_TRUE(r.render(s, 32, 32, Color{1, 1, 1, 1}));
  const auto px = r.rgba(28, 28);
  EXPECT_EQ(px[3], 255);
  EXPECT_LT(px[1], 8);  // ramp colour, not the white base
}

// Seeded mutations of every stream: truncation, dropped, repeated and
// inserted elements, flipped bits and wild values. Whatever comes out, the
// readers stay inside the streams and the replay either draws or names a
// fault; most mutations must be caught.
TEST(BrokenEncoding, RandomMutations) {
  const Scene base = full_scene();
  std::mt19937 rng(20261215);
  auto roll = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  auto word = [&]() -> std::uint32_t {
    switch (roll(4)) {
      case 0:
        return static_cast<std::uint32_t>(roll(16));
      case 1:
        return 0xFFFFFFFFu - static_cast<std::uint32_t>(roll(4));
      case 2:
        return f32_bits(std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng));
      default:
        return static_cast<std::uint32_t>(rng());
    }
  };
  // One mutation of one vector: which element and how.
  auto mutate = [&](auto& v, auto fresh, auto flip) {
    if (v.empty()) {
      v.push_back(fresh());
      return;
    }
    const std::size_t i = roll(v.size());
    switch (roll(5)) {
      case 0:
        v.resize(roll(v.size()));
        break;
      case 1:
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case 2:
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), v[i]);
        break;
      case 3:
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), fresh());
        break;
      default:
        flip(v[i]);
        break;
    }
  };
  auto bit = [&](auto& w) {
    w ^= static_cast<std::remove_reference_t<decltype(w)>>(1u << roll(8 * sizeof(w)));
  };
  auto index = [&](std::uint32_t& x) {
    x = roll(2) ? x + static_cast<std::uint32_t>(roll(3)) : word();
  };

  Replayer r;
  int failures = 0;
  constexpr int PASSES = 300;
  for (int pass = 0; pass < PASSES; ++pass) {
    Scene s = base;
    Encoding& e = detail::encoding_mut(s);
    for (std::size_t m = 0, n = 1 + roll(3); m < n; ++m) {
      switch (roll(9)) {
        case 0:
          mutate(
              e.path_tags, [&] { return static_cast<std::uint8_t>(word()); }, bit);
          break;
        case 1:
          mutate(e.path_data, word, bit);
          break;
        case 2:
          mutate(
              e.draw_tags,
              [&] {
                return static_cast<std::uint32_t>(1 + roll(9)) | (roll(4) ? 0 : draw_tag::DASHED);
              },
              bit);
          break;
        case 3:
          mutate(e.draw_data, word, [&](std::uint32_t& w) { roll(2) ? bit(w) : void(w = word()); });
          break;
        case 4:
          mutate(
              e.transforms, [] { return Transform32{}; },
              [&](Transform32& t) { t.m[roll(6)] = bits_f32(word()); });
          break;
        case 5:
          mutate(
              e.styles, [] { return StyleWords{}; },
              [&](StyleWords& st) { bit(st.flags_and_miter_limit); });
          break;
        case 6:
          mutate(
              e.resources.patches, [] { return Patch{PatchGlyphRun{0}}; },
              [&](Patch& p) {
                std::visit(
                    [&](auto& q) {
                      using Q = std::decay_t<decltype(q)>;
                      if constexpr (std::is_same_v<Q, PatchRamp>)
                        index(roll(2) ? q.stops_begin : q.stops_end);
                      if constexpr (std::is_same_v<Q, PatchGlyphRun>) index(q.index);
                      if constexpr (std::is_same_v<Q, PatchImage>)
                        index(roll(2) ? q.image.width : q.image.height);
                    },
                    p);
              });
          break;
        case 7:
          mutate(
              e.resources.glyph_runs,
              [&] {
                return e.resources.glyph_runs.empty() ? GlyphRun{} : e.resources.glyph_runs[0];
              },
              [&](GlyphRun& g) { index(roll(2) ? g.glyphs_begin : g.glyphs_end); });
          break;
        default:
          mutate(
              e.resources.color_stops, [] { return ColorStop{}; },
              [&](ColorStop& c) { c.offset = bits_f32(word()); });
          break;
      }
    }
    const auto res = replay_into(r, s);
    if (!res) ++failures;
  }
  // Many mutations only change a value (a colour, a coordinate): those draw.
  EXPECT_GT(failures, PASSES / 4);
  EXPECT_TRUE(replay_into(r, base));
}

}  // namespace
}  // namespace mirvane::scene
