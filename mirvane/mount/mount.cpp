#include "mirvane/mount/mount.hpp"

#include "platform/fatal/fatal.hpp"

namespace mirvane::mount {

view::TextMeasure text_measure_of(const view::TextSpec& t) {
  return static_cast<const view::TextMeasure&>(t);
}

namespace detail {

void layout_failure(std::string_view what, const layout::LayoutError& e) {
  std::string text(what);
  text += ": ";
  text += e.texto();
  platform::fatal::error(text);
}

void layout_failure(std::string_view what, platform::flexlayout::Error e) {
  layout_failure(what, layout::LayoutError::from(e));
}

}  // namespace detail
}  // namespace mirvane::mount
