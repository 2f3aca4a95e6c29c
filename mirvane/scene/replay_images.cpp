/*
 * Turns scene images and blurred rounded rectangles into cairo surfaces that later frames can
 * reuse. Both paths run alike: check the sizes, look in the cache, make a surface, write its
 * pixels between a flush and a mark-dirty, then hand it to the cache, which owns it from there. A
 * null result means nothing was cached. A later request may evict a surface, so a caller keeping
 * one for longer needs its own reference.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "mirvane/scene/replay_images_p.hpp"

namespace mirvane::scene::detail {

namespace {

// Budgets: enough for a canvas of a few hundred distinct images and shadow
// sizes.
constexpr std::size_t kImagesBytesMax = 64u << 20;
// Masks take a byte a pixel, so this holds 256 masks of 256 × 256 (65536 bytes each).
constexpr std::size_t kShadowsBytesMax = 16u << 20;

// A separable Gaussian over a float plane, in place.
void blur(std::vector<float>& p, int w, int h, double sigma) {
  // Written as a negation so that a NaN sigma also leaves the plane as it is.
  if (!(sigma > 0.05)) return;
  // Three deviations a side hold nearly all of the curve: sigma 2 gives r = 6 and 13 weights.
  const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
  std::vector<float> k(static_cast<std::size_t>(2 * r + 1));
  float sum = 0;
  for (int i = -r; i <= r; ++i) {
    k[static_cast<std::size_t>(i + r)] =
        static_cast<float>(std::exp(-(i * i) / (2.0 * sigma * sigma)));
    sum += k[static_cast<std::size_t>(i + r)];
  }
  // Weights that sum to one keep a flat area at its level despite the cut tails.
  for (float& v : k) v /= sum;
  std::vector<float> tmp(p.size());
  auto at = [&](std::vector<float>& v, int x, int y) -> float& {
    return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
             static_cast<std::size_t>(x)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float acc = 0;
      // Samples past the plane's edge count as zero and the rest are not reweighted. `mask` leaves
      // an empty margin wider than r, so no coverage is lost there.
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

cairo_status_t image_of(cairo_surface_t*& s, std::uint32_t width, std::uint32_t height) {
  // A surface that already fits is kept with its old pixels; a new one starts transparent.
  if (s && cairo_image_surface_get_width(s) == static_cast<int>(width) &&
      cairo_image_surface_get_height(s) == static_cast<int>(height))
    return CAIRO_STATUS_SUCCESS;
  if (s) cairo_surface_destroy(s);
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                 static_cast<int>(height));
  const cairo_status_t status = cairo_surface_status(s);
  if (status != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface, not null, so it is released here like any other.
    cairo_surface_destroy(s);
    s = nullptr;
  }
  return status;
}

cairo_surface_t* ImageSurfaces::surface(const Image& img) {
  const std::uint64_t id = img.data->id();
  if (auto* s = surfaces_.get(id)) return *s;
  const auto bytes = img.data->data();
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height * 4;
  // The sides are tested first: huge ones could wrap `n`, while 16384 × 16384 × 4 is 2^30 and
  // fits.
  if (img.width > kSideMax || img.height > kSideMax || bytes.size() < n) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(img.width),
                                                  static_cast<int>(img.height));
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
    // Source rows are packed, but cairo's may be padded, so the two advance by different steps.
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
    for (std::uint32_t x = 0; x < img.width; ++x) {
      std::uint32_t r = src[4 * x + (bgra ? 2 : 0)], g = src[4 * x + 1],
                    b = src[4 * x + (bgra ? 0 : 2)];
      const std::uint32_t a = src[4 * x + 3];
      if (!premul) {
        // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      } else {
        // Cairo expects no premultiplied channel above its alpha, so input that breaks this is
        // capped.
        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
      }
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(s);
  surfaces_.put(id, s, n, kImagesBytesMax, SIZE_MAX);
  return s;
}

cairo_surface_t* ShadowMasks::mask(double w, double h, double radius, double sigma, double scale,
                                   int& margin) {
  const double ws = w * scale, hs = h * scale, rs = radius * scale, ss = sigma * scale;
  // Checked as doubles first: a wild size or blur must not overflow an int.
  const double side = static_cast<double>(kSideMax);
  // The negated tests also refuse NaN. 6 * ss + 4 bounds both margins, since each is below 3 * ss
  // + 2.
  if (!(ss >= 0.0) || !(ws + 6.0 * ss + 4.0 <= side) || !(hs + 6.0 * ss + 4.0 <= side))
    return nullptr;
  // Set before the cache is searched, so a hit reports it too. Sigma 4 at scale 2 gives ss = 8 and
  // a margin of 25.
  margin = static_cast<int>(std::ceil(3.0 * ss)) + 1;
  std::uint64_t key = 0;
  for (double v : {w, h, radius, sigma, scale}) key = mix_key(key, f32_bits(static_cast<float>(v)));
  if (auto* s = masks_.get(key)) return *s;
  const int mw = static_cast<int>(std::ceil(ws)) + 2 * margin;
  const int mh = static_cast<int>(std::ceil(hs)) + 2 * margin;
  if (mw <= 0 || mh <= 0 || mw > static_cast<int>(kSideMax) || mh > static_cast<int>(kSideMax))
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  {
    cairo_t* c = cairo_create(s);
    // A radius above half the shorter side would make the arcs cross: 30 on a 100 × 20 rectangle
    // becomes 10.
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
  // Rounding errors in the float sums can pass 1 slightly, so values are clamped before they
  // become bytes.
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x)
      d[y * stride + x] = static_cast<std::uint8_t>(
          std::lround(std::clamp(p[static_cast<std::size_t>(y * mw + x)], 0.0f, 1.0f) * 255.0f));
  cairo_surface_mark_dirty(s);
  masks_.put(key, s, static_cast<std::size_t>(stride) * static_cast<std::size_t>(mh),
             kShadowsBytesMax, SIZE_MAX);
  return s;
}

}  // namespace mirvane::scene::detail
