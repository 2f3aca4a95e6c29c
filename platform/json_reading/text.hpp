// Text helpers the record readers and their callers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::json_reading {

// Whether the scalar value has the Unicode White_Space property.
bool is_white_space(char32_t c);

// The quoted debug form of a text: "..." with \" \\ \n \r \t \0 and \u{..} for other
// control characters; bytes that are not UTF-8 as \xNN.
std::string debug_text(std::string_view s);

}  // namespace platform::json_reading
