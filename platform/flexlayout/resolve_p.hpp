// Private: turning style lengths into numbers, and the per-axis helpers the
// flex algorithm uses to stay direction-agnostic (main/cross).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/flexlayout/style.hpp"
#include "platform/flexlayout/tree.hpp"

namespace platform::flexlayout::detail {

using OptF = std::optional<float>;

inline OptF finite_or_none(float v) { return std::isfinite(v) ? OptF(v) : std::nullopt; }

// A length against a base that may be indefinite; auto gives none.
inline OptF resolve(Length l, OptF base) {
  switch (l.unit) {
    case Unit::Px:
      return finite_or_none(l.value);
    case Unit::Percent:
      if (!base) return std::nullopt;
      return finite_or_none(*base * l.value / 100.0f);
    case Unit::Auto:
      break;
  }
  return std::nullopt;
}

inline float resolve_or_zero(Length l, OptF base) { return resolve(l, base).value_or(0.0f); }

inline Edges<float> resolve_edges(const Edges<Length>& e, OptF base) {
  return {resolve_or_zero(e.left, base), resolve_or_zero(e.right, base),
          resolve_or_zero(e.top, base), resolve_or_zero(e.bottom, base)};
}
// Paddings and borders are never negative.
inline Edges<float> resolve_nonneg_edges(const Edges<Length>& e, OptF base) {
  Edges<float> r = resolve_edges(e, base);
  return {std::max(r.left, 0.0f), std::max(r.right, 0.0f), std::max(r.top, 0.0f),
          std::max(r.bottom, 0.0f)};
}

inline Size<float> edge_sums(const Edges<float>& e) { return {e.left + e.right, e.top + e.bottom}; }
inline Edges<float> add_edges(const Edges<float>& a, const Edges<float>& b) {
  return {a.left + b.left, a.right + b.right, a.top + b.top, a.bottom + b.bottom};
}

inline OptF add(OptF a, float b) { return a ? OptF(*a + b) : std::nullopt; }
inline OptF sub_nonneg(OptF a, float b) { return a ? OptF(std::max(*a - b, 0.0f)) : std::nullopt; }

// CSS clamping: a minimum beats a maximum.
inline float clamp_opt(float v, OptF min, OptF max) {
  if (max && v > *max) v = *max;
  if (min && v < *min) v = *min;
  return v;
}
inline OptF clamp_opt(OptF v, OptF min, OptF max) {
  return v ? OptF(clamp_opt(*v, min, max)) : std::nullopt;
}

inline float sanitize(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Border-box sizes from a style's size properties under its box-sizing.
struct ResolvedSizes {
  Size<OptF> size{};
  Size<OptF> min{};
  Size<OptF> max{};
};

inline ResolvedSizes resolve_sizes(const Style& s, Size<OptF> cb, Size<float> padding_border) {
  const bool content_box = s.box_sizing == BoxSizing::ContentBox;
  auto one = [&](Length l, OptF base, float pb) {
    OptF v = resolve(l, base);
    return content_box ? add(v, pb) : v;
  };
  ResolvedSizes r;
  r.size = {one(s.size.width, cb.width, padding_border.width),
            one(s.size.height, cb.height, padding_border.height)};
  r.min = {one(s.min_size.width, cb.width, padding_border.width),
           one(s.min_size.height, cb.height, padding_border.height)};
  r.max = {one(s.max_size.width, cb.width, padding_border.width),
           one(s.max_size.height, cb.height, padding_border.height)};
  return r;
}

inline OptF aspect_ratio(const Style& s);

// A node's margins, borders, paddings and size properties in numbers.
struct BoxModel {
  Edges<float> margin{};
  Edges<float> border{};
  Edges<float> pb{};  // padding + border
  Size<float> margin_sum{};
  Size<float> pb_sum{};
  ResolvedSizes sizes{};  // border box
  OptF ratio;
};

// Margins, paddings and borders resolve against the containing block's
// width, sizes against its size on their own axis.
inline BoxModel resolve_box(const Style& s, Size<OptF> cb) {
  BoxModel b;
  b.margin = resolve_edges(s.margin, cb.width);
  b.border = resolve_nonneg_edges(s.border, cb.width);
  b.pb = add_edges(resolve_nonneg_edges(s.padding, cb.width), b.border);
  b.margin_sum = edge_sums(b.margin);
  b.pb_sum = edge_sums(b.pb);
  b.sizes = resolve_sizes(s, cb, b.pb_sum);
  b.ratio = aspect_ratio(s);
  return b;
}

inline OptF aspect_ratio(const Style& s) {
  if (s.aspect_ratio && std::isfinite(*s.aspect_ratio) && *s.aspect_ratio > 0.0f) {
    return s.aspect_ratio;
  }
  return std::nullopt;
}

// Fills in the missing dimension from the other one through the ratio.
inline Size<OptF> apply_aspect_ratio(Size<OptF> s, OptF ratio) {
  if (!ratio) return s;
  if (s.width && !s.height) s.height = *s.width / *ratio;
  if (s.height && !s.width) s.width = *s.height * *ratio;
  return s;
}

inline AvailableSpace shrink_space(AvailableSpace a, float by) {
  if (a.is_definite()) return AvailableSpace::definite(std::max(a.value - by, 0.0f));
  return a;
}

// Main/cross views of physical values. `row` is true for row directions.
template <class T>
inline T& main_of(Size<T>& s, bool row) {
  return row ? s.width : s.height;
}
template <class T>
inline T& cross_of(Size<T>& s, bool row) {
  return row ? s.height : s.width;
}
template <class T>
inline const T& main_of(const Size<T>& s, bool row) {
  return row ? s.width : s.height;
}
template <class T>
inline const T& cross_of(const Size<T>& s, bool row) {
  return row ? s.height : s.width;
}
template <class T>
inline Size<T> from_axes(T main, T cross, bool row) {
  return row ? Size<T>{main, cross} : Size<T>{cross, main};
}
// The same, written into `s` field by field: a request assembled as a whole
// temporary and then copied is read back before its parts have landed.
template <class T>
inline void set_axes(Size<T>& s, const T& main, const T& cross, bool row) {
  (row ? s.width : s.height) = main;
  (row ? s.height : s.width) = cross;
}

// Physical edges on the start and end of the main and cross axes, before any
// reversal (left/top are the physical starts).
template <class T>
inline T main_start(const Edges<T>& e, bool row) {
  return row ? e.left : e.top;
}
template <class T>
inline T main_end(const Edges<T>& e, bool row) {
  return row ? e.right : e.bottom;
}
template <class T>
inline T cross_start(const Edges<T>& e, bool row) {
  return row ? e.top : e.left;
}
template <class T>
inline T cross_end(const Edges<T>& e, bool row) {
  return row ? e.bottom : e.right;
}

}  // namespace platform::flexlayout::detail
