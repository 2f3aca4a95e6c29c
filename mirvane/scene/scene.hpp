// The 2D vector scene: drawing commands recorded into an encoding of plain
// streams (path tags and data, draw tags and data, transforms, styles and
// resources) that the fingerprints hash and the renderer replays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "mirvane/scene/geometry.hpp"

namespace mirvane::scene {

// ---- blobs: images and fonts --------------------------------------------------

// Immutable bytes with a process-unique id, assigned once per blob. Caches
// key on the id, never on the bytes.
class Blob {
 public:
  explicit Blob(std::vector<std::uint8_t> data);
  // Bytes under an id given by the caller (a data object that was already
  // numbered elsewhere); ids from the constructor never collide with it only
  // if the caller keeps to ids of its own.
  static std::shared_ptr<const Blob> from_raw_parts(std::vector<std::uint8_t> data,
                                                    std::uint64_t id);
  std::uint64_t id() const { return id_; }
  std::span<const std::uint8_t> data() const { return data_; }

 private:
  Blob(std::vector<std::uint8_t> data, std::uint64_t id) : id_(id), data_(std::move(data)) {}
  std::uint64_t id_;
  std::vector<std::uint8_t> data_;
};
using BlobRef = std::shared_ptr<const Blob>;
BlobRef make_blob(std::vector<std::uint8_t> data);

enum class ImageFormat : std::uint8_t { Rgba8 = 0, Bgra8 = 1 };
enum class ImageAlphaType : std::uint8_t { Alpha = 0, AlphaPremultiplied = 1 };

// Pixel rows packed tightly, 4 bytes per pixel.
struct Image {
  BlobRef data;
  ImageFormat format = ImageFormat::Rgba8;
  ImageAlphaType alpha_type = ImageAlphaType::Alpha;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class Extend : std::uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };
enum class ImageQuality : std::uint8_t { Low = 0, Medium = 1, High = 2 };

struct ImageBrush {
  Image image;
  Extend x_extend = Extend::Pad;
  Extend y_extend = Extend::Pad;
  ImageQuality quality = ImageQuality::Medium;
  float alpha = 1.0f;
};

// A font file and the face inside it.
struct FontData {
  BlobRef data;
  std::uint32_t index = 0;
};

// ---- brushes --------------------------------------------------------------------

struct ColorStop {
  float offset = 0.0f;
  Color color;
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

struct LinearGradient {
  Point start, end;
};
struct RadialGradient {
  Point start_center;
  float start_radius = 0.0f;
  Point end_center;
  float end_radius = 0.0f;
};
// Angles in radians, counter-clockwise from the x axis in y-down space
// (that is, turning towards +y).
struct SweepGradient {
  Point center;
  float start_angle = 0.0f;
  float end_angle = 6.2831853f;
};

struct Gradient {
  std::variant<LinearGradient, RadialGradient, SweepGradient> kind;
  Extend extend = Extend::Pad;
  std::vector<ColorStop> stops;
};

using Brush = std::variant<Color, Gradient, ImageBrush>;

// ---- styles and blending -----------------------------------------------------------

enum class Fill : std::uint8_t { NonZero = 0, EvenOdd = 1 };
enum class Join : std::uint8_t { Bevel = 0, Miter = 1, Round = 2 };
enum class Cap : std::uint8_t { Butt = 0, Square = 1, Round = 2 };

struct Stroke {
  double width = 1.0;
  Join join = Join::Round;
  double miter_limit = 4.0;
  Cap start_cap = Cap::Round;
  Cap end_cap = Cap::Round;
  std::vector<double> dash_pattern;
  double dash_offset = 0.0;
};

using Style = std::variant<Fill, Stroke>;

enum class Mix : std::uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Clip  // legacy "clip only" mode: behaves as Normal
};
enum class Compose : std::uint8_t {
  Clear,
  Copy,
  Dest,
  SrcOver,
  DestOver,
  SrcIn,
  DestIn,
  SrcOut,
  DestOut,
  SrcAtop,
  DestAtop,
  Xor,
  Plus,
  PlusLighter
};
struct BlendMode {
  Mix mix = Mix::Normal;
  Compose compose = Compose::SrcOver;
  friend bool operator==(const BlendMode&, const BlendMode&) = default;
};

// ---- glyphs ---------------------------------------------------------------------

struct Glyph {
  std::uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
};

// ---- the encoding ----------------------------------------------------------------

// Path tags, one byte per element. Segment tags carry their points in the path
// data; the markers carry none.
namespace path_tag {
inline constexpr std::uint8_t MOVE_TO = 0x01;    // 2 words
inline constexpr std::uint8_t LINE_TO = 0x02;    // 2 words
inline constexpr std::uint8_t QUAD_TO = 0x03;    // 4 words
inline constexpr std::uint8_t CUBIC_TO = 0x04;   // 6 words
inline constexpr std::uint8_t CLOSE = 0x05;      // 0 words
inline constexpr std::uint8_t PATH = 0x10;       // ends a path: the next draw object's geometry
inline constexpr std::uint8_t TRANSFORM = 0x20;  // the next transform applies from here
inline constexpr std::uint8_t STYLE = 0x40;      // the next style applies from here
}  // namespace path_tag

// Draw tags: the kind in the low byte; DASHED marks a stroke whose dash
// pattern follows the kind's own data (count, offset, lengths).
namespace draw_tag {
inline constexpr std::uint32_t COLOR = 0x01;   // packed premultiplied RGBA8
inline constexpr std::uint32_t LINEAR = 0x02;  // extend, p0, p1, brush transform
inline constexpr std::uint32_t RADIAL = 0x03;  // extend, c0, r0, c1, r1, brush transform
inline constexpr std::uint32_t SWEEP = 0x04;   // extend, centre, t0, t1, brush transform
inline constexpr std::uint32_t IMAGE = 0x05;   // slot, extends and quality, alpha, brush transform
inline constexpr std::uint32_t BEGIN_CLIP = 0x06;  // mix and compose, alpha, flags
inline constexpr std::uint32_t END_CLIP = 0x07;    // nothing, no path
inline constexpr std::uint32_t BLUR_RRECT = 0x08;  // colour, width, height, radius, std dev
inline constexpr std::uint32_t GLYPH_RUN = 0x09;   // run index, colour; no path
inline constexpr std::uint32_t KIND_MASK = 0xFF;
inline constexpr std::uint32_t DASHED = 0x100;

// Draw-data words that a kind carries before any dash pattern; 0 for an
// unknown kind.
constexpr std::size_t words(std::uint32_t kind) noexcept {
  switch (kind) {
    case COLOR:
      return 1;
    case LINEAR:
      return 11;
    case RADIAL:
      return 13;
    case SWEEP:
      return 11;
    case IMAGE:
      return 9;
    case BEGIN_CLIP:
      return 3;
    case END_CLIP:
      return 0;
    case BLUR_RRECT:
      return 5;
    case GLYPH_RUN:
      return 2;
    default:
      return 0;
  }
}
}  // namespace draw_tag

// Style words: flags with the miter limit, and the line width.
namespace style_flag {
inline constexpr std::uint32_t STROKE = 1u << 31;
inline constexpr std::uint32_t EVEN_ODD = 1u << 30;
inline constexpr std::uint32_t JOIN_SHIFT = 28;       // 2 bits
inline constexpr std::uint32_t START_CAP_SHIFT = 26;  // 2 bits
inline constexpr std::uint32_t END_CAP_SHIFT = 24;    // 2 bits
inline constexpr std::uint32_t MITER_MASK = 0xFFFF;   // miter limit in 8.8 fixed point
}  // namespace style_flag

// BEGIN_CLIP flags.
namespace clip_flag {
inline constexpr std::uint32_t LUMINANCE_MASK = 1u << 0;
}

struct Transform32 {
  std::array<float, 6> m{1, 0, 0, 1, 0, 0};  // a, b, c, d, e, f
  static Transform32 from(const Affine& t);
  Affine to_affine() const;
  friend bool operator==(const Transform32&, const Transform32&) = default;
};

struct StyleWords {
  std::uint32_t flags_and_miter_limit = 0;
  float line_width = 0.0f;
  friend bool operator==(const StyleWords&, const StyleWords&) = default;
};

// Where a glyph run was inserted into the encoding: the sizes of the path-tag,
// path-data, draw-tag, draw-data, transform and style streams at that moment.
struct StreamOffsets {
  std::array<std::uint64_t, 6> at{};
};

struct GlyphRun {
  FontData font;
  Transform32 transform;
  std::optional<Transform32> glyph_transform;
  std::optional<Transform32> brush_transform;
  float font_size = 16.0f;
  bool hint = false;
  std::uint32_t coords_begin = 0, coords_end = 0;
  Style style = Fill::NonZero;
  std::uint32_t glyphs_begin = 0, glyphs_end = 0;
  StreamOffsets offsets;
};

// Resource patches, in the order of their use in the draw stream.
struct PatchRamp {
  std::uint32_t draw_data_offset = 0;
  std::uint32_t stops_begin = 0, stops_end = 0;
  Extend extend = Extend::Pad;
};
struct PatchGlyphRun {
  std::uint32_t index = 0;
};
struct PatchImage {
  std::uint32_t draw_data_offset = 0;
  Image image;
};
using Patch = std::variant<PatchRamp, PatchGlyphRun, PatchImage>;

struct Resources {
  std::vector<Patch> patches;
  std::vector<ColorStop> color_stops;
  std::vector<Glyph> glyphs;
  std::vector<GlyphRun> glyph_runs;
  std::vector<std::int16_t> normalized_coords;
};

struct Encoding {
  std::vector<std::uint8_t> path_tags;
  std::vector<std::uint32_t> path_data;
  std::vector<std::uint32_t> draw_tags;
  std::vector<std::uint32_t> draw_data;
  std::vector<Transform32> transforms;
  std::vector<StyleWords> styles;
  Resources resources;
  std::uint32_t n_paths = 0;
  std::uint32_t n_path_segments = 0;
  std::uint32_t n_clips = 0;
  std::uint32_t n_open_clips = 0;
  std::uint32_t flags = 0;
};

// ---- the scene ------------------------------------------------------------------

class GlyphRunBuilder;
namespace detail {
struct EncodingAccess;
}

class Scene {
 public:
  void reset();

