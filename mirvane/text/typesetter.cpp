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
#include "mirvane/text/envoltura_p.hpp"
#include "mirvane/text/fuentes_p.hpp"
#include "mirvane/text/texto_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::text {

// ---- the shape cache ------------------------------------------------------------------

std::size_t ShapeCache::Hash::operator()(const ShapeKey& k) const {
  XXH3_state_t st;
  XXH3_64bits_reset_withSeed(&st, seed);
  auto texto = [&](std::string_view s) {
    const std::uint64_t n = s.size();
    XXH3_64bits_update(&st, &n, sizeof n);
    XXH3_64bits_update(&st, s.data(), s.size());
  };
  texto(k.text);
  texto(k.features);
  texto(k.variations);
  const std::uint8_t tiene_familia = k.family.has_value();
  XXH3_64bits_update(&st, &tiene_familia, 1);
  if (k.family) texto(*k.family);
  const std::uint32_t palabras[] = {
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
  XXH3_64bits_update(&st, palabras, sizeof palabras);
  return static_cast<std::size_t>(XXH3_64bits_digest(&st));
}

ShapeCache::Generation ShapeCache::fresh() {
  static thread_local std::mt19937_64 semillas{std::random_device{}()};
  return Generation(0, Hash{semillas()});
}

ShapeCache::ShapeCache() : current_(fresh()), previous_(fresh()) {}

std::optional<Layout> ShapeCache::get(const ShapeKey& k) {
  if (!current_.empty()) {
    if (auto it = current_.find(k); it != current_.end()) return it->second;
  }
  if (previous_.empty()) return std::nullopt;
  auto nodo = previous_.extract(k);
  if (nodo.empty()) return std::nullopt;
  Layout l = nodo.mapped();
  current_.insert(std::move(nodo));
  return l;
}

void ShapeCache::insert(ShapeKey k, Layout l) {
  if (current_.size() >= CAPACITY) {
    previous_ = std::move(current_);
    current_ = fresh();
  }
  current_.insert_or_assign(std::move(k), std::move(l));
}

void ShapeCache::clear() {
  current_.clear();
  previous_.clear();
}

// ---- the monospace stack ----------------------------------------------------------------

std::string stack_monospace(std::span<const std::string> families) {
  auto clase = [](const std::string& n) {
    if (n.ends_with("Nerd Font Mono")) return 0;
    if (n.ends_with("Nerd Font")) return 1;
    return 2;
  };
  const std::string* mejor = nullptr;
  for (const std::string& f : families) {
    if (f.find("Nerd Font") == std::string::npos) continue;
    if (!mejor || std::make_pair(clase(f), std::string_view(f)) <
                      std::make_pair(clase(*mejor), std::string_view(*mejor)))
      mejor = &f;
  }
  return mejor ? "Liberation Mono, " + *mejor : std::string("Liberation Mono");
}

// ---- the typesetter --------------------------------------------------------------------

namespace {

constexpr float MAX_SIZE = 4096.0f;
constexpr float MAX_WIDTH = 1.0e6f;
constexpr int MAX_FUENTES_EN_CACHE = 256;

int unidades(double px) {
  const double v = std::round(px * PANGO_SCALE);
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}
// Positions along a line add up in 64 bits: a very long line passes the
// 32-bit range of Pango's units.
float px_de(std::int64_t u) { return static_cast<float>(static_cast<double>(u) / PANGO_SCALE); }

// What a run takes from its font, found once per font.
struct InfoFuente {
  scene::FontData font;
  float size = 0.0f;
  std::vector<std::int16_t> coords;
  float skew = 0.0f;
  bool embolden = false;
  Decoration underline, strikethrough;
};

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
  PangoStretch mejor = PANGO_STRETCH_NORMAL;
  float d = INFINITY;
  for (const Par& p : pares) {
    if (std::fabs(p.r - ratio) < d) {
      d = std::fabs(p.r - ratio);
      mejor = p.s;
    }
  }
  return mejor;
}

}  // namespace

// Variation settings are written "wght=650, wdth=80", "\"wght\" 650" (the CSS
// form) or "wght 650"; Pango takes "wght=650,wdth=80". Entries that are not a
// four-letter tag and a finite number are dropped.
std::string detail::variaciones_pango(std::string_view v) {
  std::string out;
  while (!v.empty()) {
    const std::size_t coma = v.find(',');
    std::string_view e = v.substr(0, coma);
    v = coma == std::string_view::npos ? std::string_view{} : v.substr(coma + 1);
    std::string limpio;
    for (char c : e)
      if (c != '"' && c != '\'') limpio += c;
    std::string_view s = limpio;
    auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '='; };
    while (!s.empty() && blanco(s.front())) s.remove_prefix(1);
    if (s.size() < 5) continue;
    const std::string_view tag = s.substr(0, 4);
    if (!std::all_of(tag.begin(), tag.end(),
                     [](char c) { return c > ' ' && c < 0x7F && c != ','; }))
      continue;
    s.remove_prefix(4);
    if (s.empty() || !blanco(s.front())) continue;
    while (!s.empty() && blanco(s.front())) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    float valor = 0.0f;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), valor);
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

