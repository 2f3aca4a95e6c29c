// The one reader of a scene's encoding. Whatever walks a recorded scene (the
// replay, whole or within rectangles, the damage tracker, and appending one
// scene to another) walks it through this cursor, so all of them meet the
// same draw objects in the same order, with the same transform and style in
// force, and refuse a broken encoding at the same place.
//
// Every read is checked before it is made: a draw tag against the tags the
// encoding can hold, an object's words against the draw data left, a path
// element's points against the path data left, a marker against its
// transforms or styles, a resource against its list, a layer's end against
// the layers open, and at the end, whatever is left unread. The first fault
// names the stream found inconsistent and ends the walk: nothing is read
// past a stream, and no walker goes on where another stopped.
//
// Beside it, the decisions the walkers must take alike about what they read:
// which transforms draw, which strokes are stroked in one pass, which layers
// are composited as groups, how a shadow is placed.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/scene/scene.hpp"

namespace mirvane::scene::detail {

// One element of a path: a segment or a close, with the words of its points
// (two a point: one point for a move or a line, two for a quad, three for a
// cubic, none for a close).
struct PathElement {
  std::uint8_t tag = 0;
  const std::uint32_t* words = nullptr;
  Point point(std::size_t k) const { return {bits_f32(words[2 * k]), bits_f32(words[2 * k + 1])}; }
};

// What a draw object does, for a walker's one switch (with no default, so
// that a new kind is named where a walker forgot it).
enum class Drawn : std::uint8_t {
  Brushed,     // a fill or a stroke of a colour, a gradient or an image
  LayerBegin,  // a layer opens: its clip, its compositing
  LayerEnd,
  Shadow,  // a blurred rounded rectangle
  Glyphs,  // a glyph run
};

// One draw object as the reader found it, every part of it checked.
struct DrawObject {
  std::size_t index = 0;  // its draw tag
  std::uint32_t tag = 0;
  std::uint32_t kind = 0;  // the tag's kind
  Drawn drawn = Drawn::Brushed;
  std::size_t at = 0;                   // its first draw-data word
  std::span<const std::uint32_t> data;  // its kind's words, then any dash pattern
  // What it draws with, by kind: a gradient's stops (none: it draws
  // nothing), an image, a glyph run and the run's glyphs.
  std::span<const ColorStop> stops;
  const Image* image = nullptr;
  const GlyphRun* run = nullptr;
  std::span<const Glyph> glyphs;

  // Words within the kind's own; the reader checked that many are there.
  std::uint32_t word(std::size_t i) const { return data[i]; }
  float f32(std::size_t i) const { return bits_f32(data[i]); }
  // A dashed stroke's pattern, after the kind's words: its count, its
  // offset and its lengths.
  bool dashed() const { return (tag & draw_tag::DASHED) != 0; }
  std::uint32_t dash_count() const { return data[draw_tag::words(kind)]; }
  float dash_offset() const { return bits_f32(data[draw_tag::words(kind) + 1]); }
  float dash(std::size_t i) const { return bits_f32(data[draw_tag::words(kind) + 2 + i]); }
};

class SceneReader {
 public:
  // Paths are read, and checked, unless `paths` is false: a walk of the draw
  // stream alone passes over them, and over what is left at its end.
  explicit SceneReader(const Encoding& e, bool paths = true) : e_(e), paths_(paths) {}

  // The next draw object, kept by the reader until the next call; null at
  // the end or at a fault (see fault()). The path of the object before it,
  // when its walker did not read it, is read first, checked and not used.
  const DrawObject* next();

  // Reads the path of the object next() just gave, up to its PATH marker,
  // handing each element to `visit(const PathElement&)` in order; the
  // markers on the way set transform() and style(). False at a fault, or
  // when that object has no path or its path was read already.
  template <class Visit>
  bool path(Visit&& visit) {
    return read_path<true>(visit);
  }
  bool skip_path() {
    return read_path<false>([](const PathElement&) {});
  }

  // The transform and style in force: the last markers read.
  Affine transform() const { return affine(xf_); }
  const StyleWords& style() const { return style_; }
  // The transform a path is drawn under: the one in force at its first
  // point, or at its end when it has none. Set from the first point on.
  Affine under() const { return affine(under_); }
  // Whether the next path starts with no transform or style marker.
  bool unmarked() const {
    return pt_ < e_.path_tags.size() && e_.path_tags[pt_] != path_tag::TRANSFORM &&
           e_.path_tags[pt_] != path_tag::STYLE;
  }
  // The first stream found inconsistent, or null.
  const char* fault() const { return fault_; }

