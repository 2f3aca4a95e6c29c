// The arithmetic of scrolling widgets: fling momentum, offset clamping, pull to
// refresh, scroll-bar thumbs and their fade, collapsing headers, smoothing.
//
// Pure functions over 32-bit floats, cheap enough to run every frame. Distances are
// pixels; the fling decay and the fade take seconds. Negative offsets and pulls floor
// at 0 and ratios cap at 1. Every clamp takes max(a, b) = a > b ? a : b and
// min(a, b) = a < b ? a : b, as the processor does: a NaN in the first place falls to
// the second, a NaN in the second place comes out.
#pragma once

#include <array>

namespace mirvane::widgets::scroll {

struct FlingResult {
  float velocity;
  float distance;
  friend bool operator==(const FlingResult&, const FlingResult&) = default;
};

// One step of exponential decay: `decay` is the share of velocity kept per unit of
// time (taken within [1e-6, 1]); a negative `dt` counts as 0 for the velocity. The
// distance is the velocity's integral over the step, or v × dt (dt as given) when
// the decay is 1 within 1e-6.
FlingResult fling_step(float velocity, float dt, float decay) noexcept;

// The offset kept within [0, content − viewport] (0 when the content fits).
float clamp_offset(float offset, float content, float viewport) noexcept;

// pull ÷ threshold within [0, 1]; 0 for a threshold ≤ 0.
float pull_progress(float pull, float threshold) noexcept;

struct ThumbGeometry {
  float length;  // along the track
  float offset;  // of the thumb's start from the track's start
  float ratio;   // content pixels per pixel of thumb travel; 0 when the thumb cannot move
  friend bool operator==(const ThumbGeometry&, const ThumbGeometry&) = default;
};

// A thumb proportional to the visible share, never shorter than 28 pixels nor longer
// than the viewport; the whole track when everything is visible.
ThumbGeometry thumb_geometry(float offset, float content, float viewport) noexcept;

// The header's height after scrolling `scroll`: from max_h down to min_h. A min_h
// above max_h, or a NaN bound, is a broken invariant and ends the process.
float collapsed_height(float scroll, float max_h, float min_h) noexcept;

// How far the header has collapsed, 0..1; 1 when there is nothing to collapse.
float collapse_fraction(float scroll, float max_h, float min_h) noexcept;

// Thumb opacity `t` seconds after the last scroll: 1 up to 1.2 s, then a linear fade
// to 0 over 0.4 s.
float thumb_autohide_alpha(float t) noexcept;

// One smoothing step of `factor` (within [0, 1]) towards `target`, landing on it once
// within half a pixel.
float approach(float current, float target, float factor) noexcept;

// RGBA, channels 0..1.
using Color = std::array<float, 4>;

// Default colours and sizes for a scroll bar.
struct ScrollPalette {
  Color track = {18.0f / 255, 22.0f / 255, 30.0f / 255, 1};
  Color thumb = {46.0f / 255, 54.0f / 255, 70.0f / 255, 1};
  Color thumb_active = {110.0f / 255, 140.0f / 255, 220.0f / 255, 1};  // hovered or dragged
  float bar_width = 10.0f;
  float pull_threshold = 48.0f;  // pull distance at which a refresh triggers
  float idle_alpha = 0.55f;      // thumb opacity while the pointer is elsewhere
  friend bool operator==(const ScrollPalette&, const ScrollPalette&) = default;
};

}  // namespace mirvane::widgets::scroll
