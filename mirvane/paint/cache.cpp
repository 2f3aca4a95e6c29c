#include "mirvane/paint/cache.hpp"

#include <bit>
#include <cstring>

namespace mirvane::paint::cache {

using scene::Hasher;

void hash_color(const view::Color& c, Hasher& h) {
  h.word(std::bit_cast<std::uint32_t>(c.r));
  h.word(std::bit_cast<std::uint32_t>(c.g));
  h.word(std::bit_cast<std::uint32_t>(c.b));
  h.word(std::bit_cast<std::uint32_t>(c.a));
}

namespace detail {

void hash_string(std::string_view s, Hasher& h) {
  h.word(s.size());
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h.word(w);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h.word(tail);
}

namespace {
void hash_brush(const text::RunBrush& b, Hasher& h) { hash_color({b.r, b.g, b.b, b.a}, h); }
void hash_opt_string(const std::optional<std::string>& s, Hasher& h) {
  h.word(s.has_value());
  if (s) hash_string(*s, h);
}
template <class T>
void opt_bool(const std::optional<T>& v, Hasher& h) {
  h.word(v ? 1u + static_cast<unsigned>(*v) : 0u);
}
}  // namespace

void hash_text(const view::TextSpec& t, Hasher& h) {
  hash_string(t.text, h);
  h.f32(t.size);
  hash_color(t.color, h);
  h.f32(t.weight);
  h.f32(t.line_height);
  h.f32(t.letter_spacing);
  h.f32(t.word_spacing);
  h.f32(t.font_width);
  h.word(std::uint64_t{t.italic} | std::uint64_t{t.underline} << 1 |
         std::uint64_t{t.strikethrough} << 2 | std::uint64_t{t.no_wrap} << 3 |
         std::uint64_t{t.break_anywhere} << 4 | std::uint64_t{t.ellipsis} << 5 |
         std::uint64_t{t.align} << 8);
  h.word(t.max_lines ? 1u + std::uint64_t{*t.max_lines} : 0u);
  hash_opt_string(t.family, h);
  hash_string(t.features, h);
  hash_string(t.variations, h);
  h.word(t.spans.has_value());
  if (t.spans) {
    h.word(t.spans->size());
    for (const text::TextSpan& s : *t.spans) {
      h.word(s.start);
      h.word(s.end);
      hash_opt_string(s.family, h);
      opt_f(s.size, h);
      opt_f(s.weight, h);
      h.word(s.color.has_value());
      if (s.color) hash_brush(*s.color, h);
      opt_bool(s.italic, h);
      opt_bool(s.underline, h);
      opt_bool(s.strikethrough, h);
    }
  }
  h.word(t.runs.has_value());
  if (t.runs) {
    h.word(t.runs->size());
    for (const view::TextRun& r : *t.runs) {
      h.word(r.start);
      h.word(r.end);
      hash_brush(r.brush, h);
    }
  }
}

void hash_gradient(const scene::Gradient& g, Hasher& h) {
  h.word(g.kind.index());
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, scene::LinearGradient>) {
          h.f64(k.start.x), h.f64(k.start.y), h.f64(k.end.x), h.f64(k.end.y);
        } else if constexpr (std::is_same_v<K, scene::RadialGradient>) {
          h.f64(k.start_center.x), h.f64(k.start_center.y), h.f32(k.start_radius);
          h.f64(k.end_center.x), h.f64(k.end_center.y), h.f32(k.end_radius);
        } else {
          h.f64(k.center.x), h.f64(k.center.y), h.f32(k.start_angle), h.f32(k.end_angle);
        }
      },
      g.kind);
  h.word(static_cast<unsigned>(g.extend));
  h.word(g.stops.size());
  for (const auto& s : g.stops) {
    h.f32(s.offset);
    hash_color(s.color, h);
  }
}

void hash_image(const scene::ImageBrush& b, Hasher& h) {
  h.word(b.image.data ? b.image.data->id() : 0);
  h.word(std::uint64_t{b.image.width} << 32 | b.image.height);
  h.word(static_cast<unsigned>(b.image.format) | static_cast<unsigned>(b.image.alpha_type) << 8 |
         static_cast<unsigned>(b.x_extend) << 16 | static_cast<unsigned>(b.y_extend) << 20 |
         static_cast<unsigned>(b.quality) << 24);
  h.f32(b.alpha);
}

