/*
 * Works out the text, size, place and flex styles of a small drag box drawn beside the pointer.
 * The label is first turned into bounded, valid UTF-8, its measured width becomes the content
 * width, and `caja` adds padding, clamps the result and places the box on each axis separately.
 * The styles then pin that box absolutely, with a label that may shrink and a badge that may not.
 */
#include "mirvane/ui/fantasma/fantasma.hpp"

#include <algorithm>
#include <cmath>

#include "mirvane/text/draw.hpp"
#include "mirvane/ui/fatal/fatal.hpp"

namespace mirvane::ui::fantasma {

namespace {

// Bytes of label worth measuring: at size 12 even the narrowest glyphs fill
// the widest box long before this.
constexpr std::size_t kPrefijo = 1024;

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
std::size_t secuencia(std::string_view s, std::size_t i) {
  // Plain char may be signed, and a negative value would pass the ASCII test below.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1Fu, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0Fu, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before any continuation byte is read, so a sequence cut off at the end stays inside
  // the view.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  // Rejects overlong forms (C0 AF decodes to 0x2F, below 0x80), surrogates and values past the
  // Unicode range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Pointer + 14, or flipped to the other side when the box would leave the
// surface on that axis; never negative, and 0 for a point that is not finite.
float eje(float p, float size, float surface) {
  float pos = p + kDistancia;
  // On an 800 px surface, a 100 px box at pointer 750 would end at 864, so it flips to 750 - 14 -
  // 100 = 636.
  if (pos + size > surface) pos = std::max(p - kDistancia - size, 0.0f);
  return std::isfinite(pos) ? pos : 0.0f;
}

}  // namespace

std::string etiqueta_visible(std::string_view label) {
  std::string out;
  // The last append can start at 1023 bytes and add 4, hence the 3 spare.
  out.reserve(std::min(label.size(), kPrefijo + 3));
  for (std::size_t i = 0; i < label.size() && out.size() < kPrefijo;) {
    const std::size_t n = secuencia(label, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Advancing one byte resynchronizes at once: E2 82 41 gives two replacement characters, then
      // A.
      ++i;
    } else {
      out.append(label.substr(i, n));
      i += n;
    }
  }
  return out;
}

float ancho_contenido(const CargaArrastre& carga) {
  float w = text::text_width(etiqueta_visible(carga.etiqueta), 12.0f);
  // The 18 matches the badge's 5 px padding on both sides plus the 8 px gap.
  if (carga.cantidad >= 2) w += text::text_width(std::to_string(carga.cantidad), 11.0f) + 18.0f;
  return w;
}

Caja caja(float px, float py, float content_w, std::uint32_t surface_w, std::uint32_t surface_h) {
  float w = content_w + 20.0f;
  // Clamp would let NaN through, since its comparisons are all false.
  if (std::isnan(w)) w = kAnchoMin;
  w = std::clamp(w, kAnchoMin, kAnchoMax);
  return {eje(px, w, static_cast<float>(surface_w)), eje(py, kAlto, static_cast<float>(surface_h)),
          w, kAlto};
}

namespace detail {

using platform::flexlayout::Align;
using platform::flexlayout::Length;
using platform::flexlayout::Style;

Style estilo_caja(const Caja& c) {
  Style s;
  s.position = platform::flexlayout::Position::Absolute;
  s.inset.left = Length::px(c.x);
  s.inset.top = Length::px(c.y);
  s.size.width = Length::px(c.w);
  s.size.height = Length::px(c.h);
  s.flex_direction = platform::flexlayout::FlexDirection::Row;
  s.align_items = Align::Center;
  s.gap.width = Length::px(8.0f);
  s.padding.left = Length::px(10.0f);
  s.padding.right = Length::px(10.0f);
  s.border.left = s.border.right = s.border.top = s.border.bottom = Length::px(1.0f);
  return s;
}

Style estilo_etiqueta() {
  Style s;
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  // Without an explicit zero minimum, flex layout would not shrink the label below its content
  // width.
  s.min_size.width = Length::px(0.0f);
  return s;
}

Style estilo_insignia() {
  Style s;
  s.flex_shrink = 0.0f;
  s.min_size.width = Length::px(18.0f);
  s.min_size.height = Length::px(18.0f);
  s.padding.left = Length::px(5.0f);
  s.padding.right = Length::px(5.0f);
  s.justify_content = platform::flexlayout::JustifyContent::Center;
  s.align_items = Align::Center;
  return s;
}

[[noreturn]] void layout_fatal(const layout::LayoutError& e) {
  fatal::error("layout del fantasma: " + e.display());
}

Style estilo_raiz() {
  Style s;
  s.size.width = Length::percent(100.0f);
  s.size.height = Length::percent(100.0f);
  return s;
}

}  // namespace detail

}  // namespace mirvane::ui::fantasma
