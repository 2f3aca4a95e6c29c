/*
 * Turns UTF-8 text and style settings into lines, runs, glyphs and clusters with positions in
 * pixels, using Pango over fontconfig. The public calls bring their numbers into range, clean the
 * text without changing its length, collect styles in a RichBuilder and pass both to Impl::build.
 * That lays out one paragraph at a time, through the one-shaping wrapper or a PangoLayout, and
 * both routes end in emit_line, which writes the result. Plain text goes through a cache of two
 * generations; layouts with spans or runs are built on each call. The cache key holds neither the
 * fonts nor the breaker in use, so a change to either has to clear the cache.
 */
#include "mirvane/text/typesetter.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>
#include <unicode/uchar.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <unordered_map>

#include "mirvane/text/emoji.hpp"
#include "mirvane/text/fonts_p.hpp"
#include "mirvane/text/text_p.hpp"
#include "mirvane/text/wrap_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::text {

// ---- the shape cache ------------------------------------------------------------------

std::size_t ShapeCache::Hash::operator()(const ShapeKey& k) const {
  XXH3_state_t st;
  XXH3_64bits_reset_withSeed(&st, seed);
  // Each string is preceded by its length, so that the pairs "ab", "c" and "a", "bc" feed
  // different bytes to the hash.
  auto str = [&](std::string_view s) {
    const std::uint64_t n = s.size();
    XXH3_64bits_update(&st, &n, sizeof n);
    XXH3_64bits_update(&st, s.data(), s.size());
  };
  str(k.text);
  str(k.features);
  str(k.variations);
  // Tells a key without a family from one whose family is an empty string.
  const std::uint8_t has_family = k.family.has_value();
  XXH3_64bits_update(&st, &has_family, 1);
  if (k.family) str(*k.family);
  // The first word separates no maximum width from a width of 0.0, whose bits are also zero. The
  // last packs the four switches into bits 0 to 3 and the alignment from bit 8 up: italic,
  // underlined text with alignment 2 gives 0x203.
  const std::uint32_t words[] = {
      k.max_width.has_value() ? 1u : 0u,
      k.max_width.value_or(0),
      k.size,
      k.line_height,
      k.weight,
      k.letter_spacing,
      k.word_spacing,
      k.font_width,
      static_cast<std::uint32_t>(k.italic | k.underline << 1 | k.strikethrough << 2 |
                                 k.break_anywhere << 3 | k.align << 8)};
  XXH3_64bits_update(&st, words, sizeof words);
  return static_cast<std::size_t>(XXH3_64bits_digest(&st));
}

// Gives each generation a hash seed of its own, so keys that collide in one are unlikely to
// collide in the next. The seed generator is per thread and needs no lock.
ShapeCache::Generation ShapeCache::fresh() {
  static thread_local std::mt19937_64 seeds{std::random_device{}()};
  return Generation(0, Hash{seeds()});
}

ShapeCache::ShapeCache() : current_(fresh()), previous_(fresh()) {}

// Estimates the memory an entry holds, from capacities and not lengths. The same sum is added on
// the way in and subtracted on the way out; the subtractions are clamped so the unsigned totals
// cannot wrap below zero.
std::size_t ShapeCache::weight(const ShapeKey& k, const Layout& l) {
  std::size_t w = sizeof(ShapeKey) + k.text.capacity() + k.features.capacity() +
                  k.variations.capacity() + l.bytes();
  if (k.family) w += k.family->capacity();
  return w;
}

void ShapeCache::rotate() {
  // The seed moves along with the map, since its entries were placed under it. Whatever the
  // previous generation still held is dropped here, and current_ is replaced at once because a
  // moved-from map has no definite contents.
  previous_ = std::move(current_);
  previous_bytes_ = current_bytes_;
  current_ = fresh();
  current_bytes_ = 0;
}

std::optional<Layout> ShapeCache::get(const ShapeKey& k) {
  if (!current_.empty()) {
    if (auto it = current_.find(k); it != current_.end()) return it->second;
  }
  if (previous_.empty()) return std::nullopt;
  // A hit in the older generation moves its node into the current one, so an entry that is still
  // asked for outlives the next rotation. The move can't meet a duplicate, because the current
  // generation was searched first. The size limits are tested in insert, not here.
  auto node = previous_.extract(k);
  if (node.empty()) return std::nullopt;
  Layout l = node.mapped();
  const std::size_t w = weight(node.key(), l);
  previous_bytes_ -= std::min(previous_bytes_, w);
  current_bytes_ += w;
  current_.insert(std::move(node));
  return l;
}

void ShapeCache::insert(ShapeKey k, Layout l) {
  // An entry with the same key goes first, so its bytes are not counted twice.
  if (auto it = current_.find(k); it != current_.end()) {
    current_bytes_ -= std::min(current_bytes_, weight(it->first, it->second));
    current_.erase(it);
  }
  const std::size_t w = weight(k, l);
  // Rotates when the count is reached or the new entry would pass the byte limit. A single entry
  // larger than the limit is still stored in an empty generation: rotating then would gain no room
  // and would throw the previous generation away.
  if (current_.size() >= CAPACITY || (!current_.empty() && current_bytes_ + w > BYTES)) rotate();
  current_bytes_ += w;
  current_.emplace(std::move(k), std::move(l));
}

void ShapeCache::clear() {
  current_.clear();
  previous_.clear();
  current_bytes_ = 0;
  previous_bytes_ = 0;
}

// ---- the monospace stack ----------------------------------------------------------------

std::string stack_monospace(std::span<const std::string> families) {
  // A lower number is preferred. Equal kinds are decided by name, so the choice doesn't depend on
  // the order of the list: from "A Nerd Font" and "B Nerd Font Mono" the second wins with kind 0
  // against 1, and the result is "Liberation Mono, B Nerd Font Mono".
  auto kind = [](const std::string& n) {
    if (n.ends_with("Nerd Font Mono")) return 0;
    if (n.ends_with("Nerd Font")) return 1;
    return 2;
  };
  const std::string* best = nullptr;
  for (const std::string& f : families) {
    if (f.find("Nerd Font") == std::string::npos) continue;
    if (!best || std::make_pair(kind(f), std::string_view(f)) <
                     std::make_pair(kind(*best), std::string_view(*best)))
      best = &f;
  }
  return best ? "Liberation Mono, " + *best : std::string("Liberation Mono");
}

// ---- the typesetter --------------------------------------------------------------------

