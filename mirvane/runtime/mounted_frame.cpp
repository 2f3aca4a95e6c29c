/*
 * Reports a failed layout as a fatal error: the step's name, then the error's text.
 */
#include "mirvane/runtime/mounted_frame.hpp"

#include <fmt/core.h>

namespace mirvane::runtime::detail {

void layout_fatal(std::string_view what, const layout::LayoutError& e) {
  platform::fatal::error(fmt::format("{}: {}", what, e.texto()));
}

}  // namespace mirvane::runtime::detail
