// The click diagnostics of a left press, written while MEDIA_CLICK_DIAG is set.
#pragma once

#include <cstddef>
#include <optional>

#include "mirvane/layout/computed_layout.hpp"

namespace mirvane::runtime::detail {

bool click_diag_on();
void click_diag_start(double x, double y, bool had_cache);
void click_diag_winner(double x, double y, std::size_t idx, const std::optional<layout::Rect>& r,
                       bool on_click, bool on_click_screen, bool over_layer);
void click_diag_no_hit(double x, double y);
void click_diag_over(std::size_t idx, std::size_t subtree_end, const layout::Rect& r);

}  // namespace mirvane::runtime::detail
