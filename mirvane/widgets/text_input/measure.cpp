/*
 * Turns typesetter widths into caret geometry for a one-line field. Prefix widths are the base:
 * the column lookup searches over them, and the scroll offset is computed from the caret's prefix
 * and the full text's. Callers either pass a typesetter or share one per thread, which is guarded
 * by a flag against nested use.
 */
#include "mirvane/widgets/text_input/measure.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "mirvane/widgets/text_input/measure_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_input {

namespace {

// Half away from zero through a signed 64-bit integer; NaN gives 0.
float round_half_away(float x) {
  if (std::isnan(x)) return 0.0f;
  // Clamping comes before the cast because converting a value outside the 64-bit range is
  // undefined; 9.2e18 lies just inside it.
  const double r = std::round(static_cast<double>(x));
  const double lim = 9.2e18;
  return static_cast<float>(static_cast<std::int64_t>(std::clamp(r, -lim, lim)));
}

// This thread's typesetter, taken for one layout at a time.
struct PooledTypesetter {
  std::unique_ptr<text::TypesetterParley> ts;
  bool in_use = false;
};
thread_local PooledTypesetter MEASURE_TS;

}  // namespace

namespace detail {

float measure_typesetter(text::TypesetterParley& ts, std::string_view texto, float tamano,
                         const std::optional<std::string>& familia) {
  // An empty text skips the layout altogether.
  if (texto.empty()) return 0.0f;
  return ts
      .layout(texto, tamano, std::nullopt, text::ALIGN_START, 1.2f, false, familia, 400.0f, false,
              false, 0.0f, 0.0f)
      .width();
}

float prefix_width(std::string_view texto, std::size_t n,
                   const std::function<float(std::string_view)>& medir) {
  if (n == 0) return 0.0f;
  const std::string_view prefijo = texto.substr(0, platform::utf8::advance(texto, 0, n));
  if (prefijo.empty()) return 0.0f;
  std::size_t desde = prefijo.size();
  // Decoding moves desde back, but only the character matters here; the prefix keeps its full
  // length.
  const char32_t last =
      platform::utf8::decode_before(prefijo, desde).value_or(platform::utf8::kReplacement);
  if (u_hasBinaryProperty(static_cast<UChar32>(last), UCHAR_WHITE_SPACE) == 0) {
    return medir(prefijo);
  }
  // The added "0" makes the blanks interior, so they are counted: "ab " is the width of "ab 0"
  // less that of "0".
  std::string con_cero(prefijo);
  con_cero += '0';
  return medir(con_cero) - medir("0");
}

}  // namespace detail

Metricas Metricas::mono(float tamano) {
  Metricas m;
  m.familia = "Liberation Mono";
  m.tamano = tamano;
  // At size 13 this is 18.2, rounded to 18.
  m.alto_linea = round_half_away(1.4f * tamano);
  return m;
}

Metricas Metricas::con_zoom(const Metricas& m, float z) {
  // NaN is handled apart because std::clamp would pass it through. Margins are not scaled: zoom
  // 1.5 on the defaults gives size 19.5 and line height 29, from 28.5.
  const float zz = std::isnan(z) ? 0.5f : std::clamp(z, 0.5f, 3.0f);
  Metricas r = m;
  r.tamano = m.tamano * zz;
  r.alto_linea = round_half_away(m.alto_linea * zz);
  return r;
}

float medir_crudo(std::string_view texto, const Metricas& m) {
  PooledTypesetter& md = MEASURE_TS;
  // The typesetter serves one layout at a time, so a nested call gets 0 instead of disturbing the
  // one in progress.
  if (md.in_use) return 0.0f;
  if (!md.ts) md.ts = std::make_unique<text::TypesetterParley>();
  md.in_use = true;
  const float w = detail::measure_typesetter(*md.ts, texto, m.tamano, m.familia);
  md.in_use = false;
  return w;
}

float ancho_con_ts(text::TypesetterParley& ts, std::string_view texto) {
  return detail::measure_typesetter(ts, texto, 13.0f, std::nullopt);
}

float prefix_width_m(std::string_view texto, std::size_t n, const Metricas& m) {
  return detail::prefix_width(texto, n, [&](std::string_view t) { return medir_crudo(t, m); });
}

float prefix_width(std::string_view texto, std::size_t n) {
  return prefix_width_m(texto, n, Metricas{});
}

float prefix_width_ts(text::TypesetterParley& ts, std::string_view texto, std::size_t n) {
  return detail::prefix_width(texto, n, [&](std::string_view t) { return ancho_con_ts(ts, t); });
}

std::size_t col_from_x_pad_m(std::string_view texto, float x, float pad, const Metricas& m) {
  const std::size_t n = platform::utf8::count(texto);
  const float a = std::max(x - pad, 0.0f);
  // Written as a negation so that a NaN x also gives column 0.
  if (!(a > 0.0f) || n == 0) return 0;
  // Bisects for the shortest prefix wider than a, which relies on widths not shrinking as the
  // prefix grows.
  std::size_t lo = 1;
  std::size_t hi = n + 1;  // n + 1: no prefix is wider than a
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (prefix_width_m(texto, mid, m) > a) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo > n) return n;
  const float antes = prefix_width_m(texto, lo - 1, m);
  const float despues = prefix_width_m(texto, lo, m);
  // With prefix widths 10, 20 and 30 and a = 15, lo is 2 and the midpoint is exactly 15, so the
  // result is 2; a = 14 gives 1.
  return (antes + despues) * 0.5f > a ? lo - 1 : lo;
}

float scroll_x_de(std::string_view display, float box_width, std::size_t caret) {
  if (!(box_width > 1.0f)) return 0.0f;
  const Metricas m;
  const float visible = box_width - 22.0f;
  const float full = prefix_width_m(display, platform::utf8::count(display), m);
  if (visible <= 1.0f || !(full > visible)) return 0.0f;
  // A caret past the end is measured as if at the end.
  const float x = prefix_width_m(display, std::min(caret, platform::utf8::count(display)), m);
  // Both bounds are ordered here: full > visible.
  return std::clamp(x - visible + 8.0f, 0.0f, full - visible);
}

// The scroll is added to x before the lookup, so the column is found in the unshifted text.
std::size_t col_at_x_de(std::string_view display, float x, float box_width, std::size_t caret) {
  return col_from_x_pad_m(display, x + scroll_x_de(display, box_width, caret), 11.0f, Metricas{});
}

// One bullet per character keeps columns the same in the masked and the real text.
std::string masked_text(std::string_view texto) {
  std::string s;
  for (std::size_t k = platform::utf8::count(texto); k > 0; --k) s += "\u2022";
  return s;
}

}  // namespace mirvane::widgets::text_input