namespace {

constexpr float MAX_SIZE = 4096.0f;
constexpr float MAX_WIDTH = 1.0e6f;
constexpr int MAX_FONTS_IN_CACHE = 256;

// Pixels to Pango's 1/1024 units: 14.5 px gives 14848. The clamp keeps the cast inside a 32-bit
// int, so the widest width let through, 1.0e6 px or 1.024e9 units, is held at 1.0e9. NaN would
// pass through the clamp, so callers have to filter it out before.
int pango_units(double px) {
  const double v = std::round(px * PANGO_SCALE);
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}
// Positions along a line add up in 64 bits: a very long line passes the
// 32-bit range of Pango's units.
float px_of(std::int64_t u) { return static_cast<float>(static_cast<double>(u) / PANGO_SCALE); }

// What a run takes from its font, found once per font.
struct FontInfo {
  scene::FontData font;
  float size = 0.0f;
  std::vector<std::int16_t> coords;
  float skew = 0.0f;
  bool embolden = false;
  Decoration underline, strikethrough;
};

// Picks the nearest of Pango's nine widths. A ratio of 1.06 is 0.06 from normal and 0.065 from
// semi-expanded, so it stays normal. A tie keeps the narrower entry, which comes first, and NaN
// compares false with all of them and leaves normal.
PangoStretch stretch_de(float ratio) {
  struct Par {
    float r;
    PangoStretch s;
  };
  constexpr Par pares[] = {
      {0.5f, PANGO_STRETCH_ULTRA_CONDENSED}, {0.625f, PANGO_STRETCH_EXTRA_CONDENSED},
      {0.75f, PANGO_STRETCH_CONDENSED},      {0.875f, PANGO_STRETCH_SEMI_CONDENSED},
      {1.0f, PANGO_STRETCH_NORMAL},          {1.125f, PANGO_STRETCH_SEMI_EXPANDED},
      {1.25f, PANGO_STRETCH_EXPANDED},       {1.5f, PANGO_STRETCH_EXTRA_EXPANDED},
      {2.0f, PANGO_STRETCH_ULTRA_EXPANDED}};
  PangoStretch best = PANGO_STRETCH_NORMAL;
  float d = INFINITY;
  for (const Par& p : pares) {
    if (std::fabs(p.r - ratio) < d) {
      d = std::fabs(p.r - ratio);
      best = p.s;
    }
  }
  return best;
}

}  // namespace

// Variation settings are written "wght=650, wdth=80", "\"wght\" 650" (the CSS
// form) or "wght 650"; Pango takes "wght=650,wdth=80". Entries that are not a
// four-letter tag and a finite number are dropped.
std::string detail::pango_variations(std::string_view v) {
  std::string out;
  while (!v.empty()) {
    const std::size_t coma = v.find(',');
    std::string_view e = v.substr(0, coma);
    // The rest of the list is set aside before the entry is examined, so each continue below moves
    // on to the next entry.
    v = coma == std::string_view::npos ? std::string_view{} : v.substr(coma + 1);
    std::string clean;
    for (char c : e)
      if (c != '"' && c != '\'') clean += c;
    std::string_view s = clean;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '='; };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    // Four letters of tag and at least one separator are needed before any value can follow.
    if (s.size() < 5) continue;
    const std::string_view tag = s.substr(0, 4);
    if (!std::all_of(tag.begin(), tag.end(),
                     [](char c) { return c > ' ' && c < 0x7F && c != ','; }))
      continue;
    s.remove_prefix(4);
    if (s.empty() || !white(s.front())) continue;
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    float valor = 0.0f;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), valor);
    // The number has to reach the end of the entry, so "wght 650px" is dropped whole instead of
    // being read as 650. Both conversions ignore the locale, so the decimal mark stays a point.
    if (ec != std::errc{} || p != s.data() + s.size() || !std::isfinite(valor)) continue;
    if (!out.empty()) out += ',';
    out += tag;
    out += '=';
    char num[32];
    const auto [q, ec2] = std::to_chars(num, num + sizeof num, valor);
    if (ec2 == std::errc{}) out.append(num, q);
  }
  return out;
}

std::string detail::sanitize(std::string_view t) {
  std::string out(t);
  // The scan reads the original and writes to the copy, so a replaced byte doesn't alter how the
  // following ones are decoded. The bytes 'a', 0xFF, 'b', NUL become "a?b " at the same length.
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '\0') out[i] = ' ';
    if (const std::size_t n = platform::utf8::sequence_length(t, i); n != 0) {
      i += n;
      continue;
    }
    // One byte at a time, so every offset keeps its meaning.
    const std::size_t n = platform::utf8::invalid_length(t, i);
    out.replace(i, n, n, '?');
    i += n;
  }
  return out;
}

bool detail::valid_range(std::string_view t, std::size_t a, std::size_t b) {
  // The bounds are tested first, so is_boundary is asked only about offsets inside the text or at
  // its end. Empty and reversed ranges are refused.
  return a < b && b <= t.size() && platform::utf8::is_boundary(t, a) &&
         platform::utf8::is_boundary(t, b);
}

