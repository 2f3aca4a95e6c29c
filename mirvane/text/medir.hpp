// Measuring a text that arrives in wire form.
#pragma once

#include <optional>
#include <string_view>

#include "mirvane/text/typesetter.hpp"
#include "mirvane/wire_escena/text.hpp"

namespace mirvane::text::medir {

struct WireMeasure {
  float width = 0.0f;       // without trailing whitespace
  float full_width = 0.0f;  // with it
  float height = 0.0f;
};

// Styled ranges go through `layout_spans` (the request's line limit, spacing
// and font width are then not used), otherwise `layout_clamped` with every
// field. `no_wrap` is the caller's to apply through `max_width`.
WireMeasure medir_peticion(TypesetterParley& ts, std::string_view text,
                           const wire_escena::TextoWire& req, std::optional<float> max_width);

}  // namespace mirvane::text::medir
