/*
 * Checks the hash of an encoded scene, both as one optional value and as six named per-stream
 * values, and the word hasher underneath. A fixed sample scene is built once per use, a single
 * part of a copy is changed, and the hashes are compared with those of the unchanged scene. Other
 * scenes draw images and glyphs to pin down what identifies a resource. The last test feeds two
 * hashers the same words by two routes and expects equal results.
 */
#include "mirvane/scene/fingerprint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mirvane/scene/scene_p.hpp"

namespace mirvane::scene {
namespace {

// Gives the other tests something in every stream they touch: a style, a clip layer, a gradient
// with two stops, a translated fill. The table of changes indexes into these (styles[0],
// path_tags[1], color_stops[1]) and EXPECTED_BASE is its hash, so an edit here affects both.
Scene base_scene() {
  Scene s;
  s.fill(Fill::NonZero, Affine::translate(3, 4), Color{1, 0, 0, 1}, std::nullopt,
         Rect{0, 0, 10, 20});
  s.stroke(Stroke{}, Affine{}, Color{0, 0, 1, 1}, std::nullopt, Line{{0, 0}, {5, 5}});
  s.push_layer({}, 0.5f, Affine{}, RoundedRect{{0, 0, 30, 30}, {4, 4, 4, 4}});
  Gradient g{LinearGradient{{0, 0}, {1, 0}},
             Extend::Pad,
             {{0, Color{1, 1, 1, 1}}, {1, Color{0, 0, 0, 1}}}};
  s.fill(Fill::EvenOdd, Affine{}, g, Affine::scale(30, 1), Ellipse{{15, 15}, 10, 5});
  s.pop_layer();
  return s;
}

// Drops the names and keeps the order, so index 0 is path_tags and index 5 is resources wherever a
// test picks one stream.
std::array<std::uint64_t, 6> values(const Scene& s) {
  std::array<std::uint64_t, 6> r{};
  const auto t = huella_por_tramo(s);
  for (std::size_t i = 0; i < 6; ++i) r[i] = t[i].second;
  return r;
}

TEST(Fingerprint, FixedNamesAndOrder) {
  const auto t = huella_por_tramo(Scene{});
  const char* expected[] = {"path_tags", "path_data",  "draw_tags",
                            "draw_data", "transforms", "resources"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_STREQ(t[i].first, expected[i]);
}

// The two scenes are built separately, so equality shows that the hash depends on content and not
// on the object hashed. An empty scene must still give a value, since the other tests dereference
// the optional.
TEST(Fingerprint, SameSceneSameValueAndAlwaysAValue) {
  const Scene a = base_scene(), b = base_scene();
  ASSERT_TRUE(huella_escena(a).has_value());
  EXPECT_EQ(huella_escena(a), huella_escena(a));
  EXPECT_EQ(huella_escena(a), huella_escena(b));
  EXPECT_EQ(values(a), values(b));
  EXPECT_TRUE(huella_escena(Scene{}).has_value());
}

// The hash is fixed-seeded: these values hold in every run of the build. A
// change of the encoding or the feeding order shows here first.
constexpr std::uint64_t EXPECTED_EMPTY = 16904661609634359752ull;
// Tied to base_scene() as well as to the encoding: changing a coordinate or colour there needs a
// new value here.
constexpr std::uint64_t EXPECTED_BASE = 13575702066810369420ull;

TEST(Fingerprint, StableAcrossRuns) {
  EXPECT_EQ(*huella_escena(Scene{}), *huella_escena(Scene{}));
  const std::uint64_t empty_hash = *huella_escena(Scene{});
  const std::uint64_t base = *huella_escena(base_scene());
  EXPECT_NE(empty_hash, base);
  // On failure the value is printed in hex, while the constants are written in decimal.
  EXPECT_EQ(empty_hash, EXPECTED_EMPTY) << std::hex << empty_hash;
  EXPECT_EQ(base, EXPECTED_BASE) << std::hex << base;
}

// With no content, streams 0 to 4 all equal the result of a fresh hasher. The resources value must
// not, even when the scene holds no resources.
TEST(Fingerprint, EmptySceneFiveEqualAndResourcesDiffer) {
  const auto v = values(Scene{});
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(v[i], v[0]);
  EXPECT_NE(v[5], v[0]);
  // The value of a hasher fed nothing.
  Hasher h;
  EXPECT_EQ(v[0], h.finish());
}

// Each row changes the base scene in one way and says which of huella_escena
// and the six per-stream values must change.
struct Case {
  const char* name;
  // Applied to a copy of the base scene, so rows cannot affect one another and their order is
  // free.
  std::function<void(Scene&)> change;
  bool scene;
  std::array<bool, 6> streams;  // path_tags, path_data, draw_tags, draw_data, transforms, resources
};

// A row whose streams are {} has six false entries: the scene hash must change while every
// per-stream value stays. Counts, flags and styles are such rows, so comparing the six values
// alone would miss those changes.
TEST(Fingerprint, TableOfChanges) {
  // The rows write to the encoding directly, because a drawing call would alter several streams at
  // once. The result is only hashed, never drawn. The coordinate row flips the lowest bit of a
  // word holding 0.0f, so even the smallest change of bits has to count.
  const std::vector<Case> cases = {
      {"path count", [](Scene& s) { detail::encoding_mut(s).n_paths += 1; }, true, {}},
      {"segment count", [](Scene& s) { detail::encoding_mut(s).n_path_segments += 1; }, true, {}},
      {"clip count", [](Scene& s) { detail::encoding_mut(s).n_clips += 1; }, true, {}},
      {"open clip count", [](Scene& s) { detail::encoding_mut(s).n_open_clips += 1; }, true, {}},
      {"flags", [](Scene& s) { detail::encoding_mut(s).flags ^= 1; }, true, {}},
      {"style word",
       [](Scene& s) { detail::encoding_mut(s).styles[0].line_width += 1.0f; },
       true,
       {}},
      {"style flags",
       [](Scene& s) { detail::encoding_mut(s).styles[0].flags_and_miter_limit ^= 1; },
       true,
       {}},
      {"path tag",
       [](Scene& s) { detail::encoding_mut(s).path_tags[1] ^= 0x80; },
       true,
       {true, false, false, false, false, false}},
      {"coordinate",
       [](Scene& s) { detail::encoding_mut(s).path_data[0] ^= 1; },
       true,
       {false, true, false, false, false, false}},
      {"draw tag",
       [](Scene& s) { detail::encoding_mut(s).draw_tags[0] ^= 0x8000; },
       true,
       {false, false, true, false, false, false}},
      {"color",
       [](Scene& s) { detail::encoding_mut(s).draw_data[0] ^= 1; },
       true,
       {false, false, false, true, false, false}},
      {"transform",
       [](Scene& s) { detail::encoding_mut(s).transforms[0].m[4] += 1; },
       true,
       {false, false, false, false, true, false}},
      {"gradient stop",
       [](Scene& s) { detail::encoding_mut(s).resources.color_stops[1].offset = 0.5f; },
       true,
       {false, false, false, false, false, true}},
      {"last path data word moved to draw data",
       [](Scene& s) {
         // The total number of words stays the same; only the border between the two streams
         // moves. Both of their values must change and the other four must not.
         auto& e = detail::encoding_mut(s);
         const std::uint32_t w = e.path_data.back();
         e.path_data.pop_back();
         e.draw_data.insert(e.draw_data.begin(), w);
       },
       true,
       {false, true, false, true, false, false}},
  };
  const Scene base = base_scene();
  const auto h0 = huella_escena(base);
  const auto t0 = values(base);
  for (const Case& c : cases) {
    Scene s = base;
    c.change(s);
    // Compares the outcome with the expected flag, so a value that changes when it should not
    // fails just like one that fails to change.
    EXPECT_EQ(huella_escena(s) != h0, c.scene) << c.name;
    const auto t = values(s);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(t[i] != t0[i], c.streams[i]) << c.name << " stream " << i;
  }
}

// Moving a word between neighbouring streams keeps the concatenated words
// but not the counts, which are fed.
TEST(Fingerprint, TheCountsAreFed) {
  // The draw tags stay empty, so path data followed by draw data reads 1, 2, 3, 4 in both scenes.
  // Only the split differs, 3 + 1 against 2 + 2.
  Scene a;
  detail::encoding_mut(a).path_data = {1, 2, 3};
  detail::encoding_mut(a).draw_data = {4};
  Scene b;
  detail::encoding_mut(b).path_data = {1, 2};
  detail::encoding_mut(b).draw_data = {3, 4};
  EXPECT_NE(huella_escena(a), huella_escena(b));
}

// The defaults describe 2 × 2 pixels of 4 bytes, which matches the 16-byte blobs used below.
Image image_of(BlobRef blob, std::uint32_t w = 2, std::uint32_t h = 2,
               ImageFormat f = ImageFormat::Rgba8, ImageAlphaType at = ImageAlphaType::Alpha) {
  return Image{std::move(blob), f, at, w, h};
}

Scene with_image(const Image& img) {
  Scene s;
  s.draw_image(ImageBrush{img}, Affine::translate(1, 1));
  return s;
}

// p1 and p2 carry the same hand-given id with different bytes and must hash alike, while other has
// the bytes of p1 under its own id and must not. Code that builds blobs from raw parts therefore
// has to give different pixels different ids, or two different pictures get one hash.
TEST(Fingerprint, ImagesByIdNotByPixels) {
  const auto p1 = Blob::from_raw_parts(std::vector<std::uint8_t>(16, 0x10), 1ull << 40);
  const auto p2 = Blob::from_raw_parts(std::vector<std::uint8_t>(16, 0xEE), 1ull << 40);
  const auto other = make_blob(std::vector<std::uint8_t>(16, 0x10));
  const auto h = huella_escena(with_image(image_of(p1)));
  EXPECT_EQ(huella_escena(with_image(image_of(p2))), h);
  EXPECT_NE(huella_escena(with_image(image_of(other))), h);
  EXPECT_NE(huella_escena(with_image(image_of(p1, 2, 2, ImageFormat::Bgra8))), h);
  EXPECT_NE(huella_escena(with_image(
                image_of(p1, 2, 2, ImageFormat::Rgba8, ImageAlphaType::AlphaPremultiplied))),
            h);
  // A different size changes the image patch (and the rectangle it fills).
  const auto big = Blob::from_raw_parts(std::vector<std::uint8_t>(64, 0x10), 1ull << 40);
  // big reuses the id of p1, so the difference comes from the size alone. The resources stream is
  // also compared by itself, because the larger rectangle already changes the whole hash through
  // its path.
  const Scene s4 = with_image(image_of(big, 4, 4));
  EXPECT_NE(huella_escena(s4), h);
  EXPECT_NE(values(s4)[5], values(with_image(image_of(p1)))[5]);
}

TEST(Fingerprint, GlyphsInResources) {
  // Three bytes are no usable font, which is enough here since the run is only hashed. All scenes
  // share this one blob, so its id never accounts for a difference.
  const FontData font{make_blob({1, 2, 3}), 0};
  const Glyph gs[] = {{36, 0, 10}, {37, 8, 10}};
  auto scene = [&](float size, bool hint) {
    Scene s;
    s.draw_glyphs(font).font_size(size).hint(hint).brush(Color{0, 0, 0, 1}).draw(Fill::NonZero, gs);
    return s;
  };
  const auto base = values(scene(12, false));
  EXPECT_NE(values(scene(13, false))[5], base[5]);
  EXPECT_NE(values(scene(12, true))[5], base[5]);
  EXPECT_EQ(values(scene(12, false)), base);
  Scene is_stroke;
  is_stroke.draw_glyphs(font).font_size(12).brush(Color{0, 0, 0, 1}).draw(Stroke{}, gs);
  EXPECT_NE(values(is_stroke)[5], base[5]);
}

TEST(Fingerprint, PathCoords) {
  EXPECT_TRUE(coords_de_paths(Scene{}).empty());
  const Scene s = base_scene();
  const auto c = coords_de_paths(s);
  const auto& d = s.encoding().path_data;
  ASSERT_EQ(c.size(), d.size());
  // Compared as bits, so the conversion to float may not round or normalise anything.
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(c[i]), d[i]);
  // The coordinates are those of the path before its transform: the first fill is translated by
  // (3, 4), yet its rectangle still reads 0 and 10, not 3 and 13.
  EXPECT_FLOAT_EQ(c[0], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 10.0f);
}

// Words written in place hash as the same words given one by one, whatever
// the buffer held before them and however many of the room are used.
TEST(Hasher, WordsAtOnceAsOneByOne) {
  std::array<std::uint64_t, 12> w{};
  // The product wraps modulo 2^64, which is well defined for unsigned values, and gives twelve
  // distinct words with bits set throughout.
  for (std::uint64_t i = 0; i < w.size(); ++i) w[i] = (i + 1) * 0x9E3779B97F4A7C15u;
  // The lengths lie around 128 and around 116, which is 128 less the 12 words of room asked for,
  // so the request falls before, at and after those counts.
  for (std::size_t before : {0u, 1u, 115u, 116u, 117u, 127u, 128u, 200u}) {
    for (std::size_t n = 0; n <= w.size(); ++n) {
      Hasher a, b;
      for (std::size_t i = 0; i < before; ++i) a.word(i), b.word(i);
      for (std::size_t i = 0; i < n; ++i) a.word(w[i]);
      // Asks for room for all 12 words but reports only the n it wrote, in the order room, write,
      // wrote. With n = 0 the hash must be as if nothing had been asked.
      const auto in_place = [&] {
        std::uint64_t* r = b.room(w.size());
        for (std::size_t i = 0; i < n; ++i) r[i] = w[i];
        b.wrote(n);
      };
      in_place();
      // Twice, so a full buffer left by the first is flushed before the second.
      for (std::size_t i = 0; i < n; ++i) a.word(w[i]);
      in_place();
      // One more word by the ordinary route shows that the hasher can go on normally after words
      // written in place.
      a.word(1), b.word(1);
      EXPECT_EQ(a.finish(), b.finish()) << before << " then " << n;
    }
  }
}

}  // namespace
}  // namespace mirvane::scene