  // A layer: what is drawn until the matching pop_layer is clipped to `clip`
  // (under `transform`) and composited with `blend` and `alpha`.
  void push_layer(BlendMode blend, float alpha, const Affine& transform, const Shape& clip,
                  Fill clip_rule = Fill::NonZero);
  // A layer whose luminance (times `alpha`) masks what the enclosing layer
  // holds, inside the clip.
  void push_luminance_mask_layer(float alpha, const Affine& transform, const Shape& clip);
  void pop_layer();

  void fill(Fill rule, const Affine& transform, const Brush& brush,
            const std::optional<Affine>& brush_transform, const Shape& shape);
  void stroke(const Stroke& style, const Affine& transform, const Brush& brush,
              const std::optional<Affine>& brush_transform, const Shape& shape);
  // A rounded rectangle blurred by a Gaussian of standard deviation `std_dev`.
  void draw_blurred_rounded_rect(const Affine& transform, const Rect& rect, const Color& color,
                                 double radius, double std_dev);
  // The image into (0, 0, width, height) under `transform`.
  void draw_image(const ImageBrush& image, const Affine& transform);
  GlyphRunBuilder draw_glyphs(const FontData& font);

  // Appends `other` drawn under `transform` (after this scene's own content).
  void append(const Scene& other, const std::optional<Affine>& transform = std::nullopt);

