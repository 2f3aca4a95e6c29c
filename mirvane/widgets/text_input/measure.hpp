// Measuring the one-line text input: its text metrics, the width of a text
// prefix and the character boundary under a pointer x. Widths come from the
// typesetter, which leaves trailing white space out; the prefix rule puts it
// back so that a caret after a typed blank sits after the blank.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::widgets::text_input {

struct Metricas {
  std::optional<std::string> familia;  // none: the typesetter's default family
  float tamano = 13.0f;
  float alto_linea = 19.0f;
  float margen_izq = 8.0f;
  float margen_der = 6.0f;
  float margen_sup = 5.0f;

  // "Liberation Mono" at `tamano`, lines 1.4 times as high, rounded.
  static Metricas mono(float tamano);
  // Size and line height scaled by `z` clamped into [0.5, 3] (NaN: 0.5).
  static Metricas con_zoom(const Metricas& m, float z);

  friend bool operator==(const Metricas&, const Metricas&) = default;
};

// The width of `texto` laid out with `m` by this thread's own typesetter,
// made on first use; 0 when called from inside another measurement.
float medir_crudo(std::string_view texto, const Metricas& m);
// The same measurement at size 13 in the default family with `ts`.
float ancho_con_ts(text::TypesetterParley& ts, std::string_view texto);

// The width of the first `n` characters (the whole text when shorter); a
// prefix ending in white space counts that white space.
float prefix_width_m(std::string_view texto, std::size_t n, const Metricas& m);
float prefix_width(std::string_view texto, std::size_t n);
// The same rule with a given typesetter, at the default metrics: what the
// painter uses so that caret and selection match `prefix_width`.
float prefix_width_ts(text::TypesetterParley& ts, std::string_view texto, std::size_t n);

// The character boundary nearest to `x` after a left inset of `pad`; a
// midpoint goes to the later boundary.
std::size_t col_from_x_pad_m(std::string_view texto, float x, float pad, const Metricas& m);

// How far the field's displayed text is shifted left, for a field whose
// inner box is `box_width` wide (0 before its first paint) with the caret at
// character `caret`: the caret stays 8 px inside the right edge of the
// visible width while the text overflows, never past either end of the text.
float scroll_x_de(std::string_view display, float box_width, std::size_t caret);
// The character column under `x` (relative to the field) of that field.
std::size_t col_at_x_de(std::string_view display, float x, float box_width, std::size_t caret);

// One "•" per character of `texto`.
std::string masked_text(std::string_view texto);

}  // namespace mirvane::widgets::text_input
