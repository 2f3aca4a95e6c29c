// Broken encodings: every reader of a scene's streams (the replay, the
// fingerprints, appending) must stay inside them. A handful of faults with
// known answers, then seeded random mutations of a scene that uses every kind
// of draw object; AddressSanitizer watches the reads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "mirvane/raster/escena_p.hpp"
#include "mirvane/raster/huella.hpp"
#include "mirvane/raster/reproductor.hpp"

namespace mirvane::raster {
namespace {

using Tipo = ErrorReproduccion::Tipo;

// Read once and kept, so both glyph runs of the test scene name the same font data; that is why
// the replay is expected to cache a single font.
const FontData& fuente() {
  static const FontData f = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return FontData{make_blob(std::move(bytes)), 0};
  }();
  return f;
}

// Every draw kind, a dashed stroke, nested layers with a luminance mask and an
// appended scene, small enough to replay often.
Scene escena_completa() {
  const Color rojo{1, 0, 0, 1}, azul{0, 0, 1, 0.5f};
  const std::vector<ColorStop> stops{{0.0f, rojo}, {1.0f, azul}};
  Scene s;
  s.fill(Fill::NonZero, Affine{}, rojo, std::nullopt, Rect{0, 0, 32, 32});
  // The first gradient comes before the image and the glyphs, so patches[0] is a ramp. The fault
  // table relies on this, both to edit that ramp and to put a patch of another kind in its place
  // by reversing the list.
  s.fill(Fill::EvenOdd, Affine::translate(2, 2),
         Gradient{LinearGradient{{0, 0}, {10, 10}}, Extend::Repeat, stops}, Affine::scale(2, 2),
         Ellipse{{8, 8}, 6, 4});
  s.fill(Fill::NonZero, Affine{},
         Gradient{RadialGradient{{8, 8}, 1, {8, 8}, 8}, Extend::Reflect, stops}, std::nullopt,
         RoundedRect{Rect{16, 0, 32, 16}, {2, 3, 4, 5}});
  // The mask layer opens inside this one and closes first: the sweep is drawn within both, the
  // dashed stroke only within the outer one.
  s.push_layer({Mix::Multiply, Compose::SrcOver}, 0.8f, Affine::translate(1, 1),
               Rect{0, 0, 30, 30});
  s.push_luminance_mask_layer(0.9f, Affine{}, Rect{4, 4, 28, 28});
  s.fill(Fill::NonZero, Affine{}, Gradient{SweepGradient{{16, 16}, 0.0f, 6.0f}, Extend::Pad, stops},
         std::nullopt, Rect{8, 8, 24, 24});
  s.pop_layer();
  Stroke trazo;
  trazo.width = 1.5;
  trazo.dash_pattern = {2, 1};
  BezPath p;
  p.move_to(0, 30);
  p.quad_to(10, 20, 20, 30);
  p.curve_to(24, 20, 28, 20, 31, 30);
  s.stroke(trazo, Affine{}, azul, std::nullopt, p);
  s.pop_layer();
  s.draw_blurred_rounded_rect(Affine{}, Rect{4, 20, 14, 28}, Color{0, 0, 0, 0.6f}, 2, 1.5);
  // Sixteen bytes are 2 × 2 pixels of four bytes; scaled by 3 and moved to (24, 24) they end at
  // 30, inside the 32 × 32 image.
  s.draw_image(
      ImageBrush{Image{make_blob({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9}),
                       ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}},
      Affine::translate(24, 24) * Affine::scale(3, 3));
  const Glyph gs[] = {{43, 2, 14}, {44, 10, 14}};
  s.draw_glyphs(fuente()).font_size(12).brush(Color{0, 0, 0, 1}).draw(Fill::NonZero, gs);
  Scene otra;
  otra.stroke(Stroke{}, Affine{}, rojo, std::nullopt, Line{{0, 0}, {31, 31}});
  otra.draw_glyphs(fuente()).font_size(10).brush(rojo).draw(Fill::NonZero, gs);
  // Appending puts this scene's glyph run and glyphs last in their lists, so a fault that removes
  // the last glyph hits a run that came through append.
  s.append(otra, Affine::translate(1, 0));
  return s;
}

// Reads the scene every way a caller can; the replay's answer.
platform::Result<void, ErrorReproduccion> leer(Reproductor& r, const Scene& s) {
  (void)huella::huella_escena(s);
  (void)huella::huella_por_tramo(s);
  (void)huella::coords_de_paths(s);
  // Starts with a fill of its own so that the streams of s are appended to ones that already hold
  // data. The fingerprints are discarded: here only the reading matters, and just the replay
  // reports a fault.
  Scene mayor;
  mayor.fill(Fill::NonZero, Affine{}, Color{0, 1, 0, 1}, std::nullopt, Rect{0, 0, 1, 1});
  mayor.append(s);
  (void)huella::huella_escena(mayor);
  return r.render(s, 32, 32, Color{1, 1, 1, 1});
}

TEST(EncodingRoto, LaEscenaEnteraSeReproduce) {
  Reproductor r;
  const Scene s = escena_completa();
  const auto ok = leer(r, s);
  EXPECT_TRUE(ok) << (ok ? "" : ok.error().texto());
  EXPECT_EQ(r.fuentes_en_cache(), 1u);
  EXPECT_EQ(r.sombras_en_cache(), 1u);
}

// One fault per row and the stream the replay names.
TEST(EncodingRoto, CadaFallaSeNombra) {
  struct Caso {
    const char* nombre;
    std::function<void(Encoding&)> romper;
    const char* tramo;
  };
  // The first draw object matching `pred`, and where its draw data starts.
  auto primero = [](const Encoding& e, auto pred) {
    // Walks tags and draw data in step: a kind has a fixed number of words, and a dashed stroke
    // adds two more plus the dash count found right after the fixed ones. A count of 2 therefore
    // skips 4 words. Nothing is bounds-checked, so it has to run on a sound encoding, before the
    // row's fault is applied. Without a match it returns the ends of both streams.
    std::size_t dd = 0, i = 0;
    for (; i < e.draw_tags.size() && !pred(e.draw_tags[i]); ++i) {
      dd += draw_tag::palabras(e.draw_tags[i] & draw_tag::KIND_MASK);
      if (e.draw_tags[i] & draw_tag::DASHED) dd += 2 + e.draw_data[dd];
    }
    return std::pair{i, dd};
  };
  auto discontinuo = [](std::uint32_t t) { return (t & draw_tag::DASHED) != 0; };
  auto glifos = [](std::uint32_t t) { return (t & draw_tag::KIND_MASK) == draw_tag::GLYPH_RUN; };
  const std::vector<Caso> casos = {
      {"path data sin su ultima palabra", [](Encoding& e) { e.path_data.pop_back(); }, "path_data"},
      {"path data vacio", [](Encoding& e) { e.path_data.clear(); }, "path_data"},
      {"sin transformaciones", [](Encoding& e) { e.transforms.clear(); }, "transforms"},
      {"sin estilos", [](Encoding& e) { e.styles.clear(); }, "styles"},
      {"path tag desconocido", [](Encoding& e) { e.path_tags[0] = 0x7F; }, "path_tags"},
      {"path tags sin su ultimo PATH", [](Encoding& e) { e.path_tags.pop_back(); }, "path_tags"},
      {"draw data sin su ultima palabra", [](Encoding& e) { e.draw_data.pop_back(); }, "draw_data"},
      {"draw data vacio", [](Encoding& e) { e.draw_data.clear(); }, "draw_data"},
      {"draw tag desconocido", [](Encoding& e) { e.draw_tags[0] = 0x3F; }, "draw_tags"},
      {"draw tag con bits de mas", [](Encoding& e) { e.draw_tags[0] |= 0x8000; }, "draw_tags"},
      {"cuenta de guiones enorme",
       [&](Encoding& e) { e.draw_data[primero(e, discontinuo).second + 1] = 0xFFFFFFFFu; },
       "draw_data"},
      {"guiones sin su cuenta",
       [&](Encoding& e) {
         const auto [i, dd] = primero(e, discontinuo);
         // Makes the dashed stroke the last object and leaves it one word of data, so the stream
         // ends just where its dash count should be.
         e.draw_tags.resize(i + 1);
         e.draw_data.resize(dd + 1);
       },
       "draw_data"},
      {"fin de capa sin capa",
       [](Encoding& e) { e.draw_tags.insert(e.draw_tags.begin(), draw_tag::END_CLIP); },
       "draw_tags"},
      {"sin parches", [](Encoding& e) { e.resources.patches.clear(); }, "resources"},
      {"parches de otra clase",
       [](Encoding& e) { std::reverse(e.resources.patches.begin(), e.resources.patches.end()); },
       "resources"},
      {"paradas fuera de la lista", [](Encoding& e) { e.resources.color_stops.resize(1); },
       "resources"},
      {"paradas al reves",
       [](Encoding& e) { std::get<PatchRamp>(e.resources.patches[0]).stops_begin = 5; },
       "resources"},
      {"sin runs de glifos", [](Encoding& e) { e.resources.glyph_runs.clear(); }, "resources"},
      {"indice de run fuera", [&](Encoding& e) { e.draw_data[primero(e, glifos).second] = 1000; },
       "resources"},
      {"glifos fuera de la lista", [](Encoding& e) { e.resources.glyphs.pop_back(); }, "resources"},
  };
  const Scene base = escena_completa();
  Reproductor r;
  for (const Caso& c : casos) {
    // A fresh copy for each row keeps the faults from adding up.
    Scene s = base;
    c.romper(detail::encoding_mut(s));
    const auto res = leer(r, s);
    // Has to be an ASSERT: the next line reads error(), which a successful result does not have.
    ASSERT_FALSE(res) << c.nombre;
    EXPECT_EQ(res.error(), (ErrorReproduccion{Tipo::Escena, c.tramo}))
        << c.nombre << ": " << res.error().texto();
  }
  // The same replayer still draws a sound scene afterwards.
  EXPECT_TRUE(leer(r, base));
}

// Values the scene accepts that once made the replay hang or overflow: a sweep
// under a near-singular brush transform (its wedges covered millions of
// pixels) and a shadow blurred beyond any image size.
TEST(EncodingRoto, ValoresExtremosTerminan) {
  const std::vector<ColorStop> stops{{0.0f, Color{1, 0, 0, 1}}, {1.0f, Color{0, 0, 1, 1}}};
  Scene s;
  s.fill(Fill::NonZero, Affine{}, Gradient{SweepGradient{{16, 16}, 0.0f, 6.0f}, Extend::Pad, stops},
         Affine::scale(1e-6, 1), Rect{0, 0, 32, 32});
  // Centre and rectangle reach 1e7 in scene units while the image is 32 pixels wide, so work in
  // proportion to the shape instead of the image would not end in reasonable time.
  s.fill(Fill::NonZero, Affine{},
         Gradient{SweepGradient{{1e7, 1e7}, 0.0f, 6.0f}, Extend::Pad, stops}, std::nullopt,
         Rect{-1e7, -1e7, 1e7, 1e7});
  s.draw_blurred_rounded_rect(Affine{}, Rect{4, 4, 20, 20}, Color{0, 0, 0, 1}, 2, 1e30);
  // A sweep whose centre lies off the image still covers what shows.
  s.fill(Fill::NonZero, Affine{},
         Gradient{SweepGradient{{-40, 16}, 0.0f, 6.0f}, Extend::Pad, stops}, std::nullopt,
         Rect{24, 24, 32, 32});
  Reproductor r;
  ASSERT_TRUE(r.render(s, 32, 32, Color{1, 1, 1, 1}));
  // The pixel lies inside the last rectangle, 24 to 32 on both axes. Neither stop has any green,
  // so green stays near 0 where the ramp covers and would be 255 on the white base.
  const auto px = r.rgba(28, 28);
  EXPECT_EQ(px[3], 255);
  EXPECT_LT(px[1], 8);  // ramp colour, not the white base
}

// Seeded mutations of every stream: truncation, dropped, repeated and
// inserted elements, flipped bits and wild values. Whatever comes out, the
// readers stay inside the streams and the replay either draws or names a
// fault; most mutations must be caught.
TEST(EncodingRoto, MutacionesAlAzar) {
  const Scene base = escena_completa();
  // A fixed seed makes a failing round repeatable with the same standard library; the
  // distributions, unlike the engine, may give other values in another one.
  std::mt19937 rng(20261215);
  // A number from 0 to n - 1. n must not be 0, as n - 1 would wrap round to the largest size_t.
  auto al = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Four kinds of word, equally likely: 0 to 15, close to real counts and indices; the top four
  // values, which overflow when something is added; a float of ordinary size; and arbitrary bits.
  auto palabra = [&]() -> std::uint32_t {
    switch (al(4)) {
      case 0:
        return static_cast<std::uint32_t>(al(16));
      case 1:
        return 0xFFFFFFFFu - static_cast<std::uint32_t>(al(4));
      case 2:
        return f32_bits(std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng));
      default:
        return static_cast<std::uint32_t>(rng());
    }
  };
  // One mutation of one vector: which element and how.
  auto mutar = [&](auto& v, auto nuevo, auto voltear) {
    // An empty vector has no element to pick, and al(0) is not allowed, so it can only grow.
    // Earlier mutations of the same round may have emptied it.
    if (v.empty()) {
      v.push_back(nuevo());
      return;
    }
    const std::size_t i = al(v.size());
    switch (al(5)) {
      case 0:
        // The new size is at most size() - 1, so at least one element goes and possibly all of
        // them.
        v.resize(al(v.size()));
        break;
      case 1:
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      case 2:
        // The inserted value refers into the vector itself, which std::vector::insert has to
        // support even when it reallocates.
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), v[i]);
        break;
      case 3:
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), nuevo());
        break;
      default:
        voltear(v[i]);
        break;
    }
  };
  auto bit = [&](auto& w) {
    // The bit is chosen within the width of w, 8 for a path tag and 32 for a draw word; the cast
    // brings the unsigned mask back to that type.
    w ^= static_cast<std::remove_reference_t<decltype(w)>>(1u << al(8 * sizeof(w)));
  };
  auto indice = [&](std::uint32_t& x) {
    // Half the time the index moves on by 0 to 2, which may leave it unchanged or just past its
    // list; otherwise it becomes any word.
    x = al(2) ? x + static_cast<std::uint32_t>(al(3)) : palabra();
  };

  Reproductor r;
  int fallos = 0;
  constexpr int VUELTAS = 300;
  for (int vuelta = 0; vuelta < VUELTAS; ++vuelta) {
    Scene s = base;
    Encoding& e = detail::encoding_mut(s);
    // One to three mutations per round, which may fall on the same stream and build on each other.
    for (std::size_t m = 0, n = 1 + al(3); m < n; ++m) {
      switch (al(9)) {
        case 0:
          mutar(
              e.path_tags, [&] { return static_cast<std::uint8_t>(palabra()); }, bit);
          break;
        case 1:
          mutar(e.path_data, palabra, bit);
          break;
        case 2:
          mutar(
              e.draw_tags,
              [&] {
                // A new tag takes a value from 1 to 9, and one in four also gets the dashed bit,
                // which makes the reader expect a dash count in the draw data.
                return static_cast<std::uint32_t>(1 + al(9)) | (al(4) ? 0 : draw_tag::DASHED);
              },
              bit);
          break;
        case 3:
          // Half the changes flip one bit and half replace the word; the cast to void gives both
          // arms of the conditional the same type.
          mutar(e.draw_data, palabra,
                [&](std::uint32_t& w) { al(2) ? bit(w) : void(w = palabra()); });
          break;
        case 4:
          mutar(
              e.transforms, [] { return Transform32{}; },
              [&](Transform32& t) { t.m[al(6)] = bits_f32(palabra()); });
          break;
        case 5:
          mutar(
              e.styles, [] { return StyleWords{}; },
              [&](StyleWords& st) { bit(st.flags_and_miter_limit); });
          break;
        case 6:
          mutar(
              e.resources.patches, [] { return Patch{PatchGlyphRun{0}}; },
              [&](Patch& p) {
                // Each kind of patch changes only the fields it has: an end of the stop range, the
                // run index, or an image side, which then may no longer agree with the pixel
                // bytes. Other kinds stay as they are.
                std::visit(
                    [&](auto& q) {
                      using Q = std::decay_t<decltype(q)>;
                      if constexpr (std::is_same_v<Q, PatchRamp>)
                        indice(al(2) ? q.stops_begin : q.stops_end);
                      if constexpr (std::is_same_v<Q, PatchGlyphRun>) indice(q.index);
                      if constexpr (std::is_same_v<Q, PatchImage>)
                        indice(al(2) ? q.image.width : q.image.height);
                    },
                    p);
              });
          break;
        case 7:
          mutar(
              e.resources.glyph_runs,
              [&] {
                // Copies the first run so that the inserted one has a real font and glyph range; a
                // default run serves only when the list is empty.
                return e.resources.glyph_runs.empty() ? GlyphRun{} : e.resources.glyph_runs[0];
              },
              [&](GlyphRun& g) { indice(al(2) ? g.glyphs_begin : g.glyphs_end); });
          break;
        default:
          mutar(
              e.resources.color_stops, [] { return ColorStop{}; },
              [&](ColorStop& c) { c.offset = bits_f32(palabra()); });
          break;
      }
    }
    const auto res = leer(r, s);
    if (!res) ++fallos;
  }
  // Many mutations only change a value (a colour, a coordinate): those draw.
  EXPECT_GT(fallos, VUELTAS / 4);
  // The replayer has been through all 300 rounds, so this also shows that no failed replay left
  // state behind that stops it from drawing a sound scene.
  EXPECT_TRUE(leer(r, base));
}

}  // namespace
}  // namespace mirvane::raster
