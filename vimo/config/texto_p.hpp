// Private text helpers of vimo/config.
#pragma once

#include <string>
#include <string_view>

#include "platform/json_reading/text.hpp"

namespace vimo::config::detail {

// Removes characters with the Unicode White_Space property at both ends. Bytes that
// are not valid UTF-8 count as non-space.
std::string_view recortar(std::string_view s);

// The quoted debug form of a text (platform/json_reading).
using platform::json_reading::debug_text;

}  // namespace vimo::config::detail
