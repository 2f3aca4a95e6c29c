#include <glib.h>

#include <algorithm>
#include <cstdint>

#include "mirvane/text/wrap_p.hpp"

namespace mirvane::text::detail {

WrappedParagraph::WrappedParagraph(WrappedParagraph&& o) noexcept
    : lines(std::move(o.lines)), items(std::move(o.items)) {
  o.items.clear();
}

WrappedParagraph::~WrappedParagraph() {
  for (PangoItem* i : items) pango_item_free(i);
}

Wrapper::Wrapper() : buffer_(hb_buffer_create()) {}

Wrapper::~Wrapper() {
  forget();
  hb_buffer_destroy(buffer_);
}

void Wrapper::forget() {
  for (auto& [k, v] : verticals_) g_object_unref(k.first);
  verticals_.clear();
}

namespace {

// Control characters (tabs, paragraph separators), NEL, the soft hyphen and
// the line and paragraph separators each take a step of Pango's breaker
// this path does not take.
bool accepted_text(std::string_view t) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = b(i);
    if (c < 0x20) return false;
    if (c == 0xC2 && i + 1 < t.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xAD)) return false;
    if (c == 0xE2 && i + 2 < t.size() && b(i + 1) == 0x80 && (b(i + 2) == 0xA8 || b(i + 2) == 0xA9))
      return false;
  }
  return true;
}

// Glyphs of a piece of one item; clusters count from the item's offset.
struct Glyphs {
  std::vector<PangoGlyphInfo> glyphs;
  std::vector<int> clusters;
};

// Bytes [a, b) of the paragraph shaped with the item's analysis, as Pango's
// shaper shapes an item: the paragraph around it as context, the font's own
// features. False where Pango would not shape it the same way: a character
// missing from the font (Pango draws its own box), no glyphs, a negative
// advance.
bool shape_item(hb_buffer_t* buf, const PangoItem* item, std::string_view p, int a, int b,
                Glyphs& out, std::vector<std::uint8_t>* unsafe) {
  hb_buffer_reset(buf);
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, static_cast<hb_script_t>(g_unicode_script_to_iso15924(
                                static_cast<GUnicodeScript>(item->analysis.script))));
  // (pango_language_to_string is this cast.)
  hb_buffer_set_language(
      buf, hb_language_from_string(reinterpret_cast<const char*>(item->analysis.language), -1));
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
  hb_buffer_set_invisible_glyph(buf, PANGO_GLYPH_EMPTY);
  hb_buffer_add_utf8(buf, p.data(), static_cast<int>(p.size()), static_cast<unsigned>(a), b - a);
  hb_feature_t features[32];
  guint n_features = 0;
  pango_font_get_features(item->analysis.font, features, 32, &n_features);
  hb_shape(pango_font_get_hb_font(item->analysis.font), buf, features, n_features);
  unsigned int n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  if (n == 0) return false;
  out.glyphs.resize(n);
  out.clusters.resize(n);
  if (unsafe) unsafe->resize(n);
  int anterior = -1;
  for (unsigned int i = 0; i < n; ++i) {
    if (info[i].codepoint == 0 || pos[i].x_advance < 0) return false;
    PangoGlyphInfo& g = out.glyphs[i];
    g.glyph = info[i].codepoint;
    const int c = static_cast<int>(info[i].cluster) - item->offset;
    out.clusters[i] = c;
    g.attr.is_cluster_start = c != anterior;
    g.attr.is_color = 0;
    anterior = c;
    g.geometry.width = pos[i].x_advance;
    g.geometry.x_offset = pos[i].x_offset;
    g.geometry.y_offset = -pos[i].y_offset;
    if (unsafe)
      (*unsafe)[i] = (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
  }
  return true;
}

// One item shaped whole, with the per-character widths Pango's breaker
// measures with.
struct Shaped {
  PangoItem* item = nullptr;
  int char0 = 0;  // the paragraph's character offset of the item
  Glyphs whole;
  std::vector<std::uint8_t> unsafe;
  std::vector<int> log_widths;
  std::vector<int> cumulative;  // sums of log_widths before each character
};

