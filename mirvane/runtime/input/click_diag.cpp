/*
 * Writes the trace of how a left press is resolved, through the platform's notice writer: the
 * start, the over-layer candidates, then a winner or no hit. The writers do not test the switch
 * themselves, so callers ask click_diag_on first.
 */
#include "mirvane/runtime/input/click_diag.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime {

namespace detail {

bool click_diag_on() {
  // The static is initialised once, on the first call, so changing the variable later in the
  // process has no effect.
  static const bool on =
      platform::environment::present(platform::environment::variable("MEDIA_CLICK_DIAG"));
  return on;
}

void click_diag_start(double x, double y, bool had_cache) {
  platform::aviso::write("[click-diag] handle_left_press cursor=({:.0f},{:.0f}) cache={}", x, y,
                         had_cache ? "vigente" : "frío→reconstruido");
}

void click_diag_winner(double x, double y, std::size_t idx, const std::optional<layout::Rect>& r,
                       bool on_click, bool on_click_screen, bool over_layer) {
  // A node may have no rectangle, which prints as None. Doubled braces are fmt's escape for
  // literal ones: x 1.5 gives "Some(Rect { x: 1.5, ...".
  const std::string rect =
      r ? fmt::format("Some(Rect {{ x: {}, y: {}, w: {}, h: {} }})", r->x, r->y, r->w, r->h)
        : std::string("None");
  platform::aviso::write(
      "[click-diag] cursor=({:.0f},{:.0f}) GANA idx={} rect={} on_click={} on_click_screen={} "
      "over_layer={}",
      x, y, idx, rect, on_click, on_click_screen, over_layer);
}

void click_diag_no_hit(double x, double y) {
  platform::aviso::write("[click-diag] cursor=({:.0f},{:.0f}) sin hit", x, y);
}

void click_diag_over(std::size_t idx, std::size_t subtree_end, const layout::Rect& r) {
  // The text asserts that the rectangle contains the cursor, but nothing here tests it; call this
  // only after that check has passed.
  platform::aviso::write(
      "[click-diag]   over idx={} subtree_end={} rect=({:.0f},{:.0f},{:.0f},{:.0f}) → contiene el "
      "cursor",
      idx, subtree_end, r.x, r.y, r.w, r.h);
}

}  // namespace detail

}  // namespace mirvane::runtime
