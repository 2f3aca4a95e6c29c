#include "mirvane/scene/replay.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mirvane/scene/reader_p.hpp"
#include "mirvane/scene/replay_bands_p.hpp"
#include "mirvane/scene/replay_brushes_p.hpp"
#include "mirvane/scene/replay_fonts_p.hpp"
#include "mirvane/scene/replay_images_p.hpp"
#include "mirvane/scene/replay_pixels_p.hpp"

namespace mirvane::scene {

using detail::Cut;
using detail::DrawObject;
using detail::PathElement;
using detail::PathPiece;
using detail::to_cairo;
using detail::unpremultiply;

struct Replayer::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_surface_t* scratch = nullptr;  // where partial replays draw before their copy
  std::uint32_t width = 0, height = 0;
  bool borrowed = false;  // `surface` is over the caller's rows (draw_into)
  detail::ImageSurfaces images;
  detail::ShadowMasks shadows;
  detail::FontFaces fonts;

  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
    if (scratch) cairo_surface_destroy(scratch);
  }

  // ---- one replay
  detail::SceneReader* reader = nullptr;
  // Per draw tag, 1: passed over (it draws nothing where the replay is kept).
  std::span<const std::uint8_t> skip;
  cairo_t* cr = nullptr;
  // A partial replay's rectangles, of the band being drawn; empty in a
  // whole one.
  std::span<const PixelRect> within;
  // A pass over one band (see replay_bands_p.hpp), and whether it met a
  // drawing that must not be cut: the pass stops there, to be drawn
  // unclipped.
  detail::BandClip clip;
  bool uncut = false;
  // Per draw tag, whether it opens a layer that directly holds a mask.
  std::vector<bool> with_mask;
  // The strokes being stroked in one pass: the path cairo holds.
  detail::StrokeBatch pass;
  struct Layer {
    bool group = false;
    bool luminance = false;
    BlendMode blend;
    float alpha = 1.0f;
  };
  std::vector<Layer> layers;
  // The pieces of a path read before they go to cairo, so that a stroke's
  // pieces far from every rectangle can be left out, and those kept.
  std::vector<PathPiece> pieces, kept;

  const StyleWords& style() const { return reader->style(); }
  Affine current() const { return reader->transform(); }

  // Draws the encoding through the reader; the first stream found
  // inconsistent, or null. A fault ends the drawing where it is found.
  const char* replay(const Encoding& e) {
    detail::SceneReader r(e);
    reader = &r;
    pass.close();
    layers.clear();
    with_mask = detail::layers_with_masks(e);
    while (const DrawObject* o = r.next()) {
      if (uncut) break;
      if (o->kind != draw_tag::COLOR) close_batch();
      if (o->index < skip.size() && skip[o->index]) {
        pass_over(*o);
        continue;
      }
      switch (o->drawn) {
        case detail::Drawn::Brushed:
          draw_object(*o);
          break;
        case detail::Drawn::LayerBegin:
          open_layer(*o);
          break;
        case detail::Drawn::LayerEnd:
          close_layer();
          break;
        case detail::Drawn::Shadow:
          draw_shadow(*o);
          break;
        case detail::Drawn::Glyphs:
          glyph_run(*o);
          break;
      }
    }
    close_batch();
    clip.set(cr, Cut::None);
    while (!layers.empty()) close_layer();
    reader = nullptr;
    return r.fault();
  }

  // An object left out of a partial replay: the reader passes over its
  // path. A stroke that would join the open batch leaves it open, so the
  // batch's other strokes are still stroked in one pass.
  void pass_over(const DrawObject& o) {
    if (pass.joins(o, *reader)) {
      reader->skip_path();
      return;
    }
    close_batch();
  }

  // Hands one piece of a path to cairo, as the scene holds it.
  void path_piece(const PathPiece& q) {
    switch (q.tag) {
      case path_tag::MOVE_TO:
        cairo_move_to(cr, q.a.x, q.a.y);
        break;
      case path_tag::LINE_TO:
        cairo_line_to(cr, q.a.x, q.a.y);
        break;
      case path_tag::QUAD_TO: {
        double x0 = 0, y0 = 0;
        cairo_get_current_point(cr, &x0, &y0);
        const Point c = q.a, p = q.b;
        cairo_curve_to(cr, x0 + 2.0 / 3.0 * (c.x - x0), y0 + 2.0 / 3.0 * (c.y - y0),
                       p.x + 2.0 / 3.0 * (c.x - p.x), p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
        break;
      }
      case path_tag::CUBIC_TO:
        cairo_curve_to(cr, q.a.x, q.a.y, q.b.x, q.b.y, q.c.x, q.c.y);
        break;
      case path_tag::CLOSE:
        cairo_close_path(cr);
        break;
      default:
        break;
    }
  }

  // The pieces read for a path, handed to cairo; in a partial replay, a
  // thin stroke's pieces far from every rectangle are left out.
  void hand_pieces(bool solid) {
    for (const PathPiece& q :
         detail::pieces_to_hand(pieces, solid, style(), current(), within, width, height, kept))
      path_piece(q);
    pieces.clear();
  }

  // Reads the object's path, building the cairo path under the transform it
  // is drawn under. False when that transform cannot be used or the streams
  // are inconsistent. With `solid` (a draw of one colour and no dashes), a
  // partial replay may leave out a stroke's far pieces. With `drawn`, in a
  // banded pass, the clip is set for what the path draws before it goes to
  // cairo (the clip takes the path cairo holds).
  bool read_path(bool fresh = true, bool solid = false, bool drawn = true) {
    bool matrix_set = false, ok = true;
    if (fresh) cairo_new_path(cr);
    // Only a solid draw can be cut; every other path goes to cairo as read,
    // after its clip in a banded pass.
    const bool held = clip.banded() || (solid && !within.empty());
    pieces.clear();
    const auto put = [&](const PathPiece& q) {
      if (held) {
        pieces.push_back(q);
      } else {
        path_piece(q);
      }
    };
    auto prepare = [&] {
      if (matrix_set) return;
      matrix_set = true;
      ok = detail::valid_matrix(reader->under());
      if (ok) {
        const cairo_matrix_t m = to_cairo(reader->under());
        cairo_set_matrix(cr, &m);
      }
    };
    const bool read = reader->path([&](const PathElement& el) {
      if (el.tag == path_tag::CLOSE) {
        if (ok && matrix_set) put({path_tag::CLOSE, {}, {}, {}});
        return;
      }
      prepare();
      if (!ok) return;
      switch (el.tag) {
        case path_tag::MOVE_TO:
        case path_tag::LINE_TO:
          put({el.tag, el.point(0), {}, {}});
          break;
        case path_tag::QUAD_TO:
          put({el.tag, el.point(0), el.point(1), {}});
          break;
        case path_tag::CUBIC_TO:
          put({el.tag, el.point(0), el.point(1), el.point(2)});
          break;
        default:
          break;
      }
    });
    if (!read) return false;
    prepare();
    if (held && ok) {
      if (drawn) {
        const bool stroke = detail::stroked(style());
        const bool box = solid && !stroke && detail::upright_box(pieces, reader->under());
        clip.set(cr, stroke && detail::thin(style(), current()) ? Cut::None
                     : box                                      ? Cut::Box
                                                                : Cut::Rows);
      }
      hand_pieces(solid);
    }
    return ok;
  }

  void set_stroke(const DrawObject& o) {
    const std::uint32_t w = style().flags_and_miter_limit;
    cairo_set_line_width(cr, style().line_width);
    const auto join = static_cast<Join>((w >> style_flag::JOIN_SHIFT) & 3);
    cairo_set_line_join(cr, join == Join::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                            : join == Join::Miter ? CAIRO_LINE_JOIN_MITER
                                                  : CAIRO_LINE_JOIN_ROUND);
    // cairo has one cap for both ends: the start cap is used for both.
    const auto cap = static_cast<Cap>((w >> style_flag::START_CAP_SHIFT) & 3);
    cairo_set_line_cap(cr, cap == Cap::Butt     ? CAIRO_LINE_CAP_BUTT
                           : cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                : CAIRO_LINE_CAP_ROUND);
    cairo_set_miter_limit(cr,
                          std::max(1.0, static_cast<double>(w & style_flag::MITER_MASK) / 256.0));
    if (!o.dashed()) {
      cairo_set_dash(cr, nullptr, 0, 0);
      return;
    }
    std::vector<double> dashes;
    bool any_dash = false, valid = true;
    for (std::uint32_t i = 0; i < o.dash_count(); ++i) {
      const double d = o.dash(i);
      if (!(d >= 0.0) || !std::isfinite(d)) valid = false;
      if (d > 0.0) any_dash = true;
      dashes.push_back(d);
    }
    // A pattern cairo would reject (negative or all zero) strokes solid.
    if (valid && any_dash)
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), o.dash_offset());
    else
      cairo_set_dash(cr, nullptr, 0, 0);
  }

  void close_batch() {
    if (!pass.open()) return;
    pass.close();
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  }

  void draw_object(const DrawObject& o) {
    const bool solid = o.kind == draw_tag::COLOR && !o.dashed();
    if (pass.joins(o, *reader)) {
      // Joins the open batch: same colour, style and the transform already
      // found usable.
      (void)read_path(false, solid);
      return;
    }
    close_batch();
    // Sampled images and the sweep's mesh follow the area cairo samples.
    if (clip.banded() && (o.kind == draw_tag::IMAGE || o.kind == draw_tag::SWEEP)) {
      uncut = true;
      return;
    }
    if (!read_path(true, solid)) {
      cairo_new_path(cr);
      return;
    }
    const auto source = detail::set_source(cr, o, images);
    if (!source) {
      cairo_new_path(cr);
      return;
    }
    if (detail::stroked(style())) {
      set_stroke(o);
      // Thin strokes (wires, borders) are most of a canvas frame: cairo's
      // 4x4-sample scan converter draws them at antialiasing-level cost
      // differences; wider strokes keep the full coverage converter.
      const bool thin = detail::thin(style(), current());
      cairo_set_antialias(cr, thin ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_GRAY);
      if (!source->pattern && pass.start(o, *reader)) return;
      if (source->alpha < 1.0f) {
        cairo_push_group(cr);
        cairo_stroke(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, source->alpha);
      } else {
        cairo_stroke(cr);
      }
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    } else {
      cairo_set_fill_rule(cr, (style().flags_and_miter_limit & style_flag::EVEN_ODD)
                                  ? CAIRO_FILL_RULE_EVEN_ODD
                                  : CAIRO_FILL_RULE_WINDING);
      if (source->alpha < 1.0f) {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(source->alpha, 0.0f));
        cairo_restore(cr);
      } else {
        cairo_fill(cr);
      }
    }
    if (source->pattern) cairo_pattern_destroy(source->pattern);
  }

  void draw_shadow(const DrawObject& o) {
    const bool ok = read_path(true, false, false);
    cairo_new_path(cr);
    if (!ok) return;
    const detail::ShadowWords s = detail::shadow_words(o);
    if (!s.draws()) return;
    const Color col = unpremultiply(s.colour);
    const double w = s.width, h = s.height;
    const double scale = detail::shadow_scale(current());
    int margin = 0;
    cairo_surface_t* m = shadows.mask(w, h, s.radius, s.sigma, scale, margin);
    if (!m) return;
    // Moved only, its centre goes to cairo's grid of 1/256 pixel: the mask
    // then lands on the same fraction of a pixel wherever whole pixels take
    // it, and comes out the same there.
    Affine at = current();
    if (at.a == 1.0 && at.b == 0.0 && at.c == 0.0 && at.d == 1.0) {
      at.e = std::nearbyint(at.e * 256.0) / 256.0;
      at.f = std::nearbyint(at.f * 256.0) / 256.0;
    }
    const Affine placement =
        at * Affine::translate(-w / 2.0 - margin / scale, -h / 2.0 - margin / scale) *
        Affine::scale(1.0 / scale, 1.0 / scale);
    // The mask is made at the scale it is drawn at: unless something else
    // turns or stretches it, it lands pixel for pixel, only moved.
    if (clip.banded() &&
        !(std::abs(placement.a - 1.0) < 1e-9 && std::abs(placement.d - 1.0) < 1e-9 &&
          std::abs(placement.b) < 1e-9 && std::abs(placement.c) < 1e-9)) {
      uncut = true;
      return;
    }
    clip.set(cr, Cut::Tiles);
    const cairo_matrix_t cm = to_cairo(placement);
    cairo_set_matrix(cr, &cm);
    cairo_set_source_rgba(cr, col.r, col.g, col.b, col.a);
    cairo_mask_surface(cr, m, 0, 0);
  }

  void glyph_run(const DrawObject& o) {
    const GlyphRun& run = *o.run;
    if (o.glyphs.empty() || !run.font.data) return;
    const Affine t = run.transform.to_affine();
    const Affine g = run.glyph_transform ? run.glyph_transform->to_affine() : Affine{};
    const Affine fm = g * Affine::scale(run.font_size, run.font_size);
    if (!detail::valid_matrix(t) || !detail::valid_matrix(fm)) return;
    cairo_font_face_t* ff = fonts.face(run.font);
    if (!ff) return;
    // An outline stroked is a shape; a glyph's own image lands as it is.
    clip.set(cr, std::holds_alternative<Stroke>(run.style) ? Cut::Rows : Cut::Tiles);
    const cairo_matrix_t cm = to_cairo(t);
    cairo_set_matrix(cr, &cm);
    cairo_set_font_face(cr, ff);
    const cairo_matrix_t cfm = to_cairo(fm);
    cairo_set_font_matrix(cr, &cfm);
    cairo_font_options_t* op = cairo_font_options_create();
    cairo_font_options_set_antialias(op, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(op,
                                      run.hint ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(op,
                                        run.hint ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, op);
    cairo_font_options_destroy(op);
    std::vector<cairo_glyph_t> gs;
    gs.reserve(o.glyphs.size());
    for (const Glyph& gl : o.glyphs) gs.push_back({gl.id, gl.x, gl.y});
    const Color col = unpremultiply(o.word(1));
    cairo_set_source_rgba(cr, col.r, col.g, col.b, col.a);
    // Variation coordinates are not applied: the face's default instance
    // is drawn.
    if (const auto* s = std::get_if<Stroke>(&run.style)) {
      cairo_new_path(cr);
      cairo_glyph_path(cr, gs.data(), static_cast<int>(gs.size()));
      cairo_set_line_width(cr, s->width);
      cairo_set_line_join(cr, s->join == Join::Bevel   ? CAIRO_LINE_JOIN_BEVEL
                              : s->join == Join::Miter ? CAIRO_LINE_JOIN_MITER
                                                       : CAIRO_LINE_JOIN_ROUND);
      cairo_set_dash(cr, nullptr, 0, 0);
      cairo_stroke(cr);
    } else {
      cairo_show_glyphs(cr, gs.data(), static_cast<int>(gs.size()));
    }
  }

  // A layer's clip and group are pushed outside the band's clip: a thin
  // stroke in it may be clipped from the top, and a group holds the rows
  // from its top.
  void open_layer(const DrawObject& o) {
    clip.set(cr, Cut::None);
    const bool ok = read_path(true, false, false);
    const detail::LayerWords words = detail::layer_words(o);
    Layer c;
    c.blend = words.blend;
    c.alpha = words.alpha;
    c.luminance = words.luminance;
    cairo_save(cr);
    if (ok) {
      cairo_set_fill_rule(cr, (style().flags_and_miter_limit & style_flag::EVEN_ODD)
                                  ? CAIRO_FILL_RULE_EVEN_ODD
                                  : CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
    } else {
      // A clip under an unusable transform shows nothing.
      cairo_identity_matrix(cr);
      cairo_new_path(cr);
      cairo_rectangle(cr, 0, 0, 0, 0);
      cairo_clip(cr);
    }
    cairo_identity_matrix(cr);
    c.group = words.group(with_mask[o.index]);
    if (c.group) cairo_push_group(cr);
    layers.push_back(c);
  }

  void close_layer() {
    clip.set(cr, Cut::None);
    if (layers.empty()) return;
    const Layer c = layers.back();
    layers.pop_back();
    if (c.group) {
      cairo_pattern_t* p = cairo_pop_group(cr);
      cairo_identity_matrix(cr);
      if (c.luminance) {
        apply_luminance(p, c.alpha);
      } else {
        cairo_set_source(cr, p);
        cairo_set_operator(cr, detail::blend_operator(c.blend));
        cairo_paint_with_alpha(cr, c.alpha);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      }
      cairo_pattern_destroy(p);
    }
    cairo_restore(cr);
  }

  // The group's luminance (of its premultiplied colour) times alpha masks
  // what lies under it, inside the clip.
  void apply_luminance(cairo_pattern_t* group, float alpha) {
    cairo_surface_t* g = nullptr;
    if (cairo_pattern_get_surface(group, &g) != CAIRO_STATUS_SUCCESS || !g) return;
    cairo_surface_flush(g);
    const int w = cairo_image_surface_get_width(g), h = cairo_image_surface_get_height(g);
    const int gs = cairo_image_surface_get_stride(g);
    const std::uint8_t* gd = cairo_image_surface_get_data(g);
    cairo_surface_t* m =
        cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
    if (cairo_surface_status(m) != CAIRO_STATUS_SUCCESS || !gd) {
      cairo_surface_destroy(m);
      return;
    }
    cairo_surface_flush(m);
    std::uint8_t* md = cairo_image_surface_get_data(m);
    const int ms = cairo_image_surface_get_stride(m);
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(gd + static_cast<std::ptrdiff_t>(y) * gs);
      for (int x = 0; x < w; ++x) {
        const std::uint32_t px = row[x];
        const double r = (px >> 16) & 0xFF, gg = (px >> 8) & 0xFF, b = px & 0xFF;
        const double l = (0.2126 * r + 0.7152 * gg + 0.0722 * b) * alpha;
        md[y * ms + x] = static_cast<std::uint8_t>(std::clamp(std::lround(l), 0l, 255l));
      }
    }
    cairo_surface_mark_dirty(m);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(g, &ox, &oy);
    cairo_surface_set_device_offset(m, ox, oy);
    cairo_pattern_t* mp = cairo_pattern_create_for_surface(m);
    cairo_matrix_t mat;
    cairo_pattern_get_matrix(group, &mat);
    cairo_pattern_set_matrix(mp, &mat);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_mask(cr, mp);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pattern_destroy(mp);
    cairo_surface_destroy(m);
  }

  // ---- passes
  struct Outcome {
    const char* inconsistent = nullptr;  // the first stream found inconsistent
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    bool uncut = false;  // a banded pass met what must be drawn unclipped
  };

  // Clears to `base` and draws the scene into `target`: all of it when
  // `rects` is empty, or, into the scratch image, what touches `rects`
  // (after clearing only them: cairo composites pixel by pixel onto what is
  // there), clipped to `band` as replay_bands_p.hpp says, or unclipped.
  Outcome run(const Scene& scene, const Color& base, cairo_surface_t* target,
              std::span<const PixelRect> rects, std::span<const std::uint8_t> passed,
              const detail::Band* band) {
    cairo_t* c = cairo_create(target);
    cairo_save(c);
    if (!rects.empty()) {
      cairo_new_path(c);
      for (const PixelRect& r : rects) cairo_rectangle(c, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      cairo_clip(c);
    }
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(c, base.r, base.g, base.b, base.a);
    cairo_paint(c);
    cairo_restore(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_GRAY);
    // Curves flattened to a quarter pixel, as GPU vector renderers do; the
    // default tenth of a pixel doubles the segments of every wire.
    cairo_set_tolerance(c, 0.25);
    uncut = false;
    if (band) clip.begin(c, *band, width, height);
    skip = passed;
    within = rects;
    cr = c;
    Outcome d;
    d.inconsistent = replay(scene.encoding());
    d.uncut = uncut;
    cr = nullptr;
    skip = {};
    within = {};
    clip.end();
    d.status = cairo_status(c);
    cairo_destroy(c);
    cairo_surface_flush(target);
    return d;
  }
};

Replayer::Replayer() : impl_(std::make_unique<Impl>()) {}
Replayer::~Replayer() = default;

std::string ReplayError::texto() const {
  switch (kind) {
    case Kind::Size:
      return "tamaño de imagen imposible";
    case Kind::Scene:
      return "escena incoherente en " + cause;
    case Kind::Cairo:
      return "cairo: " + cause;
  }
  return cause;
}

platform::Result<void, ReplayError> Replayer::render(const Scene& scene, std::uint32_t width,
                                                     std::uint32_t height, const Color& base) {
  using Kind = ReplayError::Kind;
  Impl& in = *impl_;
  if (width == 0 || height == 0 || width > detail::kSideMax || height > detail::kSideMax)
    return platform::Err(ReplayError{Kind::Size, {}});
  if (!in.surface || in.width != width || in.height != height) {
    in.width = in.height = 0;
    if (in.borrowed) {
      cairo_surface_destroy(in.surface);
      in.surface = nullptr;
      in.borrowed = false;
    }
    if (const cairo_status_t status = detail::image_of(in.surface, width, height);
        status != CAIRO_STATUS_SUCCESS)
      return platform::Err(ReplayError{Kind::Cairo, cairo_status_to_string(status)});
    in.width = width;
    in.height = height;
  }
  return draw(scene, base, {}, {});
}

platform::Result<void, ReplayError> Replayer::render_within(const Scene& scene,
                                                            std::span<const PixelRect> rects,
                                                            std::span<const std::uint8_t> skip,
                                                            const Color& base) {
  if (!impl_->surface) return platform::Err(ReplayError{ReplayError::Kind::Size, {}});
  if (rects.empty()) return {};
  return draw(scene, base, rects, skip);
}

platform::Result<void, ReplayError> Replayer::warm_within(const Scene& scene,
                                                          std::span<const PixelRect> rects,
                                                          const Color& base) {
  if (!impl_->surface) return platform::Err(ReplayError{ReplayError::Kind::Size, {}});
  if (rects.empty()) return {};
  return draw(scene, base, rects, {}, false);
}

bool Replayer::draw_into(std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                         std::uint32_t stride) {
  Impl& in = *impl_;
  if (!data || width == 0 || height == 0 || width > detail::kSideMax || height > detail::kSideMax ||
      stride < width * 4 || stride % 4 != 0)
    return false;
  if (in.borrowed && cairo_image_surface_get_data(in.surface) == data && in.width == width &&
      in.height == height &&
      static_cast<std::uint32_t>(cairo_image_surface_get_stride(in.surface)) == stride)
    return true;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                          static_cast<int>(height), static_cast<int>(stride));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  if (in.surface) cairo_surface_destroy(in.surface);
  in.surface = s;
  in.width = width;
  in.height = height;
  in.borrowed = true;
  return true;
}

void Replayer::own_image() {
  Impl& in = *impl_;
  if (!in.borrowed) return;
  cairo_surface_destroy(in.surface);
  in.surface = nullptr;
  in.width = in.height = 0;
  in.borrowed = false;
}

platform::Result<void, ReplayError> Replayer::draw(const Scene& scene, const Color& base,
                                                   std::span<const PixelRect> within,
                                                   std::span<const std::uint8_t> skip, bool keep) {
  using Kind = ReplayError::Kind;
  Impl& in = *impl_;
  Impl::Outcome drawn;
  if (within.empty()) {
    drawn = in.run(scene, base, in.surface, {}, {}, nullptr);
  } else {
    if (const cairo_status_t status = detail::image_of(in.scratch, in.width, in.height);
        status != CAIRO_STATUS_SUCCESS)
      return platform::Err(ReplayError{Kind::Cairo, cairo_status_to_string(status)});
    // Bands two tiles apart or nearer are drawn in one pass: a pass reads
    // the whole encoding.
    for (const detail::Band& b :
         detail::bands_of(within, in.width, in.height, 2 * DamageTracker::kTile)) {
      Impl::Outcome d = in.run(scene, base, in.scratch, b.rects, skip, &b);
      if (d.uncut) d = in.run(scene, base, in.scratch, b.rects, skip, nullptr);
      if (keep) detail::keep_rects(in.surface, in.scratch, b.rects);
      if (!drawn.inconsistent) drawn.inconsistent = d.inconsistent;
      if (drawn.status == CAIRO_STATUS_SUCCESS) drawn.status = d.status;
    }
  }
  if (drawn.inconsistent) return platform::Err(ReplayError{Kind::Scene, drawn.inconsistent});
  if (drawn.status != CAIRO_STATUS_SUCCESS)
    return platform::Err(ReplayError{Kind::Cairo, cairo_status_to_string(drawn.status)});
  return {};
}

void Replayer::shift(std::int32_t dx, std::int32_t dy, PixelRect within) {
  Impl& in = *impl_;
  if (!in.surface) return;
  if (within.empty()) within = {0, 0, in.width, in.height};
  detail::shift_pixels(in.surface, dx, dy, within);
}

std::uint32_t Replayer::width() const { return impl_->width; }
std::uint32_t Replayer::height() const { return impl_->height; }
std::uint32_t Replayer::stride() const {
  return impl_->surface ? static_cast<std::uint32_t>(cairo_image_surface_get_stride(impl_->surface))
                        : 0;
}
std::span<const std::uint8_t> Replayer::pixels() const {
  if (!impl_->surface) return {};
  return {cairo_image_surface_get_data(impl_->surface),
          static_cast<std::size_t>(stride()) * impl_->height};
}

std::array<std::uint8_t, 4> Replayer::rgba(std::uint32_t x, std::uint32_t y) const {
  if (!impl_->surface || x >= impl_->width || y >= impl_->height) return {0, 0, 0, 0};
  std::uint32_t px = 0;
  std::memcpy(&px, pixels().data() + static_cast<std::size_t>(y) * stride() + 4u * x, 4);
  return {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
          static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)};
}

void Replayer::copy_rgba(std::span<std::uint8_t> out, bool bgra) const {
  copy_rgba_rows(out, bgra, 0, impl_->height);
}

void Replayer::copy_rgba_rows(std::span<std::uint8_t> out, bool bgra, std::uint32_t first,
                              std::uint32_t end) const {
  end = std::min(end, impl_->height);
  if (first < end) copy_rgba_rect(out, bgra, PixelRect{0, first, impl_->width, end});
}

void Replayer::copy_rgba_rect(std::span<std::uint8_t> out, bool bgra, const PixelRect& r) const {
  if (!impl_->surface || r.x1 > impl_->width || r.y1 > impl_->height || r.empty()) return;
  if (out.size() < std::size_t{r.x1 - r.x0} * 4 * (r.y1 - r.y0)) return;
  detail::copy_rect(impl_->surface, out, bgra, r);
}

void Replayer::forget_image(std::uint64_t id) { impl_->images.forget(id); }

std::size_t Replayer::images_in_cache() const { return impl_->images.size(); }
std::size_t Replayer::shadows_in_cache() const { return impl_->shadows.size(); }
std::size_t Replayer::fonts_in_cache() const { return impl_->fonts.size(); }

}  // namespace mirvane::scene
