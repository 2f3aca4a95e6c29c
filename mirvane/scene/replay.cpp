#include "mirvane/scene/replay.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>
#include FT_FREETYPE_H

#include "mirvane/scene/decode_p.hpp"

namespace mirvane::scene {

namespace {

// Cache budgets: enough for a canvas of a few hundred distinct images and
// shadow sizes; least recently used entries go first.
constexpr std::size_t IMAGES_BYTES_MAX = 64u << 20;
constexpr std::size_t SHADOWS_BYTES_MAX = 16u << 20;
constexpr std::size_t FONTS_MAX = 64;
constexpr std::uint32_t SIDE_MAX = 16384;

// FreeType faces outlive any one replayer: cairo keeps scaled fonts (and with
// them our faces) in caches of its own, released after we are gone. One
// library for the process, used under its lock.
FT_Library ft_library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
std::mutex& ft_mutex() {
  static std::mutex m;
  return m;
}

struct FtFace {
  FT_Face face = nullptr;
  BlobRef data;  // the face reads its file from these bytes
};
const cairo_user_data_key_t FACE_KEY{};

void release_face(void* p) {
  auto* c = static_cast<FtFace*>(p);
  {
    std::lock_guard<std::mutex> g(ft_mutex());
    if (c->face) FT_Done_Face(c->face);
  }
  delete c;
}

using detail::valid_matrix;

cairo_matrix_t to_cairo(const Affine& t) { return {t.a, t.b, t.c, t.d, t.e, t.f}; }

Color unpremultiply(std::uint32_t w) {
  const float a = static_cast<float>(w >> 24) / 255.0f;
  if (a <= 0.0f) return {0, 0, 0, 0};
  auto c = [&](int shift) {
    return std::min(static_cast<float>((w >> shift) & 0xFF) / 255.0f / a, 1.0f);
  };
  return {c(0), c(8), c(16), a};
}

cairo_extend_t extension(Extend e) {
  switch (e) {
    case Extend::Repeat:
      return CAIRO_EXTEND_REPEAT;
    case Extend::Reflect:
      return CAIRO_EXTEND_REFLECT;
    case Extend::Pad:
      break;
  }
  return CAIRO_EXTEND_PAD;
}

cairo_operator_t blend_operator(BlendMode b) {
  switch (b.mix) {
    case Mix::Normal:
    case Mix::Clip:
      break;
    // cairo's separable and non-separable blend operators all composite
    // source-over; a non-normal mix with another composition keeps the mix
    // and composites source-over (the nearest cairo has).
    case Mix::Multiply:
      return CAIRO_OPERATOR_MULTIPLY;
    case Mix::Screen:
      return CAIRO_OPERATOR_SCREEN;
    case Mix::Overlay:
      return CAIRO_OPERATOR_OVERLAY;
    case Mix::Darken:
      return CAIRO_OPERATOR_DARKEN;
    case Mix::Lighten:
      return CAIRO_OPERATOR_LIGHTEN;
    case Mix::ColorDodge:
      return CAIRO_OPERATOR_COLOR_DODGE;
    case Mix::ColorBurn:
      return CAIRO_OPERATOR_COLOR_BURN;
    case Mix::HardLight:
      return CAIRO_OPERATOR_HARD_LIGHT;
    case Mix::SoftLight:
      return CAIRO_OPERATOR_SOFT_LIGHT;
    case Mix::Difference:
      return CAIRO_OPERATOR_DIFFERENCE;
    case Mix::Exclusion:
      return CAIRO_OPERATOR_EXCLUSION;
    case Mix::Hue:
      return CAIRO_OPERATOR_HSL_HUE;
    case Mix::Saturation:
      return CAIRO_OPERATOR_HSL_SATURATION;
    case Mix::Color:
      return CAIRO_OPERATOR_HSL_COLOR;
    case Mix::Luminosity:
      return CAIRO_OPERATOR_HSL_LUMINOSITY;
  }
  switch (b.compose) {
    case Compose::Clear:
      return CAIRO_OPERATOR_CLEAR;
    case Compose::Copy:
      return CAIRO_OPERATOR_SOURCE;
    case Compose::Dest:
      return CAIRO_OPERATOR_DEST;
    case Compose::SrcOver:
      return CAIRO_OPERATOR_OVER;
    case Compose::DestOver:
      return CAIRO_OPERATOR_DEST_OVER;
    case Compose::SrcIn:
      return CAIRO_OPERATOR_IN;
    case Compose::DestIn:
      return CAIRO_OPERATOR_DEST_IN;
    case Compose::SrcOut:
      return CAIRO_OPERATOR_OUT;
    case Compose::DestOut:
      return CAIRO_OPERATOR_DEST_OUT;
    case Compose::SrcAtop:
      return CAIRO_OPERATOR_ATOP;
    case Compose::DestAtop:
      return CAIRO_OPERATOR_DEST_ATOP;
    case Compose::Xor:
      return CAIRO_OPERATOR_XOR;
    // cairo's ADD saturates, which is what plus-lighter asks for.
    case Compose::Plus:
    case Compose::PlusLighter:
      return CAIRO_OPERATOR_ADD;
  }
  return CAIRO_OPERATOR_OVER;
}

// The colour of a ramp at t (extend already applied), interpolated in
// straight alpha between the neighbouring stops.
Color color_at(std::span<const ColorStop> stops, float t) {
  if (t <= stops.front().offset) return stops.front().color;
  if (t >= stops.back().offset) return stops.back().color;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].offset) {
      const ColorStop& a = stops[i - 1];
      const ColorStop& b = stops[i];
      const float span = b.offset - a.offset;
      const float k = span > 0 ? (t - a.offset) / span : 1.0f;
      return {a.color.r + (b.color.r - a.color.r) * k, a.color.g + (b.color.g - a.color.g) * k,
              a.color.b + (b.color.b - a.color.b) * k, a.color.a + (b.color.a - a.color.a) * k};
    }
  }
  return stops.back().color;
}

