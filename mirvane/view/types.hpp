// Plain value types of the view model: the text and accessibility
// descriptions of a node, what callbacks receive, decorations, geometry,
// clips and masks, and the specs the animation and drag registries read.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/scene/geometry.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/span.hpp"
#include "mirvane/wire_escena/accessible.hpp"

namespace mirvane::view {

using Color = scene::Color;
using text::RunBrush;
using text::TextSpan;

// A byte range drawn in its own colour.
struct TextRun {
  std::size_t start = 0;
  std::size_t end = 0;
  RunBrush brush;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Everything of a node's text that measuring reads: all but its colour and
// its colour runs. The text-measure table holds these. (The special members
// of these records are defined once, in the library, not in every user.)
struct TextMeasure {
  TextMeasure();
  TextMeasure(const TextMeasure&);
  TextMeasure(TextMeasure&&) noexcept;
  TextMeasure& operator=(const TextMeasure&);
  TextMeasure& operator=(TextMeasure&&) noexcept;
  ~TextMeasure();
  std::string text;
  std::optional<unsigned> max_lines;
  bool ellipsis = false;
  std::optional<std::vector<TextSpan>> spans;
  std::optional<std::string> family;
  std::string features;
  std::string variations;
  float size = 0.0f;
  float weight = 400.0f;
  float line_height = 1.2f;
  float letter_spacing = 0.0f;
  float word_spacing = 0.0f;
  float font_width = 100.0f;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool no_wrap = false;
  bool break_anywhere = false;
  std::uint8_t align = 1;  // 0 start, 1 centre, 2 end, 3 justify
  friend bool operator==(const TextMeasure&, const TextMeasure&) = default;
};

// The text of a node. Copies are deep.
struct TextSpec : TextMeasure {
  TextSpec();
  TextSpec(const TextSpec&);
  TextSpec(TextSpec&&) noexcept;
  TextSpec& operator=(const TextSpec&);
  TextSpec& operator=(TextSpec&&) noexcept;
  ~TextSpec();
  Color color;
  std::optional<std::vector<TextRun>> runs;
  friend bool operator==(const TextSpec&, const TextSpec&) = default;
};

// An immutable string shared by reference count: the counts and the
// characters sit in one allocation.
class SharedStr {
 public:
  explicit SharedStr(std::string_view s);
  std::string_view view() const { return {data_.get(), size_}; }
  friend bool operator==(const SharedStr& a, const SharedStr& b) { return a.view() == b.view(); }

