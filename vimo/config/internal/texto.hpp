// Private text helpers of vimo/config.
#pragma once

#include <string>
#include <string_view>

namespace vimo::config::detail {

// Removes characters with the Unicode White_Space property at both ends. Bytes that
// are not valid UTF-8 count as non-space.
std::string_view trim(std::string_view s);

// The quoted debug form of a text: "..." with \" \\ \n \r \t \0 and \u{..} for other
// control characters; bytes that are not UTF-8 as \xNN.
std::string debug_texto(std::string_view s);

}  // namespace vimo::config::detail
