// Private text helpers of vimo/config.
#pragma once

#include <string>
#include <string_view>

#include "platform/lectura_json/texto.hpp"

namespace vimo::config::detail {

// Removes characters with the Unicode White_Space property at both ends. Bytes that
// are not valid UTF-8 count as non-space.
std::string_view trim(std::string_view s);

// The quoted debug form of a text (platform/lectura_json).
using platform::lectura_json::debug_texto;

}  // namespace vimo::config::detail