float apply_extend(float t, Extend e) {
  switch (e) {
    case Extend::Pad:
      return std::clamp(t, 0.0f, 1.0f);
    case Extend::Repeat:
      return t - std::floor(t);
    case Extend::Reflect: {
      const float m = t - 2.0f * std::floor(t / 2.0f);
      return m > 1.0f ? 2.0f - m : m;
    }
  }
  return t;
}

struct Layer {
  bool group = false;
  bool luminance = false;
  BlendMode blend;
  float alpha = 1.0f;
};

template <class V>
struct LruEntry {
  V value;
  std::size_t bytes = 0;
  std::list<std::uint64_t>::iterator pos;
};

// A least-recently-used map from a 64-bit key to a cairo object with a byte
// budget.
template <class V, void (*Release)(V)>
class Lru {
 public:
  ~Lru() { clear(); }
  V* get(std::uint64_t k) {
    auto it = m_.find(k);
    if (it == m_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.pos);
    return &it->second.value;
  }
  void put(std::uint64_t k, V v, std::size_t bytes, std::size_t budget, std::size_t max_entries) {
    order_.push_front(k);
    m_[k] = LruEntry<V>{v, bytes, order_.begin()};
    total_ += bytes;
    // Never evict the entry just made: the caller is about to use it.
    while ((total_ > budget || m_.size() > max_entries) && order_.size() > 1) {
      const std::uint64_t oldest = order_.back();
      auto it = m_.find(oldest);
      if (it == m_.end()) break;
      total_ -= it->second.bytes;
      Release(it->second.value);
      m_.erase(it);
      order_.pop_back();
    }
  }
  void erase(std::uint64_t k) {
    auto it = m_.find(k);
    if (it == m_.end()) return;
    total_ -= it->second.bytes;
    Release(it->second.value);
    order_.erase(it->second.pos);
    m_.erase(it);
  }
  void clear() {
    for (auto& [k, e] : m_) Release(e.value);
    m_.clear();
    order_.clear();
    total_ = 0;
  }
  std::size_t size() const { return m_.size(); }

 private:
  std::unordered_map<std::uint64_t, LruEntry<V>> m_;
  std::list<std::uint64_t> order_;
  std::size_t total_ = 0;
};

void release_surface(cairo_surface_t* s) { cairo_surface_destroy(s); }
void release_font(cairo_font_face_t* f) { cairo_font_face_destroy(f); }

// Makes `s` an ARGB image of width × height unless it already is one; on a
// failure `s` is left null.
cairo_status_t image_of(cairo_surface_t*& s, std::uint32_t width, std::uint32_t height) {
  if (s && cairo_image_surface_get_width(s) == static_cast<int>(width) &&
      cairo_image_surface_get_height(s) == static_cast<int>(height))
    return CAIRO_STATUS_SUCCESS;
  if (s) cairo_surface_destroy(s);
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                 static_cast<int>(height));
  const cairo_status_t status = cairo_surface_status(s);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    s = nullptr;
  }
  return status;
}

std::uint64_t mix_hash(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// A separable Gaussian over a float plane, in place.
void blur(std::vector<float>& p, int w, int h, double sigma) {
  if (!(sigma > 0.05)) return;
  const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  float sum = 0;
  for (int i = -r; i <= r; ++i) {
    k[static_cast<std::size_t>(i + r)] =
        static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
    sum += k[static_cast<std::size_t>(i + r)];
  }
  for (float& v : k) v /= sum;
  std::vector<float> tmp(p.size());
  auto at = [&](std::vector<float>& v, int x, int y) -> float& {
    return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
             static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i)
        acc += k[static_cast<std::size_t>(i + r)] * at(p, x + i, y);
      at(tmp, x, y) = acc;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i)
        acc += k[static_cast<std::size_t>(i + r)] * at(tmp, x, y + i);
      at(p, x, y) = acc;
    }
}

}  // namespace

