#include "mirvane/widgets/scroll/scroll.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/fatal/fatal.hpp"

namespace mirvane::widgets::scroll {

namespace {

// NaN in `a` gives `b` (see the header): the order of the arguments is the rule.
constexpr float max(float a, float b) noexcept { return a > b ? a : b; }
constexpr float min(float a, float b) noexcept { return a < b ? a : b; }

// Appends the shortest form of `v` ("48", "-0.5", "nan").
char* write_number(char* p, char* fin, float v) noexcept { return std::to_chars(p, fin, v).ptr; }

// Formats into a fixed buffer: the failure path allocates nothing either.
[[noreturn]] void bounds_broken(float max_h, float min_h) noexcept {
  std::array<char, 160> buf{};
  char* const fin = buf.data() + buf.size();
  constexpr std::string_view kA = "collapsed_height needs min_h <= max_h, got min_h ";
  constexpr std::string_view kB = " and max_h ";
  char* p = std::copy(kA.begin(), kA.end(), buf.data());
  p = write_number(p, fin, min_h);
  p = std::copy(kB.begin(), kB.end(), p);
  p = write_number(p, fin, max_h);
  platform::fatal::error(std::string_view(buf.data(), static_cast<std::size_t>(p - buf.data())));
}

}  // namespace

FlingResult fling_step(float velocity, float dt, float decay) noexcept {
  const float d = min(1.0f, max(1e-6f, decay));
  const float t = max(dt, 0.0f);
  const float f = std::pow(d, t);
  // Without decay the integral's formula divides 0 by 0: travel at constant speed.
  const float distance =
      std::fabs(d - 1.0f) < 1e-6f ? velocity * dt : (f - 1.0f) * velocity / std::log(d);
  return {velocity * f, distance};
}

float clamp_offset(float offset, float content, float viewport) noexcept {
  return min(max(content - viewport, 0.0f), max(offset, 0.0f));
}

float pull_progress(float pull, float threshold) noexcept {
  if (threshold <= 0.0f) return 0.0f;
  return min(1.0f, max(0.0f, pull / threshold));
}

ThumbGeometry thumb_geometry(float offset, float content, float viewport) noexcept {
  // No content: the thumb fills the track.
  if (content <= 0.0f) return {viewport, 0.0f, 0.0f};
  // Everything visible: the thumb fills the track too.
  const float max_offset = max(content - viewport, 0.0f);
  if (max_offset <= 0.0f) return {viewport, 0.0f, 0.0f};
  // Proportional length, at least 28 pixels, at most the viewport.
  const float min_length = min(viewport, 28.0f);
  const float r = min(1.0f, max(0.0f, viewport / content));
  const float length = min(viewport, max(min_length, r * viewport));
  // Position along what is left of the track.
  const float track = max(viewport - length, 0.0f);
  const float p = min(1.0f, max(0.0f, offset / max_offset));
  // Content travel per pixel of thumb travel.
  const float ratio = track > 0.0f ? max_offset / track : 0.0f;
  return {length, p * track, ratio};
}

float collapsed_height(float scroll, float max_h, float min_h) noexcept {
  if (!(min_h <= max_h)) bounds_broken(max_h, min_h);
  return min(max_h, max(min_h, max_h - max(scroll, 0.0f)));
}

float collapse_fraction(float scroll, float max_h, float min_h) noexcept {
  const float range = max(max_h - min_h, 0.0f);
  if (range <= 0.0f) return 1.0f;
  return min(1.0f, max(scroll, 0.0f) / range);
}

float thumb_autohide_alpha(float t) noexcept {
  if (t <= 1.2f) return 1.0f;
  return min(1.0f, max(0.0f, 1.0f - (t - 1.2f) / 0.4f));
}

float approach(float current, float target, float factor) noexcept {
  const float k = min(1.0f, max(0.0f, factor));
  const float next = current + (target - current) * k;
  return std::fabs(target - next) < 0.5f ? target : next;
}

}  // namespace mirvane::widgets::scroll
