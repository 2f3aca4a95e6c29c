// Measuring helpers shared by the field's measuring and the multi-line area.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::widgets::text_input::detail {

// The width of `texto` laid out once by `ts`, without a width limit.
float measure_typesetter(text::TypesetterParley& ts, std::string_view texto, float tamano,
                         const std::optional<std::string>& familia);
// The width of the first `n` characters by `medir`; a prefix ending in
// white space is measured with a "0" after it, less the "0", because the
// layout leaves trailing white space out.
float prefix_width(std::string_view texto, std::size_t n,
                   const std::function<float(std::string_view)>& medir);

}  // namespace mirvane::widgets::text_input::detail