void hash_scene(const scene::Scene& s, Hasher& h) { h.word(scene::huella_escena(s).value_or(0)); }

void hash_insets(const std::optional<view::Insets>& i, Hasher& h) {
  h.word(i.has_value());
  if (i) h.f32(i->top), h.f32(i->right), h.f32(i->bottom), h.f32(i->left);
}

void hash_shadow(const view::Shadow& s, Hasher& h) {
  hash_color(s.color, h);
  h.f64(s.blur);
  h.f64(s.spread);
  h.f64(s.offset.x);
  h.f64(s.offset.y);
}

void hash_affine(const scene::Affine& a, Hasher& h) {
  h.f64(a.a), h.f64(a.b), h.f64(a.c), h.f64(a.d), h.f64(a.e), h.f64(a.f);
}

namespace {
void hash_pct(const view::PctLength& p, Hasher& h) { h.f32(p.px), h.f32(p.pct); }
void hash_radius(const view::ShapeRadius& r, Hasher& h) {
  h.f32(r.px), h.f32(r.pct_width), h.f32(r.pct_height), h.f32(r.pct_diagonal), h.f32(r.kind);
}
void hash_length(const view::MaskLength& l, Hasher& h) {
  h.word(static_cast<std::uint32_t>(l.kind));
  h.f32(l.value);
}
}  // namespace

void hash_clips(const std::optional<view::ClipEllipse>& e,
                const std::optional<view::ClipPolygon>& p,
                const std::optional<view::ClipPath>& path, Hasher& h) {
  h.word(e.has_value());
  if (e) hash_pct(e->cx, h), hash_pct(e->cy, h), hash_radius(e->rx, h), hash_radius(e->ry, h);
  h.word(p.has_value());
  if (p) {
    h.word(static_cast<unsigned>(p->rule));
    h.word(p->points.size());
    for (const view::ClipPoint& q : p->points) hash_pct(q.x, h), hash_pct(q.y, h);
  }
  h.word(path.has_value());
  if (path) {
    h.word(static_cast<unsigned>(path->rule));
    hash_string(path->data, h);
  }
}

void hash_mask(const std::optional<scene::ImageBrush>& image,
               const std::vector<view::MaskLayer>& layers,
               const std::optional<view::MaskPlacement>& pl, Hasher& h) {
  h.word(image.has_value());
  if (image) hash_image(*image, h);
  h.word(layers.size());
  for (const view::MaskLayer& l : layers) {
    hash_image(l.brush, h);
    h.word(static_cast<unsigned>(l.compose));
  }
  h.word(pl.has_value());
  if (!pl) return;
  hash_insets(pl->area_inset, h);
  hash_insets(pl->image_inset, h);
  hash_length(pl->position_x, h);
  hash_length(pl->position_y, h);
  h.word(pl->size.kind.index());
  if (const auto* e = std::get_if<view::MaskSize::Explicit>(&pl->size.kind))
    hash_length(e->width, h), hash_length(e->height, h);
  h.word(std::uint64_t{pl->repeat_x} | std::uint64_t{pl->repeat_y} << 1 |
         std::uint64_t{pl->alpha_mode} << 2);
}

void hash_filters(const std::vector<view::FilterOp>& filters, Hasher& h) {
  h.word(filters.size());
  for (const view::FilterOp& f : filters) {
    h.word(f.index());
    std::visit(
        [&](const auto& op) {
          using K = std::decay_t<decltype(op)>;
          if constexpr (std::is_same_v<K, view::Blur>) {
            h.f32(op.std_dev);
          } else if constexpr (std::is_same_v<K, view::ColorMatrix>) {
            for (float v : op.m) h.f32(v);
          } else {
            hash_shadow(op.shadow, h);
          }
        },
        f);
  }
}

}  // namespace detail
}  // namespace mirvane::paint::cache