// A piece of an item: a slice [i0, i1) of its whole shaping, or glyphs of
// its own.
struct Piece {
  int i0 = 0, i1 = 0;
  bool own = false;
  Glyphs own_glyphs;
  int width = 0;
};

enum class FitResult { AllFits, PartFits, NothingFitsEmpty, NothingFits, Failure };

}  // namespace

std::optional<Wrapper::Vertical> Wrapper::vertical(PangoContext* context, PangoFont* font,
                                                   std::string_view sample,
                                                   const ParagraphStyle& style) {
  const auto key = std::make_pair(font, style.line_height_units);
  if (auto it = verticals_.find(key); it != verticals_.end()) return it->second;
  // A line of one run of this font, as Pango measures it.
  PangoLayout* pl = pango_layout_new(context);
  pango_layout_set_text(pl, sample.data(), static_cast<int>(sample.size()));
  pango_layout_set_attributes(pl, style.itemization);
  std::optional<Vertical> v;
  PangoLayoutIter* it = pango_layout_get_iter(pl);
  PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
  if (line && line->runs && !line->runs->next &&
      static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font == font) {
    PangoRectangle lr;
    pango_layout_iter_get_line_extents(it, nullptr, &lr);
    v = Vertical{lr.y - pango_layout_iter_get_baseline(it), lr.height};
  }
  pango_layout_iter_free(it);
  g_object_unref(pl);
  if (v) {
    // Sizes are many (zooming makes a font per size): the measures are kept
    // for a bounded number of fonts.
    if (verticals_.size() >= 256) forget();
    g_object_ref(font);
    verticals_.emplace(key, *v);
  }
  return v;
}