struct Replayer::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_surface_t* scratch = nullptr;  // where partial replays draw before their copy
  std::uint32_t width = 0, height = 0;
  Lru<cairo_surface_t*, release_surface> images;
  Lru<cairo_surface_t*, release_surface> shadows;
  Lru<cairo_font_face_t*, release_font> fonts;

  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
    if (scratch) cairo_surface_destroy(scratch);
  }

  // ---- decoding state of one replay
  const Encoding* enc = nullptr;
  // Per draw tag, 1: passed over (it draws nothing where the replay is kept).
  std::span<const std::uint8_t> skip;
  cairo_t* cr = nullptr;
  std::size_t pt = 0, pd = 0, dd = 0, patch = 0;
  std::size_t xf = 0, st = 0;  // markers met so far; 0 = defaults
  Affine current;
  StyleWords style;
  // The first stream found inconsistent; the replay stops there.
  const char* inconsistent = nullptr;
  // A partial replay's rectangles; empty in a whole one.
  std::span<const PixelRect> within;
  // The pieces of a path read before they go to cairo, so that a stroke's
  // pieces far from every rectangle can be left out.
  struct Piece {
    std::uint8_t tag;
    Point a, b, c;
  };
  std::vector<Piece> pieces;
  void fail_at(const char* stream) {
    if (!inconsistent) inconsistent = stream;
  }

  float f(std::size_t i) const { return bits_f32(enc->draw_data[i]); }

  // Hands one piece of a path to cairo, as the scene holds it.
  void path_piece(const Piece& q) {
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

  // The pieces read for a path, handed to cairo. In a partial replay a thin
  // solid open stroke of curves keeps only the pieces that reach a
  // rectangle being redrawn: one left out changes only pixels near itself
  // (its stroke, and the join or cap where it met a kept piece), which lie
  // outside every rectangle and are not copied back, while what reaches the
  // rectangles is stroked from the very same points. Only thin strokes:
  // the finer scan converter of wider ones samples a row by what every
  // edge in it does, so a piece left out changes pixels along its rows.
  // Straight lines are never cut: cairo strokes a path of only level and
  // upright lines another way, and merges lines that continue one another.
  void hand_pieces() {
    std::size_t segments = 0;
    bool curves = true;
    for (const Piece& q : pieces) {
      if (q.tag == path_tag::MOVE_TO) continue;
      ++segments;
      curves = curves && (q.tag == path_tag::CUBIC_TO || q.tag == path_tag::QUAD_TO);
    }
    const bool stroke = (style.flags_and_miter_limit & style_flag::STROKE) != 0;
    // Past its reach, with antialiasing and a margin.
    const double reach = stroke ? detail::stroke_reach(style, current) + 4.0 : 0.0;
    if (!stroke || !detail::thin(style, current) || !curves || segments < 2 ||
        !std::isfinite(reach)) {
      for (const Piece& q : pieces) path_piece(q);
      pieces.clear();
      return;
    }
    Point at{};
    bool pen = false;         // cairo's current point is `at`
    bool after_move = false;  // `at` is where the scene's own subpath starts
    for (const Piece& q : pieces) {
      if (q.tag == path_tag::MOVE_TO) {
        at = q.a;
        pen = false;
        after_move = true;
        continue;
      }
      const Point end = q.tag == path_tag::QUAD_TO ? q.b : q.c;
      Rect r{at.x, at.y, at.x, at.y};
      for (const Point& p : {q.a, q.b, end})
        r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
      const Rect d = corners_under(current, r);
      bool near = false;  // NaN: no box holds it, so it is kept
      for (const PixelRect& w : within)
        near = near || !(d.x1 + reach < w.x0 || d.x0 - reach > w.x1 || d.y1 + reach < w.y0 ||
                         d.y0 - reach > w.y1);
      // A piece of a pixel or less after one left out would start a subpath
      // of its own that cairo may take for a dot; it starts where the piece
      // left out ends, farther than the stroke reaches from every rectangle,
      // so it draws nothing in them either.
      const bool tiny = d.x1 - d.x0 <= 1.0 && d.y1 - d.y0 <= 1.0;
      if (near && (pen || after_move || !tiny)) {
        if (!pen) path_piece(Piece{path_tag::MOVE_TO, at, {}, {}});
        path_piece(q);
        pen = true;
      } else {
        pen = false;
      }
      after_move = false;
      at = end;
    }
    pieces.clear();
  }

  // Consumes path tags up to the next PATH marker, building the cairo path
  // under its transform. False when the transform cannot be used or the
  // streams are inconsistent. With `solid` (a draw of one colour and no
  // dashes), a partial replay may leave out a stroke's far pieces.
  bool read_path(bool fresh = true, bool solid = false) {
    const auto& tags = enc->path_tags;
    const auto& data = enc->path_data;
    bool matrix_set = false, ok = true;
    if (fresh) cairo_new_path(cr);
    // Only a solid draw can be cut; every other path goes to cairo as read.
    const bool held = solid && !within.empty();
    pieces.clear();
    const auto put = [&](const Piece& q) {
      if (held) {
        pieces.push_back(q);
      } else {
        path_piece(q);
      }
    };
    auto point = [&] {
      if (data.size() - pd < 2) {
        fail_at("path_data");
        return Point{};
      }
      const double x = bits_f32(data[pd]), y = bits_f32(data[pd + 1]);
      pd += 2;
      return Point{x, y};
    };
    auto prepare = [&] {
      if (matrix_set) return;
      matrix_set = true;
      ok = valid_matrix(current);
      if (ok) {
        const cairo_matrix_t m = to_cairo(current);
        cairo_set_matrix(cr, &m);
      }
    };
    while (pt < tags.size()) {
      const std::uint8_t t = tags[pt++];
      switch (t) {
        case path_tag::TRANSFORM:
          if (xf >= enc->transforms.size()) {
            fail_at("transforms");
            return false;
          }
          current = enc->transforms[xf++].to_affine();
          break;
        case path_tag::STYLE:
          if (st >= enc->styles.size()) {
            fail_at("styles");
            return false;
          }
          style = enc->styles[st++];
          break;
        case path_tag::MOVE_TO: {
          prepare();
          const Point p = point();
          if (ok) put({path_tag::MOVE_TO, p, {}, {}});
          break;
        }
        case path_tag::LINE_TO: {
          prepare();
          const Point p = point();
          if (ok) put({path_tag::LINE_TO, p, {}, {}});
          break;
        }
        case path_tag::QUAD_TO: {
          prepare();
          const Point c = point(), p = point();
          if (ok) put({path_tag::QUAD_TO, c, p, {}});
          break;
        }
        case path_tag::CUBIC_TO: {
          prepare();
          const Point a = point(), b = point(), c = point();
          if (ok) put({path_tag::CUBIC_TO, a, b, c});
          break;
        }
        case path_tag::CLOSE:
          if (ok && matrix_set) put({path_tag::CLOSE, {}, {}, {}});
          break;
        case path_tag::PATH:
          prepare();
          if (held && ok && !inconsistent) hand_pieces();
          return ok && !inconsistent;
        default:
          fail_at("path_tags");
          return false;
      }
      if (inconsistent) return false;
    }
    // Every draw object with geometry ends its path with a PATH marker.
    fail_at("path_tags");
    return false;
  }

  cairo_surface_t* image_surface(const Image& img) {
    const std::uint64_t id = img.data->id();
    if (auto* s = images.get(id)) return *s;
    const auto bytes = img.data->data();
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height * 4;
    if (img.width > SIDE_MAX || img.height > SIDE_MAX || bytes.size() < n) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(img.width), static_cast<int>(img.height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    cairo_surface_flush(s);
    std::uint8_t* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool bgra = img.format == ImageFormat::Bgra8;
    const bool premul = img.alpha_type == ImageAlphaType::AlphaPremultiplied;
    for (std::uint32_t y = 0; y < img.height; ++y) {
      const std::uint8_t* src = bytes.data() + static_cast<std::size_t>(y) * img.width * 4;
      auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
      for (std::uint32_t x = 0; x < img.width; ++x) {
        std::uint32_t r = src[4 * x + (bgra ? 2 : 0)], g = src[4 * x + 1],
                      b = src[4 * x + (bgra ? 0 : 2)];
        const std::uint32_t a = src[4 * x + 3];
        if (!premul) {
          r = (r * a + 127) / 255;
          g = (g * a + 127) / 255;
          b = (b * a + 127) / 255;
        } else {
          r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
        }
        row[x] = a << 24 | r << 16 | g << 8 | b;
      }
    }
    cairo_surface_mark_dirty(s);
    images.put(id, s, n, IMAGES_BYTES_MAX, SIZE_MAX);
    return s;
  }

  cairo_font_face_t* font_face(const FontData& font) {
    const std::uint64_t key = mix_hash(font.data->id(), font.index);
    if (auto* f = fonts.get(key)) return *f;
    FT_Library lib = ft_library();
    if (!lib) return nullptr;
    auto* c = new FtFace{nullptr, font.data};
    {
      std::lock_guard<std::mutex> g(ft_mutex());
      const auto bytes = font.data->data();
      if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()),
                             static_cast<FT_Long>(font.index), &c->face) != 0)
        c->face = nullptr;
    }
    if (!c->face) {
      delete c;
      return nullptr;
    }
    cairo_font_face_t* ff = cairo_ft_font_face_create_for_ft_face(c->face, 0);
    if (cairo_font_face_set_user_data(ff, &FACE_KEY, c, release_face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(ff);
      release_face(c);
      return nullptr;
    }
    fonts.put(key, ff, 1, SIZE_MAX, FONTS_MAX);
    return ff;
  }

  // A blurred rounded rectangle as an A8 mask at `scale` device pixels per
  // unit, with `margin` pixels around the rectangle.
  cairo_surface_t* shadow_mask(double w, double h, double radius, double sigma, double scale,
                               int& margin) {
    const double ws = w * scale, hs = h * scale, rs = radius * scale, ss = sigma * scale;
    // Checked as doubles first: a wild size or blur must not overflow an int.
    const double side = static_cast<double>(SIDE_MAX);
    if (!(ss >= 0.0) || !(ws + 6.0 * ss + 4.0 <= side) || !(hs + 6.0 * ss + 4.0 <= side))
      return nullptr;
    margin = static_cast<int>(std::ceil(3.0 * ss)) + 1;
    std::uint64_t key = 0;
    for (double v : {w, h, radius, sigma, scale})
      key = mix_hash(key, f32_bits(static_cast<float>(v)));
    if (auto* s = shadows.get(key)) return *s;
    const int mw = static_cast<int>(std::ceil(ws)) + 2 * margin;
    const int mh = static_cast<int>(std::ceil(hs)) + 2 * margin;
    if (mw <= 0 || mh <= 0 || mw > static_cast<int>(SIDE_MAX) || mh > static_cast<int>(SIDE_MAX))
      return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    {
      cairo_t* c = cairo_create(s);
      const double r = std::min(rs, std::min(ws, hs) / 2.0);
      cairo_new_path(c);
      const double x0 = margin, y0 = margin, x1 = margin + ws, y1 = margin + hs;
      if (r > 0) {
        cairo_arc(c, x1 - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(c, x1 - r, y1 - r, r, 0, M_PI / 2);
        cairo_arc(c, x0 + r, y1 - r, r, M_PI / 2, M_PI);
        cairo_arc(c, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(c);
      } else {
        cairo_rectangle(c, x0, y0, ws, hs);
      }
      cairo_set_source_rgba(c, 0, 0, 0, 1);
      cairo_fill(c);
      cairo_destroy(c);
    }
    cairo_surface_flush(s);
    std::uint8_t* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<float> p(static_cast<std::size_t>(mw) * static_cast<std::size_t>(mh));
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x)
        p[static_cast<std::size_t>(y * mw + x)] = static_cast<float>(d[y * stride + x]) / 255.0f;
    blur(p, mw, mh, ss);
    for (int y = 0; y < mh; ++y)
      for (int x = 0; x < mw; ++x)
        d[y * stride + x] = static_cast<std::uint8_t>(
            std::lround(std::clamp(p[static_cast<std::size_t>(y * mw + x)], 0.0f, 1.0f) * 255.0f));
    cairo_surface_mark_dirty(s);
    shadows.put(key, s, static_cast<std::size_t>(stride) * static_cast<std::size_t>(mh),
                SHADOWS_BYTES_MAX, SIZE_MAX);
    return s;
  }

  // Sets the source for a brush draw object at dd; returns the pattern to
  // release (or null for a solid colour) and whether anything is drawn.
  // The brush transform maps brush space into the path's space, so the
  // pattern matrix is its inverse.
  bool set_font(std::uint32_t kind, cairo_pattern_t*& pattern, float& extra_alpha) {
    pattern = nullptr;
    extra_alpha = 1.0f;
    auto brush_xf = [&](std::size_t at) {
      return Affine{f(at), f(at + 1), f(at + 2), f(at + 3), f(at + 4), f(at + 5)};
    };
    auto patch_stops = [&]() -> std::span<const ColorStop> {
      const auto* r = patch < enc->resources.patches.size()
                          ? std::get_if<PatchRamp>(&enc->resources.patches[patch++])
                          : nullptr;
      if (!r || r->stops_end > enc->resources.color_stops.size() || r->stops_begin > r->stops_end) {
        fail_at("resources");
        return {};
      }
      if (r->stops_begin == r->stops_end) return {};
      return std::span<const ColorStop>(enc->resources.color_stops)
          .subspan(r->stops_begin, r->stops_end - r->stops_begin);
    };
    auto with_matrix = [&](cairo_pattern_t* p, const Affine& bx) {
      if (!valid_matrix(bx)) {
        cairo_pattern_destroy(p);
        return false;
      }
      const cairo_matrix_t m = to_cairo(bx.inverse());
      cairo_pattern_set_matrix(p, &m);
      pattern = p;
      cairo_set_source(cr, p);
      return true;
    };
    switch (kind) {
      case draw_tag::COLOR: {
        const Color c = unpremultiply(enc->draw_data[dd]);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        return true;
      }
      case draw_tag::LINEAR:
      case draw_tag::RADIAL: {
        const auto stops = patch_stops();
        if (stops.empty()) return false;
        const auto ext = static_cast<Extend>(enc->draw_data[dd]);
        cairo_pattern_t* p =
            kind == draw_tag::LINEAR
                ? cairo_pattern_create_linear(f(dd + 1), f(dd + 2), f(dd + 3), f(dd + 4))
                : cairo_pattern_create_radial(f(dd + 1), f(dd + 2), f(dd + 3), f(dd + 4), f(dd + 5),
                                              f(dd + 6));
        for (const ColorStop& s : stops)
          cairo_pattern_add_color_stop_rgba(p, s.offset, s.color.r, s.color.g, s.color.b,
                                            s.color.a);
        cairo_pattern_set_extend(p, extension(ext));
        return with_matrix(p, brush_xf(dd + (kind == draw_tag::LINEAR ? 5 : 7)));
      }
      case draw_tag::SWEEP: {
        const auto stops = patch_stops();
        if (stops.empty()) return false;
        return sweep_source(stops, static_cast<Extend>(enc->draw_data[dd]),
                            Point{f(dd + 1), f(dd + 2)}, f(dd + 3), f(dd + 4), brush_xf(dd + 5),
                            pattern);
      }
      case draw_tag::IMAGE: {
        const auto* pi = patch < enc->resources.patches.size()
                             ? std::get_if<PatchImage>(&enc->resources.patches[patch++])
                             : nullptr;
        if (!pi) {
          fail_at("resources");
          return false;
        }
        if (!pi->image.data) return false;
        cairo_surface_t* s = image_surface(pi->image);
        if (!s) return false;
        const std::uint32_t mode = enc->draw_data[dd + 1];
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        // cairo has one extend for both axes: the horizontal one wins.
        cairo_pattern_set_extend(p, extension(static_cast<Extend>(mode & 0xFF)));
        const auto q = static_cast<ImageQuality>((mode >> 16) & 0xFF);
        cairo_pattern_set_filter(p, q == ImageQuality::Low    ? CAIRO_FILTER_NEAREST
                                    : q == ImageQuality::High ? CAIRO_FILTER_BEST
                                                              : CAIRO_FILTER_BILINEAR);
        extra_alpha = f(dd + 2);
        return with_matrix(p, brush_xf(dd + 3));
      }
      default:
        return false;
    }
  }

  // cairo has no sweep gradient: it is built as a mesh of thin wedges around
  // the centre, each interpolating the ramp between its two edge angles,
  // reaching just past the area being drawn.
  bool sweep_source(std::span<const ColorStop> stops, Extend ext, Point c, float t0, float t1,
                    const Affine& bx, cairo_pattern_t*& pattern) {
    if (!valid_matrix(bx)) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    double sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    cairo_stroke_extents(cr, &sx0, &sy0, &sx1, &sy1);
    x0 = std::min(x0, sx0), y0 = std::min(y0, sy0), x1 = std::max(x1, sx1), y1 = std::max(y1, sy1);
    // cairo rasterises the whole mesh, so only what can show is covered: the
    // path within the clip, and wedges of at most a few times the clip's area
    // (a far centre or a near-singular brush would ask for millions of
    // pixels).
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    x0 = std::max(x0, cx0), y0 = std::max(y0, cy0), x1 = std::min(x1, cx1), y1 = std::min(y1, cy1);
    if (!(x0 < x1) || !(y0 < y1)) return false;
    const Affine inv = bx.inverse();
    double radius = 1.0;
    for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
      const Point q = inv.apply(p);
      radius = std::max(radius, std::hypot(q.x - c.x, q.y - c.y));
    }
    constexpr double AREA_MESH_MAX = 16.0;  // times the clip's area
    const double max_radius =
        std::sqrt(AREA_MESH_MAX * (cx1 - cx0) * (cy1 - cy0) / (M_PI * std::abs(bx.determinant())));
    radius = std::min(radius * 1.1 + 2.0, std::max(max_radius, 1.0));
    const float span = t1 - t0;
    auto color_at_angle = [&](double angle) {
      float u = span != 0.0f ? static_cast<float>((angle - t0) / span) : 0.0f;
      return color_at(stops, apply_extend(u, ext));
    };
    constexpr int WEDGES = 128;
    cairo_pattern_t* p = cairo_pattern_create_mesh();
    // Wedges start at the ramp's start so its seam falls on a wedge edge.
    const double base = t0;
    for (int i = 0; i < WEDGES; ++i) {
      const double a0 = base + 2.0 * M_PI * i / WEDGES, a1 = base + 2.0 * M_PI * (i + 1) / WEDGES;
      // The pad seam: the last wedge must not blend end into start.
      const Color c0 = color_at_angle(a0 + 1e-6), c1 = color_at_angle(a1 - 1e-6);
      cairo_mesh_pattern_begin_patch(p);
      cairo_mesh_pattern_move_to(p, c.x, c.y);
      cairo_mesh_pattern_line_to(p, c.x + radius * std::cos(a0), c.y + radius * std::sin(a0));
      cairo_mesh_pattern_line_to(p, c.x + radius * std::cos(a1), c.y + radius * std::sin(a1));
      cairo_mesh_pattern_line_to(p, c.x, c.y);
      cairo_mesh_pattern_set_corner_color_rgba(p, 0, c0.r, c0.g, c0.b, c0.a);
      cairo_mesh_pattern_set_corner_color_rgba(p, 1, c0.r, c0.g, c0.b, c0.a);
      cairo_mesh_pattern_set_corner_color_rgba(p, 2, c1.r, c1.g, c1.b, c1.a);
      cairo_mesh_pattern_set_corner_color_rgba(p, 3, c1.r, c1.g, c1.b, c1.a);
      cairo_mesh_pattern_end_patch(p);
    }
    const cairo_matrix_t m = to_cairo(inv);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    pattern = p;
    return true;
  }

  // Draw-data words of the object tagged `tag` at `at` (at most the stream's
  // size): its kind's words and any dash pattern; more than the stream holds
  // when a dash count is missing.
  std::size_t data_size(std::uint32_t tag) const { return data_size_at(tag, dd); }
  std::size_t data_size_at(std::uint32_t tag, std::size_t at) const {
    return detail::data_words(*enc, tag, at);
  }

  void set_stroke(std::uint32_t tag, std::size_t n_brush) {
    const std::uint32_t w = style.flags_and_miter_limit;
    cairo_set_line_width(cr, style.line_width);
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
    if (tag & draw_tag::DASHED) {
      const std::size_t at = dd + n_brush;
      const std::uint32_t n = enc->draw_data[at];
      std::vector<double> dashes;
      bool any_dash = false, valid = true;
      for (std::uint32_t i = 0; i < n; ++i) {
        const double d = bits_f32(enc->draw_data[at + 2 + i]);
        if (!(d >= 0.0) || !std::isfinite(d)) valid = false;
        if (d > 0.0) any_dash = true;
        dashes.push_back(d);
      }
      // A pattern cairo would reject (negative or all zero) strokes solid.
      if (valid && any_dash)
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()),
                       bits_f32(enc->draw_data[at + 1]));
      else
        cairo_set_dash(cr, nullptr, 0, 0);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }

  // Consecutive thin opaque solid strokes of one colour, style and transform
  // are stroked as one path: cairo scan-converts them in one pass. Opaque
  // strokes of one colour look the same drawn together or one by one (only
  // antialiased edges where they cross differ), translucent ones would not.
  // A batch holds the paths of one run of kBatchPaths draw tags at most:
  // the converter keeps the edges that cross a row in a sorted list, so
  // thousands of strokes through one place (cables fanning out of one pin)
  // cost their count squared in one path, and only their count in batches.
  // The runs are counted by the tag's place in the encoding, so a replay
  // that passes over some objects (a damaged area alone) batches the others
  // as the whole replay does.
  static constexpr std::size_t kBatchPaths = 64;
  bool batch_open = false;
  std::uint32_t batch_tag = 0, batch_color = 0;
  std::size_t tag_index = 0, batch_run = 0;

  bool groupable(std::uint32_t tag) const {
    return detail::groupable(tag, enc->draw_data[dd], style, current);
  }

  // Whether the next path starts with no transform or style change.
  bool unmarked() const { return detail::unmarked(*enc, pt); }

  void close_batch() {
    if (!batch_open) return;
    batch_open = false;
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  }

  void draw_object(std::uint32_t tag) {
    const std::uint32_t kind = tag & draw_tag::KIND_MASK;
    const bool solid = kind == draw_tag::COLOR && (tag & draw_tag::DASHED) == 0;
    if (batch_open && tag == batch_tag && enc->draw_data[dd] == batch_color && unmarked() &&
        tag_index / kBatchPaths == batch_run) {
      // Joins the open batch: same colour, style and the transform already
      // found usable.
      (void)read_path(false, solid);
      return;
    }
    close_batch();
    const bool ok = read_path(true, solid);
    if (!ok) {
      // Still consume the brush's resource patch.
      if (kind == draw_tag::LINEAR || kind == draw_tag::RADIAL || kind == draw_tag::SWEEP ||
          kind == draw_tag::IMAGE)
        ++patch;
      cairo_new_path(cr);
      return;
    }
    cairo_pattern_t* pattern = nullptr;
    float extra_alpha = 1.0f;
    if (!set_font(kind, pattern, extra_alpha)) {
      cairo_new_path(cr);
      return;
    }
    const bool is_stroke = (style.flags_and_miter_limit & style_flag::STROKE) != 0;
    const std::size_t n_brush = data_size(kind);
    if (is_stroke) {
      set_stroke(tag, n_brush);
      // Thin strokes (wires, borders) are most of a canvas frame: cairo's
      // 4x4-sample scan converter draws them at antialiasing-level cost
      // differences; wider strokes keep the full coverage converter.
      const bool thin = detail::thin(style, current);
      cairo_set_antialias(cr, thin ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_GRAY);
      if (!pattern && groupable(tag)) {
        batch_open = true;
        batch_tag = tag;
        batch_color = enc->draw_data[dd];
        batch_run = tag_index / kBatchPaths;
        return;
      }
      if (extra_alpha < 1.0f) {
        cairo_push_group(cr);
        cairo_stroke(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, extra_alpha);
      } else {
        cairo_stroke(cr);
      }
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    } else {
      cairo_set_fill_rule(cr, (style.flags_and_miter_limit & style_flag::EVEN_ODD)
                                  ? CAIRO_FILL_RULE_EVEN_ODD
                                  : CAIRO_FILL_RULE_WINDING);
      if (extra_alpha < 1.0f) {
        cairo_save(cr);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::max(extra_alpha, 0.0f));
        cairo_restore(cr);
      } else {
        cairo_fill(cr);
      }
    }
    if (pattern) cairo_pattern_destroy(pattern);
  }

  void draw_shadow() {
    const bool ok = read_path();
    cairo_new_path(cr);
    if (!ok) return;
    const Color col = unpremultiply(enc->draw_data[dd]);
    const double w = f(dd + 1), h = f(dd + 2), radius = f(dd + 3), sigma = f(dd + 4);
    if (col.a <= 0 || !(w > 0) || !(h > 0)) return;
    // Resolution of the mask: the transform's scale, so a zoomed shadow is
    // not blurred twice.
    const double scale = std::clamp(std::sqrt(std::abs(current.determinant())), 0.05, 8.0);
    int margin = 0;
    cairo_surface_t* m = shadow_mask(w, h, radius, sigma, scale, margin);
    if (!m) return;
    const Affine placement =
        current * Affine::translate(-w / 2.0 - margin / scale, -h / 2.0 - margin / scale) *
        Affine::scale(1.0 / scale, 1.0 / scale);
    const cairo_matrix_t cm = to_cairo(placement);
    cairo_set_matrix(cr, &cm);
    cairo_set_source_rgba(cr, col.r, col.g, col.b, col.a);
    cairo_mask_surface(cr, m, 0, 0);
  }

  void glyph_run() {
    const std::uint32_t index = enc->draw_data[dd];
    const auto& res = enc->resources;
    if (patch >= res.patches.size() ||
        !std::holds_alternative<PatchGlyphRun>(res.patches[patch++]) ||
        index >= res.glyph_runs.size()) {
      fail_at("resources");
      return;
    }
    const GlyphRun& run = res.glyph_runs[index];
    if (run.glyphs_end > res.glyphs.size() || run.glyphs_begin > run.glyphs_end) {
      fail_at("resources");
      return;
    }
    if (run.glyphs_begin == run.glyphs_end || !run.font.data) return;
    const Affine t = run.transform.to_affine();
    const Affine g = run.glyph_transform ? run.glyph_transform->to_affine() : Affine{};
    const Affine fm = g * Affine::scale(run.font_size, run.font_size);
    if (!valid_matrix(t) || !valid_matrix(fm)) return;
    cairo_font_face_t* ff = font_face(run.font);
    if (!ff) return;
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
    gs.reserve(run.glyphs_end - run.glyphs_begin);
    for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
      const Glyph& gl = enc->resources.glyphs[i];
      gs.push_back({gl.id, gl.x, gl.y});
    }
    const Color col = unpremultiply(enc->draw_data[dd + 1]);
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

  // Layers that directly hold a luminance mask layer: the mask cuts what
  // such a layer holds, so it must be a group even when it only clips.
  std::vector<bool> with_mask;
  void mark_masks() { with_mask = detail::layers_with_masks(*enc); }

  void open_layer(std::vector<Layer>& stack, bool force_group) {
    const bool ok = read_path();
    const std::uint32_t mode = enc->draw_data[dd];
    Layer c;
    c.blend = {static_cast<Mix>(mode & 0xFF), static_cast<Compose>((mode >> 8) & 0xFF)};
    c.alpha = std::clamp(f(dd + 1), 0.0f, 1.0f);
    if (std::isnan(f(dd + 1))) c.alpha = 1.0f;
    c.luminance = (enc->draw_data[dd + 2] & clip_flag::LUMINANCE_MASK) != 0;
    cairo_save(cr);
    if (ok) {
      cairo_set_fill_rule(cr, (style.flags_and_miter_limit & style_flag::EVEN_ODD)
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
    // A plain clip needs no group: only blending, alpha and masks do.
    const bool normal = c.blend.mix == Mix::Normal || c.blend.mix == Mix::Clip;
    c.group = force_group || c.luminance || !normal || c.blend.compose != Compose::SrcOver ||
              c.alpha < 1.0f;
    if (c.group) cairo_push_group(cr);
    stack.push_back(c);
  }

  void close_layer(std::vector<Layer>& stack) {
    if (stack.empty()) return;
    const Layer c = stack.back();
    stack.pop_back();
    if (c.group) {
      cairo_pattern_t* p = cairo_pop_group(cr);
      cairo_identity_matrix(cr);
      if (c.luminance) {
        apply_luminance(p, c.alpha);
      } else {
        cairo_set_source(cr, p);
        cairo_set_operator(cr, blend_operator(c.blend));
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

  // Consumes a path up to its PATH marker without drawing it, keeping the
  // transform and style it sets.
  void skip_path() {
    const auto& tags = enc->path_tags;
    while (pt < tags.size()) {
      std::size_t words = 0;
      switch (tags[pt++]) {
        case path_tag::TRANSFORM:
          if (xf >= enc->transforms.size()) return fail_at("transforms");
          current = enc->transforms[xf++].to_affine();
          break;
        case path_tag::STYLE:
          if (st >= enc->styles.size()) return fail_at("styles");
          style = enc->styles[st++];
          break;
        case path_tag::MOVE_TO:
        case path_tag::LINE_TO:
          words = 2;
          break;
        case path_tag::QUAD_TO:
          words = 4;
          break;
        case path_tag::CUBIC_TO:
          words = 6;
          break;
        case path_tag::CLOSE:
          break;
        case path_tag::PATH:
          return;
        default:
          return fail_at("path_tags");
      }
      if (enc->path_data.size() - pd < words) return fail_at("path_data");
      pd += words;
    }
    fail_at("path_tags");
  }

  // An object left out of a partial replay: its streams are consumed as
  // drawing it would. A stroke that would join the open batch leaves it
  // open, so the batch's other strokes are still stroked in one pass.
  void pass_over(std::uint32_t tag) {
    const std::uint32_t kind = tag & draw_tag::KIND_MASK;
    if (kind == draw_tag::COLOR && batch_open && tag == batch_tag &&
        enc->draw_data[dd] == batch_color && unmarked()) {
      skip_path();
      return;
    }
    switch (kind) {
      case draw_tag::COLOR:
      case draw_tag::LINEAR:
      case draw_tag::RADIAL:
      case draw_tag::SWEEP:
      case draw_tag::IMAGE:
        close_batch();
        skip_path();
        if (kind != draw_tag::COLOR) ++patch;
        break;
      case draw_tag::BEGIN_CLIP:
      case draw_tag::BLUR_RRECT:
        skip_path();
        break;
      case draw_tag::GLYPH_RUN:
        ++patch;
        break;
      default:
        break;
    }
  }

  void replay(const Encoding& e) {
    enc = &e;
    pt = pd = dd = patch = xf = st = 0;
    inconsistent = nullptr;
    batch_open = false;
    current = Affine{};
    style = StyleWords{};
    std::vector<Layer> stack;
    mark_masks();
    for (std::size_t i = 0; i < e.draw_tags.size(); ++i) {
      const std::uint32_t tag = e.draw_tags[i];
      const std::uint32_t kind = tag & draw_tag::KIND_MASK;
      if (!detail::valid_tag(tag)) {
        fail_at("draw_tags");
        break;
      }
      // Every draw-data read below stays within these n words.
      const std::size_t n = data_size(tag);
      if (n > e.draw_data.size() - dd) {
        fail_at("draw_data");
        break;
      }
      if (kind != draw_tag::COLOR) close_batch();
      tag_index = i;
      if (i < skip.size() && skip[i]) {
        pass_over(tag);
        if (inconsistent) break;
        dd += n;
        continue;
      }
      switch (kind) {
        case draw_tag::COLOR:
        case draw_tag::LINEAR:
        case draw_tag::RADIAL:
        case draw_tag::SWEEP:
        case draw_tag::IMAGE:
          draw_object(tag);
          break;
        case draw_tag::BEGIN_CLIP:
          open_layer(stack, with_mask[i]);
          break;
        case draw_tag::END_CLIP:
          if (stack.empty()) fail_at("draw_tags");
          close_layer(stack);
          break;
        case draw_tag::BLUR_RRECT:
          draw_shadow();
          break;
        case draw_tag::GLYPH_RUN:
          glyph_run();
          break;
        default:
          break;
      }
      if (inconsistent) break;
      dd += n;
    }
    close_batch();
    while (!stack.empty()) close_layer(stack);
    enc = nullptr;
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
  if (width == 0 || height == 0 || width > SIDE_MAX || height > SIDE_MAX)
    return platform::Err(ReplayError{Kind::Size, {}});
  if (!in.surface || in.width != width || in.height != height) {
    in.width = in.height = 0;
    if (const cairo_status_t status = image_of(in.surface, width, height);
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

platform::Result<void, ReplayError> Replayer::draw(const Scene& scene, const Color& base,
                                                   std::span<const PixelRect> within,
                                                   std::span<const std::uint8_t> skip) {
  using Kind = ReplayError::Kind;
  Impl& in = *impl_;
  cairo_surface_t* target = in.surface;
  if (!within.empty()) {
    if (const cairo_status_t status = image_of(in.scratch, in.width, in.height);
        status != CAIRO_STATUS_SUCCESS)
      return platform::Err(ReplayError{Kind::Cairo, cairo_status_to_string(status)});
    target = in.scratch;
  }
  cairo_t* cr = cairo_create(target);
  // A partial replay clears only its rectangles, and only they are copied
  // back; what is drawn is not clipped, since cairo composites an image, a
  // mask or a polygon cut by a clip with its own rounding.
  cairo_save(cr);
  if (!within.empty()) {
    cairo_new_path(cr);
    for (const PixelRect& r : within) {
      const std::uint32_t x1 = std::min(r.x1, in.width), y1 = std::min(r.y1, in.height);
      if (r.x0 < x1 && r.y0 < y1) cairo_rectangle(cr, r.x0, r.y0, x1 - r.x0, y1 - r.y0);
    }
    cairo_clip(cr);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, base.r, base.g, base.b, base.a);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  // Curves flattened to a quarter pixel, as GPU vector renderers do; the
  // default tenth of a pixel doubles the segments of every wire.
  cairo_set_tolerance(cr, 0.25);
  in.skip = skip;
  in.within = within;
  in.cr = cr;
  in.replay(scene.encoding());
  in.cr = nullptr;
  in.skip = {};
  in.within = {};
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  if (target != in.surface) {
    cairo_surface_flush(in.surface);
    std::uint8_t* dst = cairo_image_surface_get_data(in.surface);
    const std::uint8_t* src = cairo_image_surface_get_data(in.scratch);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(in.surface));
    for (const PixelRect& r : within) {
      const std::uint32_t x1 = std::min(r.x1, in.width), y1 = std::min(r.y1, in.height);
      if (r.x0 >= x1) continue;
      for (std::uint32_t y = r.y0; y < y1; ++y)
        std::memcpy(dst + y * stride + std::size_t{r.x0} * 4,
                    src + y * stride + std::size_t{r.x0} * 4, std::size_t{x1 - r.x0} * 4);
    }
    cairo_surface_mark_dirty(in.surface);
  }
  if (in.inconsistent) return platform::Err(ReplayError{Kind::Scene, in.inconsistent});
  if (status != CAIRO_STATUS_SUCCESS)
    return platform::Err(ReplayError{Kind::Cairo, cairo_status_to_string(status)});
  return {};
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
  const std::size_t row = static_cast<std::size_t>(impl_->width) * 4;
  end = std::min(end, impl_->height);
  if (!impl_->surface || first >= end || out.size() < row * (end - first)) return;
  const auto px = pixels();
  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint8_t* src = px.data() + static_cast<std::size_t>(y) * stride();
    std::uint8_t* dst = out.data() + row * (y - first);
    if (bgra) {
      std::memcpy(dst, src, row);
      continue;
    }
    const auto* s32 = reinterpret_cast<const std::uint32_t*>(src);
    auto* d32 = reinterpret_cast<std::uint32_t*>(dst);
    for (std::uint32_t x = 0; x < impl_->width; ++x) {
      const std::uint32_t v = s32[x];
      // ARGB word to R, G, B, A bytes: swap the red and blue channels.
      d32[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    }
  }
}

void Replayer::forget_image(std::uint64_t id) { impl_->images.erase(id); }

std::size_t Replayer::images_in_cache() const { return impl_->images.size(); }
std::size_t Replayer::shadows_in_cache() const { return impl_->shadows.size(); }
std::size_t Replayer::fonts_in_cache() const { return impl_->fonts.size(); }

}  // namespace mirvane::scene