 private:
  const DrawObject* fail(const char* stream) {
    if (!fault_) fault_ = stream;
    return nullptr;
  }
  // The transform the first `n` markers leave in force, decoded when it is
  // asked for: a walk that only passes over paths never decodes one.
  const Affine& affine(std::size_t n) const {
    if (n != decoded_) {
      decoded_ = n;
      decoded_affine_ = n == 0 ? Affine{} : e_.transforms[n - 1].to_affine();
    }
    return decoded_affine_;
  }
  bool stop(const char* stream) {
    fail(stream);
    return false;
  }
  // A path read up to its PATH marker; with `kVisit`, each element handed
  // to `visit` and the transform it is drawn under kept.
  template <bool kVisit, class Visit>
  bool read_path(Visit&& visit);
  bool resources(DrawObject& o);
  void check_end();

  const Encoding& e_;
  bool paths_;
  bool pending_ = false;  // the last object's path is still to be read
  bool ended_ = false;
  std::size_t at_ = 0, pt_ = 0, pd_ = 0, dd_ = 0, patch_ = 0, xf_ = 0, st_ = 0;
  std::size_t open_ = 0;   // layers opened and not yet closed
  std::size_t under_ = 0;  // the transform markers read at the path's first point
  StyleWords style_;
  DrawObject object_;
  mutable std::size_t decoded_ = 0;
  mutable Affine decoded_affine_;
  const char* fault_ = nullptr;
};

// What each path-tag byte is to the reader: the words of a segment's points
// (none for a close), a marker, the end of a path, or nothing the encoding
// holds.
inline constexpr std::int8_t kPathEnd = -1, kTransformMarker = -2, kStyleMarker = -3,
                             kUnknownTag = -4;
inline constexpr std::array<std::int8_t, 256> kPathTag = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(kUnknownTag);
  t[path_tag::MOVE_TO] = 2;
  t[path_tag::LINE_TO] = 2;
  t[path_tag::QUAD_TO] = 4;
  t[path_tag::CUBIC_TO] = 6;
  t[path_tag::CLOSE] = 0;
  t[path_tag::PATH] = kPathEnd;
  t[path_tag::TRANSFORM] = kTransformMarker;
  t[path_tag::STYLE] = kStyleMarker;
  return t;
}();

template <bool kVisit, class Visit>
bool SceneReader::read_path(Visit&& visit) {
  if (!pending_ || fault_) return false;
  pending_ = false;
  const std::uint8_t* tags = e_.path_tags.data();
  const std::size_t n_tags = e_.path_tags.size();
  const std::uint32_t* data = e_.path_data.data();
  const std::size_t n_data = e_.path_data.size();
  // The positions in locals, so that a visit cannot make them be read again.
  std::size_t pt = pt_, pd = pd_;
  bool pointed = false;
  const auto stop_at = [&](const char* stream) {
    pt_ = pt;
    pd_ = pd;
    return stop(stream);
  };
  while (pt < n_tags) {
    const std::uint8_t t = tags[pt++];
    const int words = kPathTag[t];
    if (words >= 0) {
      if (n_data - pd < static_cast<std::size_t>(words)) return stop_at("path_data");
      if constexpr (kVisit) {
        if (words > 0 && !pointed) {
          pointed = true;
          under_ = xf_;
        }
        visit(PathElement{t, data + pd});
      }
      pd += static_cast<std::size_t>(words);
      continue;
    }
    switch (words) {
      case kPathEnd:
        if (kVisit && !pointed) under_ = xf_;
        pt_ = pt;
        pd_ = pd;
        return true;
      case kTransformMarker:
        if (xf_ >= e_.transforms.size()) return stop_at("transforms");
        ++xf_;
        break;
      case kStyleMarker:
        if (st_ >= e_.styles.size()) return stop_at("styles");
        style_ = e_.styles[st_++];
        break;
      default:
        return stop_at("path_tags");
    }
  }
  // Every object with a path ends it with a PATH marker.
  return stop_at("path_tags");
}

// ---- what the walkers decide alike ------------------------------------------------

// Device width (pixels) under which a stroke counts as thin.
inline constexpr double kThinWidth = 3.0;

// A transform cairo can draw under: finite and invertible.
inline bool valid_matrix(const Affine& t) {
  const double det = t.determinant();
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
         std::isfinite(t.e) && std::isfinite(t.f) && std::isfinite(det) && std::abs(det) > 1e-12;
}

// Whether a stroke in `style` under `current` is thin: cairo scan-converts
// it with 4 × 4 samples a pixel, each pixel from the edges that cross it.
inline bool thin(const StyleWords& style, const Affine& current) {
  return style.line_width * std::sqrt(std::abs(current.determinant())) < kThinWidth;
}