std::size_t detail::end_before_spaces(std::string_view t, std::size_t a, std::size_t b) {
  while (b > a) {
    std::size_t k = b;
    const auto c = platform::utf8::decode_before(t, k);
    // decode_before moves k to the start of the character. The end moves only if that character is
    // white space and doesn't begin before `a`. The no-break space counts: "ab", a space and
    // U+00A0 take five bytes, and the result is 2.
    if (!c || k < a || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
    b = k;
  }
  return b;
}

struct TypesetterParley::Impl {
  FcConfig* config = nullptr;
  PangoFontMap* fontmap = nullptr;
  PangoContext* context = nullptr;
  PangoFontDescription* base = nullptr;
  std::string mono;
  ShapeCache cache;
  // Each key holds a reference to its font, taken in info and released in forget_fonts. Without it
  // a freed font's address could come back for another font and find the wrong entry.
  std::unordered_map<PangoFont*, FontInfo> font_infos;
  std::uint64_t shaped = 0;
  std::uint64_t font_generation_count = 0;  // font_context_mut calls
  detail::Wrapper wrapper;
  bool fast_wrap = true;
  std::uint64_t fast_wrapped = 0;  // paragraphs the one-shaping breaker laid out

  Impl() {
    // The machine's fonts, our rules and the embedded fonts.
    config = detail::make_config();
    // The cairo font map over fontconfig substitutes with its own
    // configuration (the FreeType-only map uses the process's current one).
    fontmap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (config) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontmap), config);
    context = pango_font_map_create_context(fontmap);
    // Unhinted metrics: advances scale exactly with the size.
    cairo_font_options_t* op = cairo_font_options_create();
    cairo_font_options_set_hint_style(op, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(op, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(op, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, op);
    cairo_font_options_destroy(op);
    pango_context_set_round_glyph_positions(context, FALSE);
    // A fixed language, so that shaping and line breaking don't follow the locale of the process.
    pango_context_set_language(context, pango_language_from_string("es"));
    base = pango_font_description_new();
    pango_font_description_set_family_static(base, "sans-serif");
    pango_font_description_set_weight(base, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(base, 16.0 * PANGO_SCALE);
    pango_context_set_font_description(context, base);
    // The monospace stack, fixed from here on.
    mono = stack_monospace(families());
  }
  ~Impl() {
    // The fonts are released while their font map still exists; the rest goes in the reverse order
    // of its creation.
    forget_fonts();
    if (base) pango_font_description_free(base);
    if (context) g_object_unref(context);
    if (fontmap) g_object_unref(fontmap);
    if (config) FcConfigDestroy(config);
  }

  void forget_fonts() {
    for (auto& [f, _] : font_infos) g_object_unref(f);
    font_infos.clear();
    wrapper.forget();
  }

  std::vector<std::string> families() const {
    std::vector<std::string> out;
    if (!config) return out;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(config, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
        // A font can carry several family names, such as translations, and all of them are listed.
        // Faces of one family repeat its name, which the sort and unique below remove.
        for (int k = 0; FcPatternGetString(fs->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k)
          out.emplace_back(reinterpret_cast<const char*>(fam));
      }
      FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // Returns the data of a font, reading it on the first request. The reference lasts until
  // forget_fonts runs, and a later call for another font may run it when the table is full, so a
  // caller shouldn't keep the result across calls.
  const FontInfo& info(PangoFont* font) {
    if (auto it = font_infos.find(font); it != font_infos.end()) return it->second;
    if (font_infos.size() >= MAX_FONTS_IN_CACHE) forget_fonts();
    FontInfo in;
    if (PANGO_IS_FC_FONT(font)) {
      FcPattern* pat = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
      FcChar8* file = nullptr;
      int index = 0;
      double px = 0.0;
      FcMatrix* m = nullptr;
      FcBool emb = FcFalse;
      if (FcPatternGetString(pat, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(pat, FC_INDEX, 0, &index);
        // The lower 16 bits of fontconfig's index are the face inside the file; the upper ones
        // name an instance of a variable font. An index of 0x00020001 gives face 1, and the
        // instance's settings arrive through the coordinates below.
        in.font.index = static_cast<std::uint32_t>(index & 0xFFFF);
        in.font.data = detail::font_blob(reinterpret_cast<const char*>(file), in.font.index);
      }
      if (FcPatternGetDouble(pat, FC_PIXEL_SIZE, 0, &px) == FcResultMatch)
        in.size = static_cast<float>(px);
      // The xy term of the font matrix is the slant fontconfig adds when a family has no italic of
      // its own.
      if (FcPatternGetMatrix(pat, FC_MATRIX, 0, &m) == FcResultMatch && m)
        in.skew = static_cast<float>(m->xy);
      if (FcPatternGetBool(pat, FC_EMBOLDEN, 0, &emb) == FcResultMatch) in.embolden = emb == FcTrue;
    }
    if (hb_font_t* hb = pango_font_get_hb_font(font)) {
      unsigned int n = 0;
      const int* coords = hb_font_get_var_coords_normalized(hb, &n);
      // Normalized coordinates have 14 fractional bits, so 16384 stands for 1.0; the clamp keeps
      // them inside 16 bits.
      for (unsigned int i = 0; i < n && coords; ++i)
        in.coords.push_back(static_cast<std::int16_t>(std::clamp(coords[i], -16384, 16384)));
    }
    if (PangoFontMetrics* fm = pango_font_get_metrics(font, nullptr)) {
      in.underline = {px_of(pango_font_metrics_get_underline_position(fm)),
                      px_of(pango_font_metrics_get_underline_thickness(fm))};
      in.strikethrough = {px_of(pango_font_metrics_get_strikethrough_position(fm)),
                          px_of(pango_font_metrics_get_strikethrough_thickness(fm))};
      pango_font_metrics_unref(fm);
    }
    // Used when the font gives no thickness. At 28 px both lines are 2 px thick, the underline 2.8
    // px below the baseline and the strikethrough 8.4 px above it; at 9 px the thickness is held
    // at 1 px.
    const float fallback = std::max(in.size / 14.0f, 1.0f);
    if (!(in.underline.thickness > 0.0f)) in.underline = {-in.size / 10.0f, fallback};
    if (!(in.strikethrough.thickness > 0.0f)) in.strikethrough = {in.size * 0.3f, fallback};
    g_object_ref(font);
    return font_infos.emplace(font, std::move(in)).first->second;
  }

  Layout build(std::string str, const RichBuilder& b, const detail::Options& op);
  float emit_lines(LayoutData& d, PangoLayout* pl, std::size_t text_base, float top,
                   const std::vector<RunBrush>& brushes);
  // One run of a line as Pango hands it over, read the same way whichever
  // breaker made the line.
  struct RunView {
    // The pointers in a view are borrowed from the Pango line or the wrapped paragraph it was made
    // from, so emit_line has to run while that source is alive.
    PangoFont* font = nullptr;
    std::size_t offset = 0, length = 0;  // bytes of the paragraph
    int level = 0;
    int y_offset = 0;
    const PangoGlyphInfo* glyphs = nullptr;
    const int* log_clusters = nullptr;  // from `offset`
    int num_glyphs = 0;
    GSList* extra_attrs = nullptr;
  };
  // One line of `vista`'s runs (visual order): its bytes in the paragraph,
  // the x of its left edge and its logical top and height from the baseline.
  float emit_line(LayoutData& d, std::size_t text_base, std::size_t start_byte, std::size_t length,
                  int lx, int ly, int alto, float top, const std::vector<RunBrush>& brushes);
  std::vector<RunView> vista;  // reused from line to line
  static void shift_lines(LayoutData& d, std::uint32_t from, std::uint32_t to, float dx);
  // The paragraph [pa, pb) through the one-shaping breaker; none when it
  // declines, with nothing added to `d`.
  std::optional<float> wrap(LayoutData& d, const std::vector<RichBuilder::Range>& ranges,
                            const std::vector<PangoAttribute*>& attrs,
                            const std::vector<std::size_t>& active, std::size_t pa, std::size_t pb,
                            const detail::Options& op, float top,
                            const std::vector<RunBrush>& brushes);
};

namespace {

struct Emission {
  std::vector<RunBrush> brushes;
};

// Turns one property into an attribute the caller must destroy. It has no useful range yet: build
// copies it for each paragraph and sets the range on the copy. A brush also adds an entry to the
// table in `em`.
PangoAttribute* attribute_of(const Property& p, Emission& em) {
  struct V {
    Emission& em;
    PangoAttribute* operator()(const prop::Size& s) const {
      return pango_attr_size_new_absolute(pango_units(s.px));
    }
    PangoAttribute* operator()(const prop::Weight& w) const {
      return pango_attr_weight_new(static_cast<PangoWeight>(static_cast<int>(w.value)));
    }
    PangoAttribute* operator()(const prop::Italic& i) const {
      return pango_attr_style_new(i.on ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    }
    PangoAttribute* operator()(const prop::Family& f) const {
      return pango_attr_family_new(f.list.c_str());
    }
    PangoAttribute* operator()(const prop::Brush& b) const {
      // The run's brush travels as an index into the layout's table of
      // brushes, so that runs split wherever it changes and the exact float
      // colour comes back.
      const auto i = static_cast<std::uint32_t>(em.brushes.size());
      em.brushes.push_back(b.brush);
      // The low 16 bits of the index go in red and the rest in green: 70000 travels as red 4464
      // and green 1, and emit_line rebuilds it as 4464 + 1 * 65536.
      return pango_attr_foreground_new(static_cast<guint16>(i & 0xFFFF),
                                       static_cast<guint16>(i >> 16), 0);
    }
    PangoAttribute* operator()(const prop::Underline& u) const {
      return pango_attr_underline_new(u.on ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE);
    }
    PangoAttribute* operator()(const prop::Strikethrough& s) const {
      return pango_attr_strikethrough_new(s.on);
    }
    PangoAttribute* operator()(const prop::LetterSpacing& l) const {
      return pango_attr_letter_spacing_new(pango_units(l.px));
    }
    PangoAttribute* operator()(const prop::LineHeight& l) const {
      return pango_attr_line_height_new_absolute(pango_units(l.px));
    }
    PangoAttribute* operator()(const prop::Features& f) const {
      return pango_attr_font_features_new(f.text.c_str());
    }
    PangoAttribute* operator()(const prop::Variations& v) const {
      // Variations have no attribute of their own, so they travel in a font description with no
      // other field set, which leaves family, size and weight to the other attributes. The
      // attribute keeps a copy, so the description can be freed.
      PangoFontDescription* d = pango_font_description_new();
      pango_font_description_set_variations(d, v.text.c_str());
      PangoAttribute* a = pango_attr_font_desc_new(d);
      pango_font_description_free(d);
      return a;
    }
    PangoAttribute* operator()(const prop::Width& w) const {
      return pango_attr_stretch_new(stretch_de(w.ratio));
    }
  };
  return std::visit(V{em}, p);
}

}  // namespace

Layout TypesetterParley::Impl::build(std::string str, const RichBuilder& b,
                                     const detail::Options& op) {
  // Counts builds, including those of size zero, which return the text with no lines. A hit in the
  // shape cache doesn't come this far.
  ++shaped;
  auto d = std::make_shared<LayoutData>();
  d->text = std::move(str);
  const std::string& t = d->text;
  if (!op.visible) return Layout(std::move(d));

  Emission em;
  em.brushes.push_back(RunBrush{});  // index 0: runs without a brush
  auto ranges = b.resolve();
  // Sorting by start lets next_range sweep the ranges once over all the paragraphs. It has to be
  // stable: ranges that start together keep the order resolve gave them, and that order goes on
  // into the attribute lists.
  std::stable_sort(
      ranges.begin(), ranges.end(),
      [](const RichBuilder::Range& x, const RichBuilder::Range& y) { return x.start < y.start; });
  std::vector<PangoAttribute*> attrs;
  attrs.reserve(ranges.size());
  for (const auto& tr : ranges) attrs.push_back(attribute_of(tr.p, em));

  // Each paragraph is a layout of its own: Pango counts the characters
  // before every paragraph from the start of the text, which is quadratic in
  // the number of lines.
  struct Paragraph {
    std::size_t a, b;
    std::uint32_t lines_begin, lines_end;
    bool rtl;
  };
  std::vector<Paragraph> paragraphs;
  std::vector<std::size_t> active;
  std::size_t next_range = 0;
  float top = 0.0f;
  // The loop ends at the paragraph that has no line feed after it. Empty text therefore still
  // gives one paragraph, and "a\n" gives two, the second empty.
  for (std::size_t pa = 0;;) {
    const std::size_t nl = t.find('\n', pa);
    std::size_t pb = nl == std::string::npos ? t.size() : nl;
    // A carriage return belongs to the break only before a line feed: "a\r\nb" gives the
    // paragraphs [0, 1) and [3, 4). A lone one stays in the text.
    if (pb > pa && t[pb - 1] == '\r' && nl != std::string::npos) --pb;
    // The styles over this paragraph (touching it, when it is empty),
    // relative to its start; a style running to its end runs on, so the
    // empty line after a final break keeps the size in force.
    while (next_range < ranges.size() &&
           (ranges[next_range].start < pb || ranges[next_range].start <= pa))
      active.push_back(next_range++);
    std::erase_if(active, [&](std::size_t i) {
      return ranges[i].end < pa || (ranges[i].end == pa && pb > pa);
    });
    PangoAttrList* al = pango_attr_list_new();
    for (std::size_t i : active) {
      const auto& tr = ranges[i];
      if (pb > pa && tr.start >= pb) continue;
      // The list takes ownership of what is inserted, and the original is needed again by later
      // paragraphs, hence the copy. A range [5, 20) over the paragraph [8, 15) becomes 0 to
      // G_MAXUINT, and over [18, 30) it becomes 0 to 2.
      PangoAttribute* at = pango_attribute_copy(attrs[i]);
      at->start_index = static_cast<guint>(tr.start > pa ? tr.start - pa : 0);
      at->end_index = tr.end >= pb ? G_MAXUINT : static_cast<guint>(tr.end - pa);
      pango_attr_list_insert(al, at);
    }
    Paragraph par{pa, pb, static_cast<std::uint32_t>(d->lines.size()), 0, false};
    // Wrapped, left-aligned prose in styles that cover the whole paragraph
    // is broken from one shaping; the rest, and what that path declines, by
    // Pango's layout.
    if (fast_wrap && op.max_width && !op.break_anywhere && op.align != ALIGN_CENTER &&
        op.align != ALIGN_END && op.align != ALIGN_JUSTIFY && pb > pa) {
      // The attribute list goes unused when this succeeds and has to be released here. par.rtl
      // stays false, which does no harm: it is read only when there is no maximum width, and this
      // branch needs one. If the breaker declines, `d` is as it was and Pango's layout takes over.
      if (auto laid = wrap(*d, ranges, attrs, active, pa, pb, op, top, em.brushes)) {
        pango_attr_list_unref(al);
        top = *laid;
        par.lines_end = static_cast<std::uint32_t>(d->lines.size());
        paragraphs.push_back(par);
        if (nl == std::string::npos) break;
        pa = nl + 1;
        continue;
      }
    }
    PangoLayout* pl = pango_layout_new(context);
    pango_layout_set_text(pl, t.data() + pa, static_cast<int>(pb - pa));
    pango_layout_set_attributes(pl, al);
    pango_attr_list_unref(al);
    // A width of -1 tells Pango not to wrap at all; zero is a real width, at which lines break
    // wherever they may.
    pango_layout_set_width(pl, op.max_width ? pango_units(*op.max_width) : -1);
    pango_layout_set_wrap(pl, op.break_anywhere ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    switch (op.align) {
      case ALIGN_CENTER:
        pango_layout_set_alignment(pl, PANGO_ALIGN_CENTER);
        break;
      case ALIGN_END:
        pango_layout_set_alignment(pl, PANGO_ALIGN_RIGHT);
        break;
      case ALIGN_JUSTIFY:
        pango_layout_set_justify(pl, TRUE);
        break;
      default:
        break;  // start, and unknown codes
    }
    par.rtl = pango_layout_get_direction(pl, 0) == PANGO_DIRECTION_RTL;
    top = emit_lines(*d, pl, pa, top, em.brushes);
    par.lines_end = static_cast<std::uint32_t>(d->lines.size());
    g_object_unref(pl);
    paragraphs.push_back(par);
    if (nl == std::string::npos) break;
    pa = nl + 1;
  }
  // The originals can go only now: each paragraph copied from them, and the fast path lent them to
  // its runs.
  for (PangoAttribute* at : attrs) pango_attribute_destroy(at);
  d->height = top;

  // Without a maximum width each paragraph was aligned within itself; align
  // it within the widest line of the whole text.
  if (!op.max_width && paragraphs.size() > 1) {
    for (const Paragraph& par : paragraphs) {
      float widest = 0.0f;
      for (std::uint32_t i = par.lines_begin; i < par.lines_end; ++i)
        widest = std::max(widest, d->lines[i].advance);
      // Each paragraph moves as a block by its share of the spare width. With the widest line at
      // 100 px and a paragraph 60 px wide, centring moves it 20 px and end alignment 40 px.
      // Right-to-left paragraphs swap start and end, so at the start they are the ones that move.
      const float slack = d->full_width - widest;
      float f = 0.0f;
      if (op.align == ALIGN_CENTER)
        f = 0.5f;
      else if (op.align == ALIGN_END)
        f = par.rtl ? 0.0f : 1.0f;
      else
        f = par.rtl ? 1.0f : 0.0f;
      if (slack <= 0.0f || f == 0.0f) continue;
      shift_lines(*d, par.lines_begin, par.lines_end, slack * f);
    }
  }
  return Layout(std::move(d));
}

std::optional<float> TypesetterParley::Impl::wrap(LayoutData& d,
                                                  const std::vector<RichBuilder::Range>& ranges,
                                                  const std::vector<PangoAttribute*>& attrs,
                                                  const std::vector<std::size_t>& active,
                                                  std::size_t pa, std::size_t pb,
                                                  const detail::Options& op, float top,
                                                  const std::vector<RunBrush>& brushes) {
  // Only styles over the whole paragraph, and none that letter-spaces or
  // sets features: those change where Pango shapes and how it measures.
  detail::ParagraphStyle est;
  // The styles are parted in two. Those that can change fonts or measures go in this list for
  // itemizing; underline, strikethrough and brush don't affect shaping and are handed to the
  // finished runs.
  est.itemization = pango_attr_list_new();
  bool accepted = true;
  for (std::size_t i : active) {
    const auto& tr = ranges[i];
    if (tr.start >= pb) continue;
    // A style that begins or ends inside the paragraph would need runs split at its edges, so the
    // whole paragraph is declined.
    if (tr.start > pa || tr.end < pb) {
      accepted = false;
      break;
    }
    PangoAttribute* a = attrs[i];
    switch (a->klass->type) {
      case PANGO_ATTR_UNDERLINE:
      case PANGO_ATTR_STRIKETHROUGH:
      case PANGO_ATTR_FOREGROUND:
        // The attribute is lent, not copied; build still owns it. Appending keeps the order of the
        // ranges, which matters when two of them set the same thing.
        est.runs = g_slist_append(est.runs, a);
        break;
      case PANGO_ATTR_LETTER_SPACING:
      case PANGO_ATTR_FONT_FEATURES:
        accepted = false;
        break;
      default: {
        if (a->klass->type == PANGO_ATTR_ABSOLUTE_LINE_HEIGHT)
          est.line_height_units = reinterpret_cast<PangoAttrInt*>(a)->value;
        PangoAttribute* c = pango_attribute_copy(a);
        c->start_index = 0;
        c->end_index = G_MAXUINT;
        pango_attr_list_insert(est.itemization, c);
      }
    }
    if (!accepted) break;
  }
  // Stays empty when a style is refused or the wrapper declines, and that is what sends build to
  // Pango's layout. Otherwise it takes the bottom of the last line.
  std::optional<float> background_brush;
  if (accepted) {
    const std::string& t = d.text;
    auto par = wrapper.wrap(context, std::string_view(t.data() + pa, pb - pa), est,
                            pango_units(*op.max_width));
    if (par) {
      for (const detail::WrappedLine& l : par->lines) {
        vista.clear();
        for (const detail::WrappedRun& r : l.runs)
          vista.push_back({r.item->analysis.font, r.offset, r.length, r.item->analysis.level, 0,
                           r.glyphs.data(), r.log_clusters.data(),
                           static_cast<int>(r.glyphs.size()), est.runs});
        top = emit_line(d, pa, l.start, l.length, 0, l.y, l.height, top, brushes);
      }
      background_brush = top;
      ++fast_wrapped;
    }
  }
  // Frees the cells but not the attributes in them. It has to wait until the lines are emitted,
  // because the views point into this list.
  g_slist_free(est.runs);
  pango_attr_list_unref(est.itemization);
  return background_brush;
}

// Lines of one paragraph's layout, whose text starts at byte `text_base` of the
// whole text, stacked from `top`; returns the bottom of the last.
float TypesetterParley::Impl::emit_lines(LayoutData& dd, PangoLayout* pl, std::size_t text_base,
                                         float top, const std::vector<RunBrush>& brushes) {
  PangoLayoutIter* it = pango_layout_get_iter(pl);
  // Even an empty paragraph has one line in Pango, so the body can run before the first test.
  do {
    PangoLayoutLine* pline = pango_layout_iter_get_line_readonly(it);
    PangoRectangle lr;
    pango_layout_iter_get_line_extents(it, nullptr, &lr);
    const int baseline = pango_layout_iter_get_baseline(it);
    vista.clear();
    for (GSList* l = pline->runs; l; l = l->next) {
      auto* gi = static_cast<PangoGlyphItem*>(l->data);
      PangoItem* item = gi->item;
      vista.push_back({item->analysis.font, static_cast<std::size_t>(item->offset),
                       static_cast<std::size_t>(item->length), item->analysis.level, gi->y_offset,
                       gi->glyphs->glyphs, gi->glyphs->log_clusters, gi->glyphs->num_glyphs,
                       item->analysis.extra_attrs});
    }
    // The iterator measures from the top of the layout and emit_line from the baseline. With a
    // line top at 0 and a baseline at 12288 units, ly is -12288 and the baseline lands 12 px below
    // `top`.
    top = emit_line(dd, text_base, static_cast<std::size_t>(pline->start_index),
                    static_cast<std::size_t>(std::max(pline->length, 0)), lr.x, lr.y - baseline,
                    lr.height, top, brushes);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return top;
}

float TypesetterParley::Impl::emit_line(LayoutData& dd, std::size_t text_base,
                                        std::size_t start_byte, std::size_t length, int lx, int ly,
                                        int alto, float top, const std::vector<RunBrush>& brushes) {
  LayoutData* d = &dd;
  const std::string& t = dd.text;
  {
    Line line;
    line.text_start = text_base + start_byte;
    line.text_end = std::min(t.size(), line.text_start + length);
    // Line metrics are whole units, so lines stack without seams.
    line.top = top;
    line.height = std::round(px_of(alto));
    line.baseline = top + std::round(px_of(-ly));
    line.offset = px_of(lx);
    line.runs_begin = static_cast<std::uint32_t>(d->runs.size());
    // Found once per line and compared with the bytes of the glyphs below, so spaces are
    // recognized by their place in the text whichever side they are drawn on.
    const std::size_t trimmed_end = detail::end_before_spaces(t, line.text_start, line.text_end);
    std::int64_t x = lx;
    float trimmed = 0.0f;
    for (const RunView& vr : vista) {
      // Looked up again for each run: this reference may die when the next lookup empties the
      // table.
      const FontInfo& f = info(vr.font);
      GlyphRun run;
      run.font = f.font;
      run.font_size = f.size;
      run.coords = f.coords;
      run.skew = f.skew;
      run.embolden = f.embolden;
      run.offset = px_of(x);
      // Pango's offset raises a run when positive, while y grows downwards here, hence the
      // subtraction.
      run.baseline = line.baseline - px_of(vr.y_offset);
      run.text_start = text_base + vr.offset;
      run.text_end = run.text_start + vr.length;
      run.rtl = (vr.level & 1) != 0;
      for (GSList* e = vr.extra_attrs; e; e = e->next) {
        auto* a = static_cast<PangoAttribute*>(e->data);
        if (a->klass->type == PANGO_ATTR_UNDERLINE) {
          if (reinterpret_cast<PangoAttrInt*>(a)->value != PANGO_UNDERLINE_NONE)
            run.underline = f.underline;
        } else if (a->klass->type == PANGO_ATTR_STRIKETHROUGH) {
          if (reinterpret_cast<PangoAttrInt*>(a)->value) run.strikethrough = f.strikethrough;
        } else if (a->klass->type == PANGO_ATTR_FOREGROUND) {
          const PangoColor& c = reinterpret_cast<PangoAttrColor*>(a)->color;
          const std::uint32_t i =
              static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 16;
          // An index outside the table leaves the run with the default brush instead of reading
          // past the end.
          if (i < brushes.size()) run.brush = brushes[i];
        }
      }
      run.glyphs_begin = static_cast<std::uint32_t>(d->glyphs.size());
      run.clusters_begin = static_cast<std::uint32_t>(d->clusters.size());
      std::int64_t gx = x;
      for (int g = 0; g < vr.num_glyphs; ++g) {
        const PangoGlyphInfo& gl = vr.glyphs[g];
        const auto byte = static_cast<std::uint32_t>(run.text_start +
                                                     static_cast<std::size_t>(vr.log_clusters[g]));
        // The second test gives the first glyph of a run a cluster even when it isn't marked as a
        // start. Without it, back() below could reach the previous run's cluster or an empty list.
        if (gl.attr.is_cluster_start || d->clusters.size() == run.clusters_begin) {
          d->clusters.push_back({byte, byte, px_of(gx), 0.0f});
        }
        Cluster& cl = d->clusters.back();
        cl.width += px_of(gl.geometry.width);
        // Adds up the glyphs that belong to the trailing white space. For "ab " with widths 8, 8
        // and 4 px the line advances 20 px and its trimmed advance is 16 px.
        if (byte >= trimmed_end) trimmed += px_of(gl.geometry.width);
        // An empty glyph takes up width and has a cluster, so the cursor can reach it, but nothing
        // is drawn. A character no font covers becomes glyph 0, the font's own mark for a missing
        // glyph.
        if (gl.glyph != PANGO_GLYPH_EMPTY) {
          const std::uint32_t id = (gl.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0u : gl.glyph;
          d->glyphs.push_back(
              {id, px_of(gx + gl.geometry.x_offset), run.baseline + px_of(gl.geometry.y_offset)});
        }
        gx += gl.geometry.width;
      }
      run.glyphs_end = static_cast<std::uint32_t>(d->glyphs.size());
      run.clusters_end = static_cast<std::uint32_t>(d->clusters.size());
      // A cluster ends where the next one in text order starts.
      std::vector<std::uint32_t> starts;
      for (std::uint32_t c = run.clusters_begin; c < run.clusters_end; ++c)
        starts.push_back(d->clusters[c].start);
      // Right-to-left runs list their clusters in visual order, so the next one in the list is not
      // the next one in the text. For a run over [10, 16) with starts 14, 12 and 10, the sorted
      // list gives the ends 16, 14 and 12; the last in text order ends with the run.
      std::sort(starts.begin(), starts.end());
      for (std::uint32_t c = run.clusters_begin; c < run.clusters_end; ++c) {
        auto sig = std::upper_bound(starts.begin(), starts.end(), d->clusters[c].start);
        d->clusters[c].end = sig == starts.end() ? static_cast<std::uint32_t>(run.text_end) : *sig;
      }
      // Taken from the whole-unit positions, so it carries one conversion to float and not the sum
      // of many.
      run.advance = px_of(gx - x);
      x = gx;
      d->runs.push_back(std::move(run));
    }
    line.runs_end = static_cast<std::uint32_t>(d->runs.size());
    line.advance = px_of(x - lx);
    line.advance_trimmed = std::max(0.0f, line.advance - trimmed);
    top += line.height;
    // The first maximum leaves trailing white space out and the second keeps it in. build needs
    // the second complete before it aligns the paragraphs.
    d->width = std::max(d->width, line.advance_trimmed);
    d->full_width = std::max(d->full_width, line.advance);
    d->lines.push_back(line);
  }
  return top;
}

// Lines, runs, glyphs and clusters each store an x of their own from the same origin, so all four
// have to move together. Advances and the totals of the layout don't change.
void TypesetterParley::Impl::shift_lines(LayoutData& d, std::uint32_t from, std::uint32_t to,
                                         float dx) {
  for (std::uint32_t i = from; i < to; ++i) {
    Line& line = d.lines[i];
    line.offset += dx;
    for (std::uint32_t r = line.runs_begin; r < line.runs_end; ++r) {
      GlyphRun& run = d.runs[r];
      run.offset += dx;
      for (std::uint32_t g = run.glyphs_begin; g < run.glyphs_end; ++g) d.glyphs[g].x += dx;
      for (std::uint32_t c = run.clusters_begin; c < run.clusters_end; ++c) d.clusters[c].x += dx;
    }
  }
}

TypesetterParley::TypesetterParley() : in_(std::make_unique<Impl>()) {}
// Defined here and not in the header because destroying or moving the object needs the full
// definition of Impl. After a move the source has no Impl and can only be assigned to or
// destroyed.
TypesetterParley::~TypesetterParley() = default;
TypesetterParley::TypesetterParley(TypesetterParley&&) noexcept = default;
TypesetterParley& TypesetterParley::operator=(TypesetterParley&&) noexcept = default;

const std::string& TypesetterParley::monospace_stack() const { return in_->mono; }
const ShapeCache& TypesetterParley::shape_cache() const { return in_->cache; }
std::uint64_t TypesetterParley::shaped_count() const { return in_->shaped; }
std::uint64_t TypesetterParley::font_generation() const { return in_->font_generation_count; }
std::uint64_t TypesetterParley::fast_wrapped_count() const { return in_->fast_wrapped; }
void TypesetterParley::use_fast_wrap(bool on) {
  in_->fast_wrap = on;
  // The key doesn't say which breaker made a layout, so without this a text seen before the switch
  // would come back from the old one.
  in_->cache.clear();
}

namespace {

// Keys hold floats as their bits, so a NaN finds its own entry again, while 0.0 and -0.0 make
// separate ones.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float de_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

}  // namespace

float detail::safe_size(float size) {
  // Written as a negation so that NaN also gives zero, which build treats as nothing to show.
  // Infinity comes down to MAX_SIZE.
  if (!(size > 0.0f)) return 0.0f;
  return std::min(size, MAX_SIZE);
}

std::optional<float> detail::safe_width(std::optional<float> w) {
  // NaN means no width and so no wrapping. A negative width becomes zero, which still wraps, and
  // infinity becomes MAX_WIDTH.
  if (!w || std::isnan(*w)) return std::nullopt;
  return std::clamp(*w, 0.0f, MAX_WIDTH);
}

float detail::safe_line_factor(float line_height) {
  if (!std::isfinite(line_height) || line_height < 0.0f) return 1.2f;
  return std::min(line_height, 100.0f);
}

float detail::safe_weight(float weight) {
  if (!std::isfinite(weight)) return 400.0f;
  return std::clamp(weight, 100.0f, 1000.0f);
}

float detail::safe_spacing(float s, float size) {
  if (!std::isfinite(s)) return 0.0f;
  // Up to ten times the size either way, so 140 px at 14 px. The size has to be cleaned first: a
  // negative one would put the bounds in the wrong order.
  return std::clamp(s, -size * 10.0f, size * 10.0f);
}

std::string TypesetterParley::family_with_stack(const std::string& family) const {
  // Only this exact name is widened to the stack chosen at construction; lists and other spellings
  // pass through as given.
  return family == "Liberation Mono" ? in_->mono : family;
}

Layout TypesetterParley::plain(const ShapeKey& key) {
  // Either generation of the cache may hold it.
  if (auto hit = in_->cache.get(key)) return *hit;
  // Else it is laid out afresh.
  std::string t = detail::sanitize(key.text);
  // The key keeps the raw numbers and they are brought into range only after a miss, so two
  // out-of-range sizes that look alike on screen still have separate entries.
  const float size = detail::safe_size(de_bits(key.size));
  RichBuilder b(t.size());
  b.push_default(prop::Size{size});
  b.push_default(prop::LineHeight{size * detail::safe_line_factor(de_bits(key.line_height))});
  b.push_default(prop::Weight{detail::safe_weight(de_bits(key.weight))});
  if (key.italic) b.push_default(prop::Italic{true});
  if (key.family) b.push_default(prop::Family{family_with_stack(*key.family)});
  if (key.underline) b.push_default(prop::Underline{true});
  if (key.strikethrough) b.push_default(prop::Strikethrough{true});
  const float ls = detail::safe_spacing(de_bits(key.letter_spacing), size);
  const float ws = detail::safe_spacing(de_bits(key.word_spacing), size);
  if (ls != 0.0f) b.push_default(prop::LetterSpacing{ls});
  // The value on a space replaces the general letter spacing there and doesn't add to it, so it
  // has to be the sum: 1 px between letters and 3 px between words put 4 px on each space.
  // Comparing bytes is enough, since 0x20 never occurs inside a longer UTF-8 sequence.
  if (ws != 0.0f) {
    // Word spacing is extra letter spacing on every U+0020.
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] == ' ') b.push(prop::LetterSpacing{ls + ws}, i, i + 1);
  }
  if (!key.features.empty()) b.push_default(prop::Features{key.features});
  if (!key.variations.empty()) {
    std::string v = detail::pango_variations(key.variations);
    if (!v.empty()) b.push_default(prop::Variations{std::move(v)});
  }
  const float fw = de_bits(key.font_width);
  // The width is a percentage: 75 becomes a ratio of 0.75. Values at or very near 100 add no
  // attribute.
  if (std::isfinite(fw) && std::fabs(fw - 100.0f) > 0.01f) b.push_default(prop::Width{fw / 100.0f});
  empujar_familia_emoji(b, t);
  detail::Options op;
  op.visible = size > 0.0f;
  op.max_width = detail::safe_width(key.max_width ? std::optional<float>(de_bits(*key.max_width))
                                                  : std::nullopt);
  op.align = key.align;
  op.break_anywhere = key.break_anywhere;
  Layout l = in_->build(std::move(t), b, op);
  // The cache's generations rotate inside insert.
  in_->cache.insert(key, l);
  return l;
}

Layout TypesetterParley::layout(std::string_view text, float size, std::optional<float> max_width,
                                std::uint8_t align, float line_height, bool italic,
                                const std::optional<std::string>& family, float weight,
                                bool underline, bool strikethrough, float letter_spacing,
                                float word_spacing) {
  return layout_clamped(text, size, max_width, align, line_height, italic, family, weight,
                        std::nullopt, false, underline, strikethrough, letter_spacing, word_spacing,
                        false, {}, {}, 100.0f);
}

namespace {

// Characters are taken to be at least 1/16 of the size wide: narrower ones
// (zero-width marks, hair spaces) only make a cut text end earlier.
constexpr float MIN_ADVANCE_EM = 1.0f / 16.0f;

// Where a text broken anywhere into `max_lines` lines of `max_width` stops
// mattering: two lines past the last visible one, so the visible lines are
// broken as in the whole text. None when the whole text is that short, or
// when glyphs may be narrower than the bound assumes.
std::optional<std::size_t> visible_cut(std::string_view text, float size, float max_width,
                                       std::size_t max_lines, float letter_spacing,
                                       float word_spacing) {
  const float sz = detail::safe_size(size);
  const std::optional<float> w = detail::safe_width(max_width);
  // Negative spacing could squeeze characters below the assumed minimum width, and the bound would
  // then cut text that is still visible.
  if (!(sz > 0.0f) || !w || detail::safe_spacing(letter_spacing, sz) < 0.0f ||
      detail::safe_spacing(word_spacing, sz) < 0.0f)
    return std::nullopt;
  // At size 16 and width 160 a character is taken as at least 1 px wide, so a line holds up to 162
  // with the margin of two, and one visible line gives a limit of 162 * 3 = 486 characters.
  const double per_line = std::floor(double{*w} / (double{sz} * MIN_ADVANCE_EM)) + 2.0;
  const double limit =
      per_line * (static_cast<double>(std::min<std::size_t>(max_lines, 1u << 20)) + 2.0);
  // Characters take at least one byte, so a text of no more bytes than the limit needs no
  // counting. Past this test the limit is below the text's size, and the cast to an integer is in
  // range.
  if (static_cast<double>(text.size()) <= limit) return std::nullopt;
  const std::size_t cut = platform::utf8::advance(text, 0, static_cast<std::size_t>(limit));
  if (cut < text.size()) return cut;
  return std::nullopt;
}

}  // namespace

Layout TypesetterParley::layout_clamped(
    std::string_view text, float size, std::optional<float> max_width, std::uint8_t align,
    float line_height, bool italic, const std::optional<std::string>& family, float weight,
    std::optional<std::size_t> max_lines, bool ellipsis, bool underline, bool strikethrough,
    float letter_spacing, float word_spacing, bool break_anywhere, std::string_view features,
    std::string_view variations, float font_width) {
  text = detail::capped(text);
  // A text broken anywhere into a few lines shows only its start: the
  // rest is never laid out (nor copied, nor hashed), so a huge name costs
  // what a short one does.
  std::optional<std::size_t> cut;
  if (max_lines && *max_lines > 0 && max_width && break_anywhere)
    cut = visible_cut(text, size, *max_width, *max_lines, letter_spacing, word_spacing);
  ShapeKey key;
  // Only the part before the cut enters the key, so long texts with the same beginning share one
  // entry.
  key.text.assign(cut ? text.substr(0, *cut) : text);
  key.features.assign(features);
  key.variations.assign(variations);
  key.family = family;
  if (max_width) key.max_width = bits(*max_width);
  key.size = bits(size);
  key.line_height = bits(line_height);
  key.weight = bits(weight);
  key.letter_spacing = bits(letter_spacing);
  key.word_spacing = bits(word_spacing);
  key.font_width = bits(font_width);
  key.italic = italic;
  key.underline = underline;
  key.strikethrough = strikethrough;
  key.break_anywhere = break_anywhere;
  key.align = align;
  // The whole text, kept when it fits. A cut text never fits: what follows
  // the cut is hidden.
  Layout whole = plain(key);
  const auto lines = whole.lines();
  // Zero lines means no limit, just like an absent value.
  if (!max_lines || *max_lines == 0 || (!cut && lines.size() <= *max_lines)) return whole;
  // The text up to the end of the last allowed line, without trailing
  // whitespace.
  const std::string_view t = whole.text();
  // These offsets belong to the cleaned text, yet they can be used on key.text below, because
  // cleaning keeps every byte in its place. When a cut text happens to fit in the allowed lines,
  // all of it up to the cut is kept.
  std::size_t fin =
      lines.size() <= *max_lines ? t.size() : std::min(lines[*max_lines - 1].text_end, t.size());
  fin = platform::utf8::floor_boundary(t, fin);
  fin = detail::end_before_spaces(t, 0, fin);
  std::string prefix(key.text.substr(0, fin));
  // Without ellipsis, the prefix.
  if (!ellipsis) {
    key.text = std::move(prefix);
    return plain(key);
  }
  // With ellipsis, the longest of the prefix's shortenings (one character
  // fewer each time, trailing whitespace dropped) that fits with "…". A
  // shorter one fits whenever a longer one does, so the search gallops back
  // from the end and then bisects: a few layouts however many characters go.
  std::vector<std::size_t> largos{prefix.size()};
  const auto length = [&](std::size_t i) {
    while (largos.size() <= i && largos.back() > 0) {
      const std::size_t n = platform::utf8::previous_boundary(prefix, largos.back());
      largos.push_back(detail::end_before_spaces(prefix, 0, n));
    }
    // An index past the end becomes the last one, whose length is zero, so the gallop below is
    // sure to stop.
    return std::min(i, largos.size() - 1);
  };
  const auto try_cut = [&](std::size_t i) {
    key.text.assign(prefix, 0, largos[i]);
    key.text += "\u2026";
    return plain(key);
  };
  const auto fits = [&](const Layout& l) { return l.lines().size() <= *max_lines; };
  // The empty prefix counts as fitting: "…" alone is the last resort.
  std::optional<std::size_t> overflows;
  std::size_t i = 0;
  Layout best;
  // Tries the shortenings 0, 1, 3, 7 and so on until one fits. Each failure is remembered, so the
  // answer lies after the last failure and no later than the first success.
  for (std::size_t step = 1;; step *= 2) {
    i = length(i);
    best = try_cut(i);
    if (largos[i] == 0 || fits(best)) break;
    overflows = i;
    i += step;
  }
  std::size_t fits_in = i;
  // The shortening at `overflows` doesn't fit, the one at `fits_in` does, and `best` is the layout
  // of the latter. If 3 failed and 7 fitted, 5 is tried next, then 4 or 6. When the very first try
  // fits there is nothing to search.
  while (overflows && fits_in - *overflows > 1) {
    const std::size_t mid = *overflows + (fits_in - *overflows) / 2;
    Layout l = try_cut(mid);
    if (fits(l)) {
      fits_in = mid;
      best = std::move(l);
    } else {
      overflows = mid;
    }
  }
  return best;
}

Layout TypesetterParley::layout_spans(std::string_view text, float size, RunBrush default_brush,
                                      float weight, float line_height, bool italic,
                                      const std::optional<std::string>& family, bool underline,
                                      bool strikethrough, std::span<const TextSpan> spans,
                                      std::optional<float> max_width, std::uint8_t align) {
  // Defaults for the whole text.
  std::string t = detail::sanitize(detail::capped(text));
  const float sz = detail::safe_size(size);
  const float factor = detail::safe_line_factor(line_height);
  RichBuilder b(t.size());
  b.push_default(prop::Size{sz});
  b.push_default(prop::LineHeight{sz * factor});
  b.push_default(prop::Weight{detail::safe_weight(weight)});
  if (italic) b.push_default(prop::Italic{true});
  if (family) b.push_default(prop::Family{family_with_stack(*family)});
  b.push_default(prop::Brush{default_brush});
  if (underline) b.push_default(prop::Underline{true});
  if (strikethrough) b.push_default(prop::Strikethrough{true});
  // Each span on its range; ranges off the text or off the character grid
  // are skipped.
  for (const TextSpan& s : spans) {
    // Tested against the cleaned text, whose offsets are the caller's own.
    if (!detail::valid_range(t, s.start, s.end)) continue;
    if (s.size) {
      const float ssz = detail::safe_size(*s.size);
      b.push(prop::Size{ssz}, s.start, s.end);
      // The line height is stored in pixels, so a new size needs a new one: a span of 20 px with a
      // factor of 1.2 gets 24 px and not the height of the default size.
      b.push(prop::LineHeight{ssz * factor}, s.start, s.end);
    }
    if (s.weight) b.push(prop::Weight{detail::safe_weight(*s.weight)}, s.start, s.end);
    if (s.italic) b.push(prop::Italic{*s.italic}, s.start, s.end);
    if (s.family) b.push(prop::Family{*s.family}, s.start, s.end);
    if (s.color) b.push(prop::Brush{*s.color}, s.start, s.end);
    if (s.underline) b.push(prop::Underline{*s.underline}, s.start, s.end);
    if (s.strikethrough) b.push(prop::Strikethrough{*s.strikethrough}, s.start, s.end);
  }
  // Emoji last, over the spans' families.
  empujar_familia_emoji(b, t);
  detail::Options op;
  op.visible = sz > 0.0f;
  op.max_width = detail::safe_width(max_width);
  op.align = align;
  return in_->build(std::move(t), b, op);
}

Layout TypesetterParley::layout_runs(std::string_view text, float size, RunBrush default_brush,
                                     std::span<const TextRun> runs, std::uint8_t align,
                                     float line_height, float weight, bool underline,
                                     bool strikethrough, const std::optional<std::string>& family) {
  std::string t = detail::sanitize(detail::capped(text));
  const float sz = detail::safe_size(size);
  RichBuilder b(t.size());
  if (family) b.push_default(prop::Family{family_with_stack(*family)});
  b.push_default(prop::Size{sz});
  b.push_default(prop::LineHeight{sz * detail::safe_line_factor(line_height)});
  b.push_default(prop::Weight{detail::safe_weight(weight)});
  b.push_default(prop::Brush{default_brush});
  if (underline) b.push_default(prop::Underline{true});
  if (strikethrough) b.push_default(prop::Strikethrough{true});
  for (const TextRun& r : runs)
    if (detail::valid_range(t, r.start, r.end)) b.push(prop::Brush{r.brush}, r.start, r.end);
  empujar_familia_emoji(b, t);
  // No maximum width is set, so paragraphs don't wrap, the fast path isn't tried and alignment is
  // relative to the widest line.
  detail::Options op;
  op.visible = sz > 0.0f;
  op.align = align;
  return in_->build(std::move(t), b, op);
}

FontContext TypesetterParley::font_context_mut() {
  // Cleared when access is given, whether or not a font is then registered. The counter likewise
  // counts calls and not fonts.
  in_->cache.clear();
  ++in_->font_generation_count;
  return FontContext(*this);
}

bool FontContext::register_font(std::span<const std::uint8_t> bytes) {
  auto& in = *t_.in_;
  if (!in.config || bytes.empty()) return false;
  // Kept open for the process: the path names the font from now on, and a
  // reused descriptor number would name another file.
  const detail::MemoryFile f = detail::memory_file(bytes, "mirvane-fuente");
  if (f.fd < 0) return false;
  const std::string& path = f.path;
  const bool ok =
      FcConfigAppFontAddFile(in.config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
  if (!ok) {
    close(f.fd);
    return false;
  }
  // Cached fonts go before the font map is told that its configuration changed, so no old entry
  // outlives the change. The layouts go too, as a new font may cover what a substitute drew
  // before.
  in.forget_fonts();
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(in.fontmap));
  in.cache.clear();
  return true;
}

bool TypesetterParley::hay_fuente_de_emoji() const {
  if (!in_->config) return false;
  // Fontconfig tags fonts that cover the emoji repertoire with the language
  // "und-zsye", which its emoji alias asks for.
  FcPattern* pat = FcPatternCreate();
  FcLangSet* ls = FcLangSetCreate();
  FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("und-zsye"));
  // The pattern keeps its own copy of the language set, so the set can be destroyed before the
  // query runs.
  FcPatternAddLangSet(pat, FC_LANG, ls);
  FcLangSetDestroy(ls);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fs = FcFontList(in_->config, pat, os);
  const bool hay = fs && fs->nfont > 0;
  if (fs) FcFontSetDestroy(fs);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return hay;
}

std::vector<std::string> TypesetterParley::familias_disponibles() const { return in_->families(); }

bool TypesetterParley::hay_familia(std::string_view name) const {
  // Only A to Z are folded; other bytes have to match exactly, so accented letters in different
  // case count as different names. The list is read from fontconfig on every call, which is worth
  // knowing before using this in a loop.
  auto equal_ci = [&](const std::string& f) {
    return f.size() == name.size() &&
           std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
           });
  };
  const auto fs = in_->families();
  return std::any_of(fs.begin(), fs.end(), equal_ci);
}

}  // namespace mirvane::text
