// A laid-out text: lines of shaped glyph runs with their metrics, and the
// cursor geometry that selection needs. A layout is an immutable shared
// value: copying one (a cache hit) only counts a reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/scene/geometry.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/span.hpp"

namespace mirvane::text {

// An underline or strikethrough: `offset` above the baseline (negative
// below it) to the top of the bar, and its thickness.
struct Decoration {
  float offset = 0.0f;
  float thickness = 0.0f;
};

// A run of glyphs of one font and one style, in layout coordinates (origin at
// the top left of the layout, y down).
struct GlyphRun {
  scene::FontData font;
  float font_size = 0.0f;
  std::vector<std::int16_t> coords;  // normalized variation coordinates
  // Synthetic faces: the horizontal shear of a slanted one (x moves by
  // `skew` per unit of height above the baseline) and whether strokes are
  // thickened, both chosen by the font configuration.
  float skew = 0.0f;
  bool embolden = false;
  std::uint32_t glyphs_begin = 0, glyphs_end = 0;      // Layout::glyphs
  std::uint32_t clusters_begin = 0, clusters_end = 0;  // Layout::clusters
  float offset = 0.0f;                                 // pen x where the run starts
  float advance = 0.0f;                                // the run's width
  float baseline = 0.0f;                               // y of the baseline
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  RunBrush brush;  // the style's brush; opaque black in plain layouts
  std::size_t text_start = 0, text_end = 0;
  bool rtl = false;
};

// A shaped cluster: the bytes [start, end) drawn between x and x + width.
struct Cluster {
  std::uint32_t start = 0, end = 0;
  float x = 0.0f;
  float width = 0.0f;
};

struct Line {
  std::size_t text_start = 0, text_end = 0;  // without the line break
  float top = 0.0f;
  float height = 0.0f;
  float baseline = 0.0f;
  float offset = 0.0f;   // x of the line's left edge after alignment
  float advance = 0.0f;  // trailing whitespace included
  float advance_trimmed = 0.0f;
  std::uint32_t runs_begin = 0, runs_end = 0;  // visual order
};

enum class Affinity : std::uint8_t { Downstream, Upstream };

// A position between characters: a byte offset, and at a soft line break
// whether it belongs to the line before (upstream) or after.
struct Cursor {
  std::size_t index = 0;
  Affinity affinity = Affinity::Downstream;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Selection {
  Cursor anchor;
  Cursor focus;
  // The selected bytes, ordered.
  std::size_t start() const { return anchor.index < focus.index ? anchor.index : focus.index; }
  std::size_t end() const { return anchor.index < focus.index ? focus.index : anchor.index; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct LayoutData;

class Layout {
 public:
  Layout();
  explicit Layout(std::shared_ptr<const LayoutData> d) : d_(std::move(d)) {}

  // The widest line without its trailing whitespace; with it; the sum of the
  // line heights.
  float width() const;
  float full_width() const;
  float height() const;

  std::span<const Line> lines() const;
  std::span<const GlyphRun> runs() const;
  std::span<const GlyphRun> runs(const Line& line) const;
  std::span<const scene::Glyph> glyphs(const GlyphRun& run) const;
  std::span<const Cluster> clusters(const GlyphRun& run) const;
  // The text that was shaped: the caller's, with invalid UTF-8 and NUL bytes
  // replaced byte for byte, so every offset means the same in both.
  std::string_view text() const;

  // The position nearest to the point (layout coordinates).
  Cursor cursor_at_point(float x, float y) const;
  // The selection with its focus moved to the point.
  Selection extend_to_point(const Selection& s, float x, float y) const;
  // One rectangle per line and stretch of the selected clusters.
  std::vector<scene::Rect> selection_rects(const Selection& s) const;

  bool same_as(const Layout& o) const { return d_ == o.d_; }
  // What the layout holds in memory, in bytes.
  std::size_t bytes() const;

 private:
  std::shared_ptr<const LayoutData> d_;
};

struct LayoutData {
  std::string text;
  float width = 0.0f;
  float full_width = 0.0f;
  float height = 0.0f;
  std::vector<Line> lines;
  std::vector<GlyphRun> runs;
  std::vector<scene::Glyph> glyphs;
  std::vector<Cluster> clusters;
};

}  // namespace mirvane::text