std::string detail::sanear(std::string_view t) {
  std::string out(t);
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

bool detail::tramo_valido(std::string_view t, std::size_t a, std::size_t b) {
  return a < b && b <= t.size() && platform::utf8::is_boundary(t, a) &&
         platform::utf8::is_boundary(t, b);
}

std::size_t detail::fin_sin_espacios(std::string_view t, std::size_t a, std::size_t b) {
  while (b > a) {
    std::size_t k = b;
    const auto c = platform::utf8::decode_before(t, k);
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
  std::unordered_map<PangoFont*, InfoFuente> fuentes;
  std::uint64_t shaped = 0;
  std::uint64_t generacion_fuentes = 0;  // font_context_mut calls
  detail::Envoltura envoltura;
  bool envoltura_rapida = true;
  std::uint64_t envueltos = 0;  // paragraphs the one-shaping breaker laid out

  Impl() {
    // 1.-4. The machine's fonts, our rules and the embedded fonts.
    config = detail::crear_configuracion();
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
    pango_context_set_language(context, pango_language_from_string("es"));
    base = pango_font_description_new();
    pango_font_description_set_family_static(base, "sans-serif");
    pango_font_description_set_weight(base, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(base, 16.0 * PANGO_SCALE);
    pango_context_set_font_description(context, base);
    // 5. The monospace stack, fixed from here on.
    mono = stack_monospace(familias());
  }
  ~Impl() {
    olvidar_fuentes();
    if (base) pango_font_description_free(base);
    if (context) g_object_unref(context);
    if (fontmap) g_object_unref(fontmap);
    if (config) FcConfigDestroy(config);
  }

  void olvidar_fuentes() {
    for (auto& [f, _] : fuentes) g_object_unref(f);
    fuentes.clear();
    envoltura.olvidar();
  }

  std::vector<std::string> familias() const {
    std::vector<std::string> out;
    if (!config) return out;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(config, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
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

  const InfoFuente& info(PangoFont* font) {
    if (auto it = fuentes.find(font); it != fuentes.end()) return it->second;
    if (fuentes.size() >= MAX_FUENTES_EN_CACHE) olvidar_fuentes();
    InfoFuente in;
    if (PANGO_IS_FC_FONT(font)) {
      FcPattern* pat = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
      FcChar8* file = nullptr;
      int index = 0;
      double px = 0.0;
      FcMatrix* m = nullptr;
      FcBool emb = FcFalse;
      if (FcPatternGetString(pat, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(pat, FC_INDEX, 0, &index);
        in.font.index = static_cast<std::uint32_t>(index & 0xFFFF);
        in.font.data = detail::blob_de_fuente(reinterpret_cast<const char*>(file), in.font.index);
      }
      if (FcPatternGetDouble(pat, FC_PIXEL_SIZE, 0, &px) == FcResultMatch)
        in.size = static_cast<float>(px);
      if (FcPatternGetMatrix(pat, FC_MATRIX, 0, &m) == FcResultMatch && m)
        in.skew = static_cast<float>(m->xy);
      if (FcPatternGetBool(pat, FC_EMBOLDEN, 0, &emb) == FcResultMatch) in.embolden = emb == FcTrue;
    }
    if (hb_font_t* hb = pango_font_get_hb_font(font)) {
      unsigned int n = 0;
      const int* coords = hb_font_get_var_coords_normalized(hb, &n);
      for (unsigned int i = 0; i < n && coords; ++i)
        in.coords.push_back(static_cast<std::int16_t>(std::clamp(coords[i], -16384, 16384)));
    }
    if (PangoFontMetrics* fm = pango_font_get_metrics(font, nullptr)) {
      in.underline = {px_de(pango_font_metrics_get_underline_position(fm)),
                      px_de(pango_font_metrics_get_underline_thickness(fm))};
      in.strikethrough = {px_de(pango_font_metrics_get_strikethrough_position(fm)),
                          px_de(pango_font_metrics_get_strikethrough_thickness(fm))};
      pango_font_metrics_unref(fm);
    }
    const float fallback = std::max(in.size / 14.0f, 1.0f);
    if (!(in.underline.thickness > 0.0f)) in.underline = {-in.size / 10.0f, fallback};
    if (!(in.strikethrough.thickness > 0.0f)) in.strikethrough = {in.size * 0.3f, fallback};
    g_object_ref(font);
    return fuentes.emplace(font, std::move(in)).first->second;
  }

  Layout construir(std::string texto, const RichBuilder& b, const detail::Opciones& op);
  float lineas(LayoutData& d, PangoLayout* pl, std::size_t base_texto, float top,
               const std::vector<RunBrush>& brushes);
  // One run of a line as Pango hands it over, read the same way whichever
  // breaker made the line.
  struct VistaRun {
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
  float linea(LayoutData& d, std::size_t base_texto, std::size_t inicio, std::size_t largo, int lx,
              int ly, int alto, float top, const std::vector<RunBrush>& brushes);
  std::vector<VistaRun> vista;  // reused from line to line
  static void desplazar(LayoutData& d, std::uint32_t desde, std::uint32_t hasta, float dx);
  // The paragraph [pa, pb) through the one-shaping breaker; none when it
  // declines, with nothing added to `d`.
  std::optional<float> envolver(LayoutData& d, const std::vector<RichBuilder::Tramo>& tramos,
                                const std::vector<PangoAttribute*>& attrs,
                                const std::vector<std::size_t>& activos, std::size_t pa,
                                std::size_t pb, const detail::Opciones& op, float top,
                                const std::vector<RunBrush>& brushes);
};

namespace {

struct Emision {
  std::vector<RunBrush> brushes;
};

PangoAttribute* atributo(const Propiedad& p, Emision& em) {
  struct V {
    Emision& em;
    PangoAttribute* operator()(const prop::Size& s) const {
      return pango_attr_size_new_absolute(unidades(s.px));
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
      return pango_attr_letter_spacing_new(unidades(l.px));
    }
    PangoAttribute* operator()(const prop::LineHeight& l) const {
      return pango_attr_line_height_new_absolute(unidades(l.px));
    }
    PangoAttribute* operator()(const prop::Features& f) const {
      return pango_attr_font_features_new(f.text.c_str());
    }
    PangoAttribute* operator()(const prop::Variations& v) const {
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

Layout TypesetterParley::Impl::construir(std::string texto, const RichBuilder& b,
                                         const detail::Opciones& op) {
  ++shaped;
  auto d = std::make_shared<LayoutData>();
  d->text = std::move(texto);
  const std::string& t = d->text;
  if (!op.visible) return Layout(std::move(d));

  Emision em;
  em.brushes.push_back(RunBrush{});  // index 0: runs without a brush
  auto tramos = b.resolve();
  std::stable_sort(
      tramos.begin(), tramos.end(),
      [](const RichBuilder::Tramo& x, const RichBuilder::Tramo& y) { return x.start < y.start; });
  std::vector<PangoAttribute*> attrs;
  attrs.reserve(tramos.size());
  for (const auto& tr : tramos) attrs.push_back(atributo(tr.p, em));

  // Each paragraph is a layout of its own: Pango counts the characters
  // before every paragraph from the start of the text, which is quadratic in
  // the number of lines.
  struct Parrafo {
    std::size_t a, b;
    std::uint32_t lines_begin, lines_end;
    bool rtl;
  };
  std::vector<Parrafo> parrafos;
  std::vector<std::size_t> activos;
  std::size_t siguiente = 0;
  float top = 0.0f;
  for (std::size_t pa = 0;;) {
    const std::size_t nl = t.find('\n', pa);
    std::size_t pb = nl == std::string::npos ? t.size() : nl;
    if (pb > pa && t[pb - 1] == '\r' && nl != std::string::npos) --pb;
    // The styles over this paragraph (touching it, when it is empty),
    // relative to its start; a style running to its end runs on, so the
    // empty line after a final break keeps the size in force.
    while (siguiente < tramos.size() &&
           (tramos[siguiente].start < pb || tramos[siguiente].start <= pa))
      activos.push_back(siguiente++);
    std::erase_if(activos, [&](std::size_t i) {
      return tramos[i].end < pa || (tramos[i].end == pa && pb > pa);
    });
    PangoAttrList* al = pango_attr_list_new();
    for (std::size_t i : activos) {
      const auto& tr = tramos[i];
      if (pb > pa && tr.start >= pb) continue;
      PangoAttribute* at = pango_attribute_copy(attrs[i]);
      at->start_index = static_cast<guint>(tr.start > pa ? tr.start - pa : 0);
      at->end_index = tr.end >= pb ? G_MAXUINT : static_cast<guint>(tr.end - pa);
      pango_attr_list_insert(al, at);
    }
    Parrafo par{pa, pb, static_cast<std::uint32_t>(d->lines.size()), 0, false};
    // Wrapped, left-aligned prose in styles that cover the whole paragraph
    // is broken from one shaping; the rest, and what that path declines, by
    // Pango's layout.
    if (envoltura_rapida && op.max_width && !op.break_anywhere && op.align != ALIGN_CENTER &&
        op.align != ALIGN_END && op.align != ALIGN_JUSTIFY && pb > pa) {
      if (auto hecho = envolver(*d, tramos, attrs, activos, pa, pb, op, top, em.brushes)) {
        pango_attr_list_unref(al);
        top = *hecho;
        par.lines_end = static_cast<std::uint32_t>(d->lines.size());
        parrafos.push_back(par);
        if (nl == std::string::npos) break;
        pa = nl + 1;
        continue;
      }
    }
    PangoLayout* pl = pango_layout_new(context);
    pango_layout_set_text(pl, t.data() + pa, static_cast<int>(pb - pa));
    pango_layout_set_attributes(pl, al);
    pango_attr_list_unref(al);
    pango_layout_set_width(pl, op.max_width ? unidades(*op.max_width) : -1);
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
    top = lineas(*d, pl, pa, top, em.brushes);
    par.lines_end = static_cast<std::uint32_t>(d->lines.size());
    g_object_unref(pl);
    parrafos.push_back(par);
    if (nl == std::string::npos) break;
    pa = nl + 1;
  }
  for (PangoAttribute* at : attrs) pango_attribute_destroy(at);
  d->height = top;

  // Without a maximum width each paragraph was aligned within itself; align
  // it within the widest line of the whole text.
  if (!op.max_width && parrafos.size() > 1) {
    for (const Parrafo& par : parrafos) {
      float ancho = 0.0f;
      for (std::uint32_t i = par.lines_begin; i < par.lines_end; ++i)
        ancho = std::max(ancho, d->lines[i].advance);
      const float hueco = d->full_width - ancho;
      float f = 0.0f;
      if (op.align == ALIGN_CENTER)
        f = 0.5f;
      else if (op.align == ALIGN_END)
        f = par.rtl ? 0.0f : 1.0f;
      else
        f = par.rtl ? 1.0f : 0.0f;
      if (hueco <= 0.0f || f == 0.0f) continue;
      desplazar(*d, par.lines_begin, par.lines_end, hueco * f);
    }
  }
  return Layout(std::move(d));
}

std::optional<float> TypesetterParley::Impl::envolver(LayoutData& d,
                                                      const std::vector<RichBuilder::Tramo>& tramos,
                                                      const std::vector<PangoAttribute*>& attrs,
                                                      const std::vector<std::size_t>& activos,
                                                      std::size_t pa, std::size_t pb,
                                                      const detail::Opciones& op, float top,
                                                      const std::vector<RunBrush>& brushes) {
  // Only styles over the whole paragraph, and none that letter-spaces or
  // sets features: those change where Pango shapes and how it measures.
  detail::EstiloParrafo est;
  est.itemizacion = pango_attr_list_new();
  bool admitido = true;
  for (std::size_t i : activos) {
    const auto& tr = tramos[i];
    if (tr.start >= pb) continue;
    if (tr.start > pa || tr.end < pb) {
      admitido = false;
      break;
    }
    PangoAttribute* a = attrs[i];
    switch (a->klass->type) {
      case PANGO_ATTR_UNDERLINE:
      case PANGO_ATTR_STRIKETHROUGH:
      case PANGO_ATTR_FOREGROUND:
        est.runs = g_slist_append(est.runs, a);
        break;
      case PANGO_ATTR_LETTER_SPACING:
      case PANGO_ATTR_FONT_FEATURES:
        admitido = false;
        break;
      default: {
        if (a->klass->type == PANGO_ATTR_ABSOLUTE_LINE_HEIGHT)
          est.alto_linea = reinterpret_cast<PangoAttrInt*>(a)->value;
        PangoAttribute* c = pango_attribute_copy(a);
        c->start_index = 0;
        c->end_index = G_MAXUINT;
        pango_attr_list_insert(est.itemizacion, c);
      }
    }
    if (!admitido) break;
  }
  std::optional<float> fondo;
  if (admitido) {
    const std::string& t = d.text;
    auto par = envoltura.envolver(context, std::string_view(t.data() + pa, pb - pa), est,
                                  unidades(*op.max_width));
    if (par) {
      for (const detail::LineaEnvuelta& l : par->lineas) {
        vista.clear();
        for (const detail::RunEnvuelto& r : l.runs)
          vista.push_back({r.item->analysis.font, r.offset, r.length, r.item->analysis.level, 0,
                           r.glyphs.data(), r.log_clusters.data(),
                           static_cast<int>(r.glyphs.size()), est.runs});
        top = linea(d, pa, l.start, l.length, 0, l.y, l.height, top, brushes);
      }
      fondo = top;
      ++envueltos;
    }
  }
  g_slist_free(est.runs);
  pango_attr_list_unref(est.itemizacion);
  return fondo;
}

// Lines of one paragraph's layout, whose text starts at byte `base_texto` of the
// whole text, stacked from `top`; returns the bottom of the last.
float TypesetterParley::Impl::lineas(LayoutData& dd, PangoLayout* pl, std::size_t base_texto,
                                     float top, const std::vector<RunBrush>& brushes) {
  PangoLayoutIter* it = pango_layout_get_iter(pl);
  do {
    PangoLayoutLine* pline = pango_layout_iter_get_line_readonly(it);
    PangoRectangle lr;
    pango_layout_iter_get_line_extents(it, nullptr, &lr);
    const int linea_base = pango_layout_iter_get_baseline(it);
    vista.clear();
    for (GSList* l = pline->runs; l; l = l->next) {
      auto* gi = static_cast<PangoGlyphItem*>(l->data);
      PangoItem* item = gi->item;
      vista.push_back({item->analysis.font, static_cast<std::size_t>(item->offset),
                       static_cast<std::size_t>(item->length), item->analysis.level, gi->y_offset,
                       gi->glyphs->glyphs, gi->glyphs->log_clusters, gi->glyphs->num_glyphs,
                       item->analysis.extra_attrs});
    }
    top = linea(dd, base_texto, static_cast<std::size_t>(pline->start_index),
                static_cast<std::size_t>(std::max(pline->length, 0)), lr.x, lr.y - linea_base,
                lr.height, top, brushes);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return top;
}

float TypesetterParley::Impl::linea(LayoutData& dd, std::size_t base_texto, std::size_t inicio,
                                    std::size_t largo, int lx, int ly, int alto, float top,
                                    const std::vector<RunBrush>& brushes) {
  LayoutData* d = &dd;
  const std::string& t = dd.text;
  {
    Line line;
    line.text_start = base_texto + inicio;
    line.text_end = std::min(t.size(), line.text_start + largo);
    // Line metrics are whole units, so lines stack without seams.
    line.top = top;
    line.height = std::round(px_de(alto));
    line.baseline = top + std::round(px_de(-ly));
    line.offset = px_de(lx);
    line.runs_begin = static_cast<std::uint32_t>(d->runs.size());
    const std::size_t sin_espacios = detail::fin_sin_espacios(t, line.text_start, line.text_end);
    std::int64_t x = lx;
    float recortado = 0.0f;
    for (const VistaRun& vr : vista) {
      const InfoFuente& f = info(vr.font);
      GlyphRun run;
      run.font = f.font;
      run.font_size = f.size;
      run.coords = f.coords;
      run.skew = f.skew;
      run.embolden = f.embolden;
      run.offset = px_de(x);
      run.baseline = line.baseline - px_de(vr.y_offset);
      run.text_start = base_texto + vr.offset;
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
        if (gl.attr.is_cluster_start || d->clusters.size() == run.clusters_begin) {
          d->clusters.push_back({byte, byte, px_de(gx), 0.0f});
        }
        Cluster& cl = d->clusters.back();
        cl.width += px_de(gl.geometry.width);
        if (byte >= sin_espacios) recortado += px_de(gl.geometry.width);
        if (gl.glyph != PANGO_GLYPH_EMPTY) {
          const std::uint32_t id = (gl.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? 0u : gl.glyph;
          d->glyphs.push_back(
              {id, px_de(gx + gl.geometry.x_offset), run.baseline + px_de(gl.geometry.y_offset)});
        }
        gx += gl.geometry.width;
      }
      run.glyphs_end = static_cast<std::uint32_t>(d->glyphs.size());
      run.clusters_end = static_cast<std::uint32_t>(d->clusters.size());
      // A cluster ends where the next one in text order starts.
      std::vector<std::uint32_t> inicios;
      for (std::uint32_t c = run.clusters_begin; c < run.clusters_end; ++c)
        inicios.push_back(d->clusters[c].start);
      std::sort(inicios.begin(), inicios.end());
      for (std::uint32_t c = run.clusters_begin; c < run.clusters_end; ++c) {
        auto sig = std::upper_bound(inicios.begin(), inicios.end(), d->clusters[c].start);
        d->clusters[c].end = sig == inicios.end() ? static_cast<std::uint32_t>(run.text_end) : *sig;
      }
      run.advance = px_de(gx - x);
      x = gx;
      d->runs.push_back(std::move(run));
    }
    line.runs_end = static_cast<std::uint32_t>(d->runs.size());
    line.advance = px_de(x - lx);
    line.advance_trimmed = std::max(0.0f, line.advance - recortado);
    top += line.height;
    d->width = std::max(d->width, line.advance_trimmed);
    d->full_width = std::max(d->full_width, line.advance);
    d->lines.push_back(line);
  }
  return top;
}

void TypesetterParley::Impl::desplazar(LayoutData& d, std::uint32_t desde, std::uint32_t hasta,
                                       float dx) {
  for (std::uint32_t i = desde; i < hasta; ++i) {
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
TypesetterParley::~TypesetterParley() = default;
TypesetterParley::TypesetterParley(TypesetterParley&&) noexcept = default;
TypesetterParley& TypesetterParley::operator=(TypesetterParley&&) noexcept = default;

const std::string& TypesetterParley::monospace_stack() const { return in_->mono; }
const ShapeCache& TypesetterParley::shape_cache() const { return in_->cache; }
std::uint64_t TypesetterParley::shaped_count() const { return in_->shaped; }
std::uint64_t TypesetterParley::font_generation() const { return in_->generacion_fuentes; }
std::uint64_t TypesetterParley::fast_wrapped_count() const { return in_->envueltos; }
void TypesetterParley::use_fast_wrap(bool on) {
  in_->envoltura_rapida = on;
  in_->cache.clear();
}

namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float de_bits(std::uint32_t b) { return std::bit_cast<float>(b); }

}  // namespace

float detail::tamano_seguro(float size) {
  if (!(size > 0.0f)) return 0.0f;
  return std::min(size, MAX_SIZE);
}

std::optional<float> detail::ancho_seguro(std::optional<float> w) {
  if (!w || std::isnan(*w)) return std::nullopt;
  return std::clamp(*w, 0.0f, MAX_WIDTH);
}

float detail::factor_seguro(float line_height) {
  if (!std::isfinite(line_height) || line_height < 0.0f) return 1.2f;
  return std::min(line_height, 100.0f);
}

float detail::peso_seguro(float weight) {
  if (!std::isfinite(weight)) return 400.0f;
  return std::clamp(weight, 100.0f, 1000.0f);
}

float detail::espaciado_seguro(float s, float size) {
  if (!std::isfinite(s)) return 0.0f;
  return std::clamp(s, -size * 10.0f, size * 10.0f);
}

std::string TypesetterParley::familia_con_pila(const std::string& family) const {
  return family == "Liberation Mono" ? in_->mono : family;
}

Layout TypesetterParley::plain(const ShapeKey& key) {
  // 2.-3. Either generation may hold it.
  if (auto hit = in_->cache.get(key)) return *hit;
  // 4. Lay it out.
  std::string t = detail::sanear(key.text);
  const float size = detail::tamano_seguro(de_bits(key.size));
  RichBuilder b(t.size());
  b.push_default(prop::Size{size});
  b.push_default(prop::LineHeight{size * detail::factor_seguro(de_bits(key.line_height))});
  b.push_default(prop::Weight{detail::peso_seguro(de_bits(key.weight))});
  if (key.italic) b.push_default(prop::Italic{true});
  if (key.family) b.push_default(prop::Family{familia_con_pila(*key.family)});
  if (key.underline) b.push_default(prop::Underline{true});
  if (key.strikethrough) b.push_default(prop::Strikethrough{true});
  const float ls = detail::espaciado_seguro(de_bits(key.letter_spacing), size);
  const float ws = detail::espaciado_seguro(de_bits(key.word_spacing), size);
  if (ls != 0.0f) b.push_default(prop::LetterSpacing{ls});
  if (ws != 0.0f) {
    // Word spacing is extra letter spacing on every U+0020.
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] == ' ') b.push(prop::LetterSpacing{ls + ws}, i, i + 1);
  }
  if (!key.features.empty()) b.push_default(prop::Features{key.features});
  if (!key.variations.empty()) {
    std::string v = detail::variaciones_pango(key.variations);
    if (!v.empty()) b.push_default(prop::Variations{std::move(v)});
  }
  const float fw = de_bits(key.font_width);
  if (std::isfinite(fw) && std::fabs(fw - 100.0f) > 0.01f) b.push_default(prop::Width{fw / 100.0f});
  empujar_familia_emoji(b, t);
  detail::Opciones op;
  op.visible = size > 0.0f;
  op.max_width = detail::ancho_seguro(key.max_width ? std::optional<float>(de_bits(*key.max_width))
                                                    : std::nullopt);
  op.align = key.align;
  op.break_anywhere = key.break_anywhere;
  Layout l = in_->construir(std::move(t), b, op);
  // 6. Rotation happens inside insert.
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
std::optional<std::size_t> corte_visible(std::string_view text, float size, float max_width,
                                         std::size_t max_lines, float letter_spacing,
                                         float word_spacing) {
  const float sz = detail::tamano_seguro(size);
  const std::optional<float> w = detail::ancho_seguro(max_width);
  if (!(sz > 0.0f) || !w || detail::espaciado_seguro(letter_spacing, sz) < 0.0f ||
      detail::espaciado_seguro(word_spacing, sz) < 0.0f)
    return std::nullopt;
  const double por_linea = std::floor(double{*w} / (double{sz} * MIN_ADVANCE_EM)) + 2.0;
  const double limite =
      por_linea * (static_cast<double>(std::min<std::size_t>(max_lines, 1u << 20)) + 2.0);
  if (static_cast<double>(text.size()) <= limite) return std::nullopt;
  const std::size_t corte = platform::utf8::advance(text, 0, static_cast<std::size_t>(limite));
  if (corte < text.size()) return corte;
  return std::nullopt;
}

}  // namespace

Layout TypesetterParley::layout_clamped(
    std::string_view text, float size, std::optional<float> max_width, std::uint8_t align,
    float line_height, bool italic, const std::optional<std::string>& family, float weight,
    std::optional<std::size_t> max_lines, bool ellipsis, bool underline, bool strikethrough,
    float letter_spacing, float word_spacing, bool break_anywhere, std::string_view features,
    std::string_view variations, float font_width) {
  text = detail::acotar(text);
  // 0. A text broken anywhere into a few lines shows only its start: the
  // rest is never laid out (nor copied, nor hashed), so a huge name costs
  // what a short one does.
  std::optional<std::size_t> corte;
  if (max_lines && *max_lines > 0 && max_width && break_anywhere)
    corte = corte_visible(text, size, *max_width, *max_lines, letter_spacing, word_spacing);
  ShapeKey key;
  key.text.assign(corte ? text.substr(0, *corte) : text);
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
  // 1.-2. The whole text, unless it fits. A cut text never fits: what
  // follows the cut is hidden.
  Layout todo = plain(key);
  const auto lines = todo.lines();
  if (!max_lines || *max_lines == 0 || (!corte && lines.size() <= *max_lines)) return todo;
  // 3. The text up to the end of the last allowed line, without trailing
  // whitespace.
  const std::string_view t = todo.text();
  std::size_t fin =
      lines.size() <= *max_lines ? t.size() : std::min(lines[*max_lines - 1].text_end, t.size());
  fin = platform::utf8::floor_boundary(t, fin);
  fin = detail::fin_sin_espacios(t, 0, fin);
  std::string prefijo(key.text.substr(0, fin));
  // 4. Without ellipsis, the prefix.
  if (!ellipsis) {
    key.text = std::move(prefijo);
    return plain(key);
  }
  // 5. With ellipsis, the longest of the prefix's shortenings (one character
  // fewer each time, trailing whitespace dropped) that fits with "…". A
  // shorter one fits whenever a longer one does, so the search gallops back
  // from the end and then bisects: a few layouts however many characters go.
  std::vector<std::size_t> largos{prefijo.size()};
  const auto largo = [&](std::size_t i) {
    while (largos.size() <= i && largos.back() > 0) {
      const std::size_t n = platform::utf8::previous_boundary(prefijo, largos.back());
      largos.push_back(detail::fin_sin_espacios(prefijo, 0, n));
    }
    return std::min(i, largos.size() - 1);
  };
  const auto probar = [&](std::size_t i) {
    key.text.assign(prefijo, 0, largos[i]);
    key.text += "\u2026";
    return plain(key);
  };
  const auto cabe = [&](const Layout& l) { return l.lines().size() <= *max_lines; };
  // The empty prefix counts as fitting: "…" alone is the last resort.
  std::optional<std::size_t> no_cabe;
  std::size_t i = 0;
  Layout mejor;
  for (std::size_t paso = 1;; paso *= 2) {
    i = largo(i);
    mejor = probar(i);
    if (largos[i] == 0 || cabe(mejor)) break;
    no_cabe = i;
    i += paso;
  }
  std::size_t cabe_en = i;
  while (no_cabe && cabe_en - *no_cabe > 1) {
    const std::size_t medio = *no_cabe + (cabe_en - *no_cabe) / 2;
    Layout l = probar(medio);
    if (cabe(l)) {
      cabe_en = medio;
      mejor = std::move(l);
    } else {
      no_cabe = medio;
    }
  }
  return mejor;
}

Layout TypesetterParley::layout_spans(std::string_view text, float size, RunBrush default_brush,
                                      float weight, float line_height, bool italic,
                                      const std::optional<std::string>& family, bool underline,
                                      bool strikethrough, std::span<const TextSpan> spans,
                                      std::optional<float> max_width, std::uint8_t align) {
  // 1.-2. Defaults for the whole text.
  std::string t = detail::sanear(detail::acotar(text));
  const float sz = detail::tamano_seguro(size);
  const float factor = detail::factor_seguro(line_height);
  RichBuilder b(t.size());
  b.push_default(prop::Size{sz});
  b.push_default(prop::LineHeight{sz * factor});
  b.push_default(prop::Weight{detail::peso_seguro(weight)});
  if (italic) b.push_default(prop::Italic{true});
  if (family) b.push_default(prop::Family{familia_con_pila(*family)});
  b.push_default(prop::Brush{default_brush});
  if (underline) b.push_default(prop::Underline{true});
  if (strikethrough) b.push_default(prop::Strikethrough{true});
  // 3. Each span on its range; ranges off the text or off the character grid
  // are skipped.
  for (const TextSpan& s : spans) {
    if (!detail::tramo_valido(t, s.start, s.end)) continue;
    if (s.size) {
      const float ssz = detail::tamano_seguro(*s.size);
      b.push(prop::Size{ssz}, s.start, s.end);
      b.push(prop::LineHeight{ssz * factor}, s.start, s.end);
    }
    if (s.weight) b.push(prop::Weight{detail::peso_seguro(*s.weight)}, s.start, s.end);
    if (s.italic) b.push(prop::Italic{*s.italic}, s.start, s.end);
    if (s.family) b.push(prop::Family{*s.family}, s.start, s.end);
    if (s.color) b.push(prop::Brush{*s.color}, s.start, s.end);
    if (s.underline) b.push(prop::Underline{*s.underline}, s.start, s.end);
    if (s.strikethrough) b.push(prop::Strikethrough{*s.strikethrough}, s.start, s.end);
  }
  // 4. Emoji last.
  empujar_familia_emoji(b, t);
  // 5. Build.
  detail::Opciones op;
  op.visible = sz > 0.0f;
  op.max_width = detail::ancho_seguro(max_width);
  op.align = align;
  return in_->construir(std::move(t), b, op);
}

Layout TypesetterParley::layout_runs(std::string_view text, float size, RunBrush default_brush,
                                     std::span<const TextRun> runs, std::uint8_t align,
                                     float line_height, float weight, bool underline,
                                     bool strikethrough, const std::optional<std::string>& family) {
  std::string t = detail::sanear(detail::acotar(text));
  const float sz = detail::tamano_seguro(size);
  RichBuilder b(t.size());
  if (family) b.push_default(prop::Family{familia_con_pila(*family)});
  b.push_default(prop::Size{sz});
  b.push_default(prop::LineHeight{sz * detail::factor_seguro(line_height)});
  b.push_default(prop::Weight{detail::peso_seguro(weight)});
  b.push_default(prop::Brush{default_brush});
  if (underline) b.push_default(prop::Underline{true});
  if (strikethrough) b.push_default(prop::Strikethrough{true});
  for (const TextRun& r : runs)
    if (detail::tramo_valido(t, r.start, r.end)) b.push(prop::Brush{r.brush}, r.start, r.end);
  empujar_familia_emoji(b, t);
  detail::Opciones op;
  op.visible = sz > 0.0f;
  op.align = align;
  return in_->construir(std::move(t), b, op);
}

FontContext TypesetterParley::font_context_mut() {
  in_->cache.clear();
  ++in_->generacion_fuentes;
  return FontContext(*this);
}

bool FontContext::register_font(std::span<const std::uint8_t> bytes) {
  auto& in = *t_.in_;
  if (!in.config || bytes.empty()) return false;
  // Kept open for the process: the path names the font from now on, and a
  // reused descriptor number would name another file.
  const detail::ArchivoEnMemoria f = detail::archivo_en_memoria(bytes, "mirvane-fuente");
  if (f.fd < 0) return false;
  const std::string& ruta = f.ruta;
  const bool ok =
      FcConfigAppFontAddFile(in.config, reinterpret_cast<const FcChar8*>(ruta.c_str())) == FcTrue;
  if (!ok) {
    close(f.fd);
    return false;
  }
  in.olvidar_fuentes();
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

std::vector<std::string> TypesetterParley::familias_disponibles() const { return in_->familias(); }

bool TypesetterParley::hay_familia(std::string_view name) const {
  auto igual = [&](const std::string& f) {
    return f.size() == name.size() &&
           std::equal(f.begin(), f.end(), name.begin(), [](char a, char b) {
             return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
           });
  };
  const auto fs = in_->familias();
  return std::any_of(fs.begin(), fs.end(), igual);
}

}  // namespace mirvane::text