std::optional<WrappedParagraph> Wrapper::wrap(PangoContext* context, std::string_view p,
                                              const ParagraphStyle& style, int wrap_width) {
  if (p.empty() || wrap_width < 0 || !accepted_text(p)) return std::nullopt;
  const int len = static_cast<int>(p.size());
  // 1. The direction and the items, as the layout finds them.
  // (The layout finds it with this same call.)
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const PangoDirection dir = pango_find_base_dir(p.data(), len);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (dir != PANGO_DIRECTION_LTR) return std::nullopt;
  WrappedParagraph out;
  GList* items = pango_itemize_with_base_dir(context, PANGO_DIRECTION_LTR, p.data(), 0, len,
                                             style.itemization, nullptr);
  for (GList* l = items; l; l = l->next) out.items.push_back(static_cast<PangoItem*>(l->data));
  g_list_free(items);
  if (out.items.empty()) return std::nullopt;
  for (const PangoItem* item : out.items) {
    const PangoAnalysis& an = item->analysis;
    if (!an.font || an.level != 0 || an.gravity != PANGO_GRAVITY_SOUTH ||
        (an.flags & (PANGO_ANALYSIS_FLAG_NEED_HYPHEN | PANGO_ANALYSIS_FLAG_CENTERED_BASELINE)) != 0)
      return std::nullopt;
  }
  // 2. Break opportunities, as the layout computes them.
  const int n_chars = static_cast<int>(g_utf8_strlen(p.data(), len));
  std::vector<PangoLogAttr> la(static_cast<std::size_t>(n_chars) + 1);
  pango_default_break(p.data(), len, nullptr, la.data(), n_chars + 1);
  int chars = 0;
  for (PangoItem* item : out.items) {
    pango_tailor_break(p.data() + item->offset, item->length, &item->analysis, item->offset,
                       la.data() + chars, item->num_chars + 1);
    chars += item->num_chars;
  }
  if (chars != n_chars) return std::nullopt;
  // Hyphens are inserted, or characters removed, only at breaks marked so.
  for (int i = 0; i <= n_chars; ++i) {
    const PangoLogAttr& a = la[static_cast<std::size_t>(i)];
    if (a.break_removes_preceding || (a.break_inserts_hyphen && (a.is_line_break || i == n_chars)))
      return std::nullopt;
  }
  std::vector<int> byte_of(static_cast<std::size_t>(n_chars) + 1);
  {
    const char* s = p.data();
    for (int i = 0; i < n_chars; ++i) {
      byte_of[static_cast<std::size_t>(i)] = static_cast<int>(s - p.data());
      s = g_utf8_next_char(s);
    }
    byte_of[static_cast<std::size_t>(n_chars)] = len;
  }
  // 3. Each item shaped once.
  std::vector<Shaped> fs(out.items.size());
  chars = 0;
  for (std::size_t k = 0; k < fs.size(); ++k) {
    Shaped& f = fs[k];
    f.item = out.items[k];
    f.char0 = chars;
    chars += f.item->num_chars;
    if (!shape_item(buffer_, f.item, p, f.item->offset, f.item->offset + f.item->length, f.whole,
                    &f.unsafe))
      return std::nullopt;
    // Pango adds widths in 32 bits.
    std::int64_t total = 0;
    for (const PangoGlyphInfo& g : f.whole.glyphs) total += g.geometry.width;
    if (total > (std::int64_t{1} << 30)) return std::nullopt;
    PangoGlyphString gs{};
    gs.num_glyphs = static_cast<int>(f.whole.glyphs.size());
    gs.glyphs = f.whole.glyphs.data();
    gs.log_clusters = f.whole.clusters.data();
    gs.space = gs.num_glyphs;
    PangoGlyphItem gi{};
    gi.item = f.item;
    gi.glyphs = &gs;
    f.log_widths.resize(static_cast<std::size_t>(f.item->num_chars));
    pango_glyph_item_get_logical_widths(&gi, p.data(), f.log_widths.data());
    // (The item's width is below 2^30, so no sum overflows.)
    f.cumulative.resize(f.log_widths.size() + 1);
    for (std::size_t i = 0; i < f.log_widths.size(); ++i)
      f.cumulative[i + 1] = f.cumulative[i] + f.log_widths[i];
  }

  // The glyphs of bytes [a, b) of an item (from its offset): a slice where
  // both ends are safe to break, else shaped on their own.
  const auto glyph_index = [](const Shaped& f, int rel) {
    return static_cast<int>(
        std::lower_bound(f.whole.clusters.begin(), f.whole.clusters.end(), rel) -
        f.whole.clusters.begin());
  };
  const auto safe_at = [&](const Shaped& f, int rel) {
    if (rel == 0 || rel == f.item->length) return true;
    const int i = glyph_index(f, rel);
    return i < static_cast<int>(f.whole.clusters.size()) &&
           f.whole.clusters[static_cast<std::size_t>(i)] == rel &&
           !f.unsafe[static_cast<std::size_t>(i)];
  };
  const auto measure_piece = [&](const Shaped& f, int a, int b, Piece& pz) {
    pz = Piece{};
    if (safe_at(f, a) && safe_at(f, b)) {
      pz.i0 = a == 0 ? 0 : glyph_index(f, a);
      pz.i1 = b == f.item->length ? static_cast<int>(f.whole.glyphs.size()) : glyph_index(f, b);
      for (int i = pz.i0; i < pz.i1; ++i)
        pz.width += f.whole.glyphs[static_cast<std::size_t>(i)].geometry.width;
      return true;
    }
    pz.own = true;
    if (!shape_item(buffer_, f.item, p, f.item->offset + a, f.item->offset + b, pz.own_glyphs,
                    nullptr))
      return false;
    for (const PangoGlyphInfo& g : pz.own_glyphs.glyphs) pz.width += g.geometry.width;
    return true;
  };

  std::vector<WrappedRun> runs;
  const auto append_run = [&](const Shaped& f, const Piece& pz, int a, int b) {
    WrappedRun r;
    r.item = f.item;
    r.offset = static_cast<std::size_t>(f.item->offset + a);
    r.length = static_cast<std::size_t>(b - a);
    if (pz.own) {
      r.glyphs = pz.own_glyphs.glyphs;
      r.log_clusters = pz.own_glyphs.clusters;
    } else {
      r.glyphs.assign(f.whole.glyphs.begin() + pz.i0, f.whole.glyphs.begin() + pz.i1);
      r.log_clusters.assign(f.whole.clusters.begin() + pz.i0, f.whole.clusters.begin() + pz.i1);
    }
    for (int& c : r.log_clusters) c -= a;
    if (!r.glyphs.empty()) r.glyphs.front().attr.is_cluster_start = 1;
    runs.push_back(std::move(r));
  };

  const auto can_break = [&](int off) {
    return off == n_chars || la[static_cast<std::size_t>(off)].is_line_break;
  };
  const auto can_break_in = [&](int line_start, int n, bool at_start) {
    for (int i = at_start ? 0 : 1; i < n; ++i)
      if (can_break(line_start + i)) return true;
    return false;
  };

  // 4. Lines, step for step as Pango's breaker takes them (WRAP_WORD, no
  // indent, no tabs, no letter spacing).
  std::size_t k = 0;     // the item being placed
  int lwo = 0;           // its characters already on earlier lines
  int start_offset = 0;  // the paragraph's character where the line so far ends
  int remaining = 0;
  const auto extra_de = [&](const Shaped& f, int c0, int pos) {
    // A break where a hyphen would go counts the hyphen's width, which is
    // never negative: where it is looked at, only its sign matters.
    if (la[static_cast<std::size_t>(c0 + pos)].break_inserts_hyphen) return 0;
    if (pos > 0 && la[static_cast<std::size_t>(c0 + pos - 1)].is_white)
      return -f.log_widths[static_cast<std::size_t>(lwo + pos - 1)];
    return 0;
  };
  const auto process = [&](bool force_fit, bool is_last) {
    Shaped& f = fs[k];
    const int n = f.item->num_chars - lwo;
    const int c0 = f.char0 + lwo;
    const int a = byte_of[static_cast<std::size_t>(c0)] - f.item->offset;
    const int fin = f.item->length;
    const auto lw = [&](int i) { return f.log_widths[static_cast<std::size_t>(lwo + i)]; };
    // What is left of the item, from its characters' widths (a sum Pango
    // takes one character at a time).
    int width = f.cumulative[static_cast<std::size_t>(lwo + n)] -
                f.cumulative[static_cast<std::size_t>(lwo)];
    int extra = can_break(c0 + n) ? extra_de(f, c0, n) : 0;
    if (width + extra <= remaining || (n == 1 && runs.empty())) {
      Piece pz;
      if (!measure_piece(f, a, fin, pz)) return FitResult::Failure;
      if (pz.width + extra <= remaining || (n == 1 && runs.empty())) {
        append_run(f, pz, a, fin);
        remaining = std::max(remaining - pz.width, 0);
        return FitResult::AllFits;
      }
    }
    int break_width = width, break_extra = extra, break_num = n;
    std::optional<Piece> break_glyphs;
    PangoFontMetrics* m = pango_font_get_metrics(f.item->analysis.font, f.item->analysis.language);
    const int safe = pango_font_metrics_get_approximate_char_width(m) * 3;
    pango_font_metrics_unref(m);
    width = 0;
    for (int nc = 0; nc < n + 1; ++nc) {
      extra = extra_de(f, c0, nc);
      if (std::min(width + extra, width) > remaining + safe && break_num < n) break;
      if (can_break(c0 + nc) && (nc > 0 || !runs.empty())) {
        if (nc == 0 || width + extra < remaining - safe) {
          break_num = nc;
          break_width = width;
          break_extra = extra;
        } else {
          Piece pz;
          if (!measure_piece(f, a, byte_of[static_cast<std::size_t>(c0 + nc)] - f.item->offset, pz))
            return FitResult::Failure;
          if (nc > 0 && (nc < n || !is_last) && la[static_cast<std::size_t>(c0 + nc - 1)].is_white)
            extra = -lw(nc - 1);
          else
            extra = 0;
          if (break_num == n || pz.width + extra <= remaining ||
              pz.width + extra < break_width + break_extra) {
            break_num = nc;
            break_width = pz.width;
            break_extra = extra;
            break_glyphs = std::move(pz);
          }
        }
      }
      if (nc < n) width += lw(nc);
    }
    if (!force_fit && break_width + break_extra > remaining) return FitResult::NothingFits;
    remaining = std::max(remaining - (break_width + break_extra), 0);
    if (break_num == n) {
      Piece pz;
      if (!measure_piece(f, a, fin, pz)) return FitResult::Failure;
      append_run(f, pz, a, fin);
      return FitResult::AllFits;
    }
    if (break_num == 0) return FitResult::NothingFitsEmpty;
    const int b = byte_of[static_cast<std::size_t>(c0 + break_num)] - f.item->offset;
    Piece pz;
    if (break_glyphs)
      pz = std::move(*break_glyphs);
    else if (!measure_piece(f, a, b, pz))
      return FitResult::Failure;
    append_run(f, pz, a, b);
    lwo += break_num;
    return FitResult::PartFits;
  };

  while (k < fs.size()) {
    runs.clear();
    remaining = wrap_width;
    bool have_break = false, wrapped = false;
    const int line_start = start_offset;
    while (k < fs.size()) {
      const int n_before = fs[k].item->num_chars - lwo;
      const bool first = runs.empty();
      const FitResult r = process(!have_break, k + 1 == fs.size());
      if (r == FitResult::AllFits) {
        if (can_break_in(start_offset, n_before, !first)) have_break = true;
        ++k;
        lwo = 0;
        start_offset += n_before;
        continue;
      }
      if (r == FitResult::NothingFitsEmpty) {
        wrapped = true;
        break;
      }
      if (r == FitResult::PartFits) {
        start_offset += n_before - (fs[k].item->num_chars - lwo);
        wrapped = true;
        break;
      }
      // Backing up over earlier runs, or a piece this path cannot shape.
      return std::nullopt;
    }
    if (runs.empty()) return std::nullopt;
    // A wrapped line's final white space is drawn as nothing.
    if (wrapped) {
      WrappedRun& r = runs.back();
      const std::size_t g = r.glyphs.size() - 1;
      if (start_offset > 0 && la[static_cast<std::size_t>(start_offset - 1)].is_white &&
          !(r.glyphs.size() >= 2 && r.log_clusters[g] == r.log_clusters[g - 1])) {
        r.glyphs[g].geometry.width = 0;
        r.glyphs[g].glyph = PANGO_GLYPH_EMPTY;
      }
    }
    WrappedLine line;
    line.start = static_cast<std::size_t>(byte_of[static_cast<std::size_t>(line_start)]);
    line.length =
        static_cast<std::size_t>(byte_of[static_cast<std::size_t>(start_offset)]) - line.start;
    bool first = true;
    int top = 0, bottom = 0;
    for (const WrappedRun& r : runs) {
      const char* s = p.data() + r.offset;
      const auto v =
          vertical(context, r.item->analysis.font,
                   std::string_view(s, static_cast<std::size_t>(g_utf8_next_char(s) - s)), style);
      if (!v) return std::nullopt;
      top = first ? v->y : std::min(top, v->y);
      bottom = first ? v->y + v->height : std::max(bottom, v->y + v->height);
      first = false;
    }
    line.y = top;
    line.height = bottom - top;
    line.runs = std::move(runs);
    out.lines.push_back(std::move(line));
  }
  return out;
}

}  // namespace mirvane::text::detail