inline bool stroked(const StyleWords& style) {
  return (style.flags_and_miter_limit & style_flag::STROKE) != 0;
}

// The largest stretch of `t`, or more: the root of its squares' sum.
inline double stretch(const Affine& t) {
  return std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
}

// How far a stroke in `style` under `t` reaches past its path, in pixels,
// before antialiasing: half its width stretched, times its miter limit (at
// least 1.5, which covers round and square ends and joins).
inline double stroke_reach(const StyleWords& style, const Affine& t) {
  const double miter =
      static_cast<double>(style.flags_and_miter_limit & style_flag::MITER_MASK) / 256.0;
  return 0.5 * std::abs(static_cast<double>(style.line_width)) * stretch(t) * std::max(miter, 1.5);
}

// Consecutive thin opaque solid strokes of one colour, style and transform
// are stroked as one path: cairo scan-converts them in one pass. Opaque
// strokes of one colour look the same drawn together or one by one (only
// antialiased edges where they cross differ); translucent ones would not.
// A batch holds the paths of one run of kPaths draw tags at most: the
// converter keeps the edges that cross a row in a sorted list, so thousands
// of strokes through one place (cables fanning out of one pin) cost their
// count squared in one path, and only their count in batches. The runs are
// counted by the tag's place in the encoding, so a replay that passes over
// some objects (a damaged area alone) batches the others as the whole
// replay does.
class StrokeBatch {
 public:
  static constexpr std::size_t kPaths = 64;

  bool open() const { return open_; }
  // Whether `o` joins the open batch: the same plain colour, a path that
  // sets no transform or style of its own, and the batch's run of tags.
  bool joins(const DrawObject& o, const SceneReader& r) const {
    return open_ && o.kind == draw_tag::COLOR && o.tag == tag_ && o.word(0) == colour_ &&
           o.index / kPaths == run_ && r.unmarked();
  }
  // After `o`'s path was read and drawn: opens a batch with it when it may
  // start one (a stroke of a plain opaque colour, thin).
  bool start(const DrawObject& o, const SceneReader& r) {
    if (o.tag != draw_tag::COLOR || (o.word(0) >> 24) != 0xFF || !stroked(r.style()) ||
        !thin(r.style(), r.transform()))
      return false;
    open_ = true;
    tag_ = o.tag;
    colour_ = o.word(0);
    run_ = o.index / kPaths;
    return true;
  }
  void close() { open_ = false; }

 private:
  bool open_ = false;
  std::uint32_t tag_ = 0, colour_ = 0;
  std::size_t run_ = 0;
};

// A layer's compositing, from its BEGIN_CLIP words.
struct LayerWords {
  BlendMode blend;
  float alpha = 1.0f;  // within 0..1; NaN reads as 1
  bool luminance = false;
  // Whether the layer is composited as a group: blending, alpha and masks
  // need one, a plain clip does not, unless it directly holds a luminance
  // mask layer (`holds_mask`), which cuts what it holds.
  bool group(bool holds_mask) const {
    const bool normal = blend.mix == Mix::Normal || blend.mix == Mix::Clip;
    return holds_mask || luminance || !normal || blend.compose != Compose::SrcOver || alpha < 1.0f;
  }
};
inline LayerWords layer_words(const DrawObject& o) {
  const std::uint32_t mode = o.word(0);
  const float a = o.f32(1);
  return {{static_cast<Mix>(mode & 0xFF), static_cast<Compose>((mode >> 8) & 0xFF)},
          std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f),
          (o.word(2) & clip_flag::LUMINANCE_MASK) != 0};
}

// Per draw tag, whether it opens a layer that directly holds a luminance
// mask layer (see LayerWords::group). Read ahead of a walk, which refuses
// what this one passes over.
std::vector<bool> layers_with_masks(const Encoding& e);

// A blurred rounded rectangle's words: its colour (premultiplied), size,
// radius and deviation. It draws nothing transparent or empty.
struct ShadowWords {
  std::uint32_t colour = 0;
  float width = 0, height = 0, radius = 0, sigma = 0;
  bool draws() const { return (colour >> 24) != 0 && width > 0 && height > 0; }
};
inline ShadowWords shadow_words(const DrawObject& o) {
  return {o.word(0), o.f32(1), o.f32(2), o.f32(3), o.f32(4)};
}
// The resolution of a shadow's mask in pixels a unit: the transform's scale,
// so that a zoomed shadow is not blurred twice, within bounds.
inline double shadow_scale(const Affine& t) {
  return std::clamp(std::sqrt(std::abs(t.determinant())), 0.05, 8.0);
}

}  // namespace mirvane::scene::detail
