// UTF-8 helpers the record readers and their callers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::lectura_json {

// Decodes one UTF-8 sequence at s[i] (i < s.size()); returns its length and stores the
// scalar value in `out`, or returns 0 when the bytes there are not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decodificar_utf8(std::string_view s, std::size_t i, char32_t& out);

// Whether the scalar value has the Unicode White_Space property.
bool es_espacio_blanco(char32_t c);

// The quoted debug form of a text: "..." with \" \\ \n \r \t \0 and \u{..} for other
// control characters; bytes that are not UTF-8 as \xNN.
std::string debug_texto(std::string_view s);

}  // namespace platform::lectura_json
