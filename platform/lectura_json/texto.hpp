// Text helpers the record readers and their callers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::lectura_json {

// Whether the scalar value has the Unicode White_Space property.
bool es_espacio_blanco(char32_t c);

// The quoted debug form of a text: "..." with \" \\ \n \r \t \0 and \u{..} for other
// control characters; bytes that are not UTF-8 as \xNN.
std::string debug_texto(std::string_view s);

}  // namespace platform::lectura_json