  // Read-only: only the scene's own calls write it, so what they record stays
  // consistent (tests that need a broken one use scene_p.hpp).
  const Encoding& encoding() const { return enc_; }

 private:
  friend class GlyphRunBuilder;
  friend struct detail::EncodingAccess;
  void encode_transform(const Affine& t);
  void encode_style(StyleWords s);
  // Encodes the shape's segments and a PATH tag; false when it has none.
  bool encode_shape(const Shape& shape);
  void discard_path();
  void encode_brush(const Brush& brush, const std::optional<Affine>& brush_transform,
                    std::uint32_t extra_tag_bits);
  void encode_dashes(const Stroke& s);

  Encoding enc_;
  std::optional<Transform32> last_transform_;
  std::optional<StyleWords> last_style_;
  // Whether the reader read the encoding whole and found it sound since its
  // last change (every writer clears it), so that appending it again need
  // not read it again; never set once its streams were written from outside.
  // A scene is written and appended on one thread at a time.
  mutable bool read_whole_ = false;
  bool written_outside_ = false;
};

class GlyphRunBuilder {
 public:
  GlyphRunBuilder& font_size(float size);
  GlyphRunBuilder& transform(const Affine& t);
  GlyphRunBuilder& glyph_transform(const std::optional<Affine>& t);
  GlyphRunBuilder& hint(bool h);
  GlyphRunBuilder& brush(const Color& c);
  GlyphRunBuilder& brush_transform(const std::optional<Affine>& t);
  GlyphRunBuilder& normalized_coords(std::span<const std::int16_t> coords);
  // Records the run; an empty glyph list records nothing.
  void draw(const Style& style, std::span<const Glyph> glyphs);

 private:
  friend class Scene;
  GlyphRunBuilder(Scene& s, FontData f) : scene_(s), font_(std::move(f)) {}
  Scene& scene_;
  FontData font_;
  float size_ = 16.0f;
  Affine transform_;
  std::optional<Affine> glyph_transform_;
  std::optional<Affine> brush_transform_;
  bool hint_ = false;
  Color color_{0, 0, 0, 1};
  std::vector<std::int16_t> coords_;
};

// Packs a straight-alpha colour as premultiplied RGBA8 (red in the low byte).
std::uint32_t pack_premul(const Color& c);
std::uint32_t f32_bits(float f);
float bits_f32(std::uint32_t w);

}  // namespace mirvane::scene