 private:
  std::shared_ptr<const char[]> data_;
  std::size_t size_ = 0;
};

enum class Role : std::uint8_t {
  Button = 0,
  TextInput = 1,
  Heading = 2,
  CheckBox = 3,
  Label = 4,
  Link = 5,
  MenuItem = 6,
  Tab = 7,
  Image = 8,
  Slider = 9,
  Group = 10,
  TabList = 11,
  Toolbar = 12,
  MenuBar = 13,
  Menu = 14,
  List = 15,
  ListItem = 16,
  Tree = 17,
  TreeItem = 18,
  Table = 19,
  Row = 20,
  Cell = 21,
  ColumnHeader = 22,
  ProgressBar = 23,
  Alert = 24,
  Status = 25,
  Tooltip = 26,
  Switch = 27,
  Dialog = 28,
  TextArea = 29,
  Terminal = 30,
  Splitter = 31,
  None = 32,  // generic container
};

// A text field's selection as assistive clients read it, in characters:
// where it began and where the caret is (equal: no selection).
struct TextSelection {
  std::uint32_t anchor = 0, caret = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// An assistive client's change of a field's text, in characters: the run
// [from, to) replaced by `text`, the caret after it; without a text, the
// selection set from `from` to the caret at `to`.
struct TextEdit {
  std::uint32_t from = 0, to = 0;
  std::optional<std::string> text;
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// A text assistive clients speak once, now, wherever the focus is; a new
// `serial` asks again.
struct Announcement {
  std::uint64_t serial = 0;
  std::string text;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};

// A slider's number as assistive clients read it (see `View::a11y_set_value`
// for how they move it).
using ValueRange = wire_escena::ValueRange;
// The node a request for a number names when it is the node's own range,
// not a node of the subtree it published.
inline constexpr std::uint32_t kOwnNode = 0xFFFFFFFF;

struct SemanticsSpec {
  SemanticsSpec();
  SemanticsSpec(const SemanticsSpec&);
  SemanticsSpec(SemanticsSpec&&) noexcept;
  SemanticsSpec& operator=(const SemanticsSpec&);
  SemanticsSpec& operator=(SemanticsSpec&&) noexcept;
  ~SemanticsSpec();
  std::optional<bool> checked;
  std::optional<bool> pressed;
  std::optional<bool> expanded;
  std::optional<bool> disabled;
  std::optional<bool> read_only;
  std::optional<bool> required;
  std::optional<bool> hidden;
  std::optional<bool> focused;
  std::optional<bool> selected;  // an item that can be selected: whether it is
  std::optional<bool> invalid;   // its value or entry is in error
  std::optional<TextSelection> text_selection;
  std::optional<Announcement> announce;
  std::optional<SharedStr> label;
  std::optional<SharedStr> description;
  std::optional<SharedStr> value;
  std::optional<ValueRange> range;
  Role role = Role::None;
  friend bool operator==(const SemanticsSpec&, const SemanticsSpec&) = default;
};

// The node's laid-out rectangle, as the layout computed it.
using PaintRect = layout::Rect;

enum class DragPhase : std::uint8_t { Move = 0, End = 1 };
enum class GesturePhase : std::uint8_t { Start = 0, Change = 1, End = 2 };

// The size a layout builder's node received in the first layout pass.
struct Constraints {
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const Constraints&, const Constraints&) = default;
};

enum class CursorKind : std::uint8_t {
  Default = 0,
  Pointer = 1,
  Text = 2,
  Crosshair = 3,
  Move = 4,
  Grab = 5,
  Grabbing = 6,
  NotAllowed = 7,
  Copy = 8,
  NoDrop = 9,
  Wait = 10,
  Progress = 11,
  Help = 12,
  ColResize = 13,
  RowResize = 14,
  EwResize = 15,
  NsResize = 16,
  NeswResize = 17,
  NwseResize = 18,
  ZoomIn = 19,
  ZoomOut = 20,
  None = 21,  // the node sets no cursor
};

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Shadow {
  Color color;
  double blur = 0.0;  // standard deviation
  Vec2 offset;
  double spread = 0.0;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Border {
  Color color;
  double width = 0.0;
  friend bool operator==(const Border&, const Border&) = default;
};

// Filter operations, in their tag order.
struct Blur {
  float std_dev = 0.0f;
  friend bool operator==(const Blur&, const Blur&) = default;
};
struct ColorMatrix {
  std::array<float, 20> m{};  // four rows of four factors and a bias
  friend bool operator==(const ColorMatrix&, const ColorMatrix&) = default;
};
struct DropShadow {
  Shadow shadow;
  friend bool operator==(const DropShadow&, const DropShadow&) = default;
};
using FilterOp = std::variant<Blur, ColorMatrix, DropShadow>;

enum class ImageFit : std::uint8_t { Contain = 0, Cover = 1, Fill = 2, Natural = 3 };

struct TransformOrigin {
  Vec2 offset;              // pixels
  Vec2 fraction{0.5, 0.5};  // of the node's size
  friend bool operator==(const TransformOrigin&, const TransformOrigin&) = default;
};

struct Sticky {
  std::optional<float> top, right, bottom, left;
  friend bool operator==(const Sticky&, const Sticky&) = default;
};

// ---- clips -------------------------------------------------------------------

struct Insets {
  float top = 0.0f, right = 0.0f, bottom = 0.0f, left = 0.0f;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// A length of pixels plus a percentage of the box's width or height.
struct PctLength {
  float px = 0.0f;
  float pct = 0.0f;
  friend bool operator==(const PctLength&, const PctLength&) = default;
};

enum class ShapeRadiusKind : std::uint8_t {
  Length = 0,
  ClosestSide = 1,
  FarthestSide = 2,
  ClosestSideAxis = 3,
  FarthestSideAxis = 4,
};

// A radius of an elliptical clip. `kind` is kept as a float and read by
// truncation (see `kind_of`).
struct ShapeRadius {
  float px = 0.0f;
  float pct_width = 0.0f;
  float pct_height = 0.0f;
  float pct_diagonal = 0.0f;  // of the diagonal divided by √2
  float kind = 0.0f;
  friend bool operator==(const ShapeRadius&, const ShapeRadius&) = default;
};
// Truncated toward zero; NaN reads as 0 and values past 3 as FarthestSideAxis.
ShapeRadiusKind kind_of(const ShapeRadius& r);

struct ClipEllipse {
  PctLength cx, cy;
  ShapeRadius rx, ry;
  friend bool operator==(const ClipEllipse&, const ClipEllipse&) = default;
};

struct ClipPoint {
  PctLength x, y;
  friend bool operator==(const ClipPoint&, const ClipPoint&) = default;
};

struct ClipPolygon {
  std::vector<ClipPoint> points;
  scene::Fill rule = scene::Fill::NonZero;
  friend bool operator==(const ClipPolygon&, const ClipPolygon&) = default;
};

// SVG path data text.
struct ClipPath {
  std::string data;
  scene::Fill rule = scene::Fill::NonZero;
  friend bool operator==(const ClipPath&, const ClipPath&) = default;
};

// ---- masks -------------------------------------------------------------------

enum class MaskCompose : std::uint8_t { Add = 0, Subtract = 1, Intersect = 2, Exclude = 3 };

enum class MaskLengthKind : std::uint32_t { Auto = 0, Px = 1, Percent = 2 };

struct MaskLength {
  MaskLengthKind kind = MaskLengthKind::Auto;
  float value = 0.0f;
  friend bool operator==(const MaskLength&, const MaskLength&) = default;
};

struct MaskSize {
  struct Explicit {
    MaskLength width, height;
    friend bool operator==(const Explicit&, const Explicit&) = default;
  };
  struct Natural {
    friend bool operator==(const Natural&, const Natural&) = default;
  };
  struct Cover {
    friend bool operator==(const Cover&, const Cover&) = default;
  };
  struct Contain {
    friend bool operator==(const Contain&, const Contain&) = default;
  };
  std::variant<Explicit, Natural, Cover, Contain> kind;
  friend bool operator==(const MaskSize&, const MaskSize&) = default;
};

struct MaskPlacement {
  std::optional<Insets> area_inset;
  std::optional<Insets> image_inset;
  MaskLength position_x, position_y;
  MaskSize size;
  bool repeat_x = false;
  bool repeat_y = false;
  bool alpha_mode = false;  // mask by alpha instead of luminance
  friend bool operator==(const MaskPlacement&, const MaskPlacement&) = default;
};

struct MaskLayer {
  scene::ImageBrush brush;
  MaskCompose compose = MaskCompose::Add;
};

// ---- specs of the animation, hero, ripple and drag registries ----------------

using Duration = std::chrono::nanoseconds;
// Progress in [0, 1] to the eased value.
using Easing = float (*)(float);
float ease_identity(float t);

struct AnimSpec {
  std::uint64_t key = 0;
  bool enter = false;
  bool exit = false;
  std::optional<scene::Affine> enter_from;
  std::optional<scene::Affine> exit_to;
  Duration duration{};
  Easing easing = ease_identity;
  std::optional<std::uint64_t> swap_key;
  bool swap_fade = false;
  bool swap_under = false;
  bool ghost_hold = false;
  friend bool operator==(const AnimSpec&, const AnimSpec&) = default;
};

struct SizeAnimSpec {
  std::uint64_t key = 0;
  Easing easing = ease_identity;
  Duration duration{};
  friend bool operator==(const SizeAnimSpec&, const SizeAnimSpec&) = default;
};

struct HeroSpec {
  std::uint64_t key = 0;
  Easing easing = ease_identity;
  Duration duration{};
  friend bool operator==(const HeroSpec&, const HeroSpec&) = default;
};

struct RippleSpec {
  Color color;
  std::uint64_t key = 0;
  Duration duration{};
  friend bool operator==(const RippleSpec&, const RippleSpec&) = default;
};

// What a dragged node carries to the drag machinery.
struct CargaArrastre {
  std::string etiqueta;
  std::uint64_t count = 0;
  std::vector<std::string> paths;  // file paths handed to drag-out
  friend bool operator==(const CargaArrastre&, const CargaArrastre&) = default;
};

}  // namespace mirvane::view

// A widget's accessible subtree.
namespace mirvane::view {
using wire_escena::ArbolAccesible;
}
