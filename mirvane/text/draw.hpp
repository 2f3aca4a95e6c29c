// Drawing laid-out text into the 2D scene, and measuring text without a
// view node.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirvane/scene/geometry.hpp"
#include "mirvane/scene/scene.hpp"
#include "mirvane/text/layout.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {

// Each glyph run of the layout with `brush`, its underline and strikethrough
// bars spanning the run's advance, under `transform`.
void draw_layout_brush_xf(scene::Scene& scene, const Layout& layout, const scene::Brush& brush,
                          const scene::Affine& transform);
void draw_layout_xf(scene::Scene& scene, const Layout& layout, const scene::Color& color,
                    const scene::Affine& transform);
void draw_layout(scene::Scene& scene, const Layout& layout, const scene::Color& color, double x,
                 double y);
// Each glyph run, and its bars, in the run's own brush.
void draw_layout_runs_xf(scene::Scene& scene, const Layout& layout, const scene::Affine& transform);
void draw_layout_runs(scene::Scene& scene, const Layout& layout, double x, double y);

scene::Color color_of(const RunBrush& b);

// A one-shot text: laid out as a plain cached layout with weight 400 and no
// decorations, spacing, features or variations.
struct TextBlock {
  std::string_view text;
  std::optional<std::string> family;
  std::optional<float> max_width;
  scene::Color color;
  double x = 0.0, y = 0.0;  // the layout's top left
  float size = 16.0f;
  float line_height = 1.2f;
  bool italic = false;
  std::uint8_t align = ALIGN_START;
};

Layout layout_block(TypesetterParley& ts, const TextBlock& block);
void draw_block(scene::Scene& scene, TypesetterParley& ts, const TextBlock& block);

struct Measure {
  float width = 0.0f;
  float height = 0.0f;
};
// The block's width (widest line without trailing whitespace) and height.
Measure measure(TypesetterParley& ts, const TextBlock& block);

// The width of one line of `text` in the default family, trailing blanks
// not counted; 0 for an empty text.
float text_width_with(TypesetterParley& ts, std::string_view text, float size);
// The same with the calling thread's own typesetter (`MEASURE_TS`), made on
// its first use. A call from inside another on the same thread, or during
// thread exit, cannot measure and gives 0 (see `measure_ts_available`).
float text_width(std::string_view text, float size);
// Whether `text_width` can measure on this thread right now.
bool measure_ts_available();

}  // namespace mirvane::text
