// Character and measuring helpers shared by the field's measuring and the
// multi-line area. The editor's text is valid UTF-8, so a character starts
// at every byte that is not a continuation byte.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::widgets::text_input::detail {

inline bool continuacion(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// Byte offset after the first `n` characters (the whole text when shorter).
std::size_t bytes_de(std::string_view s, std::size_t n);
std::size_t caracteres(std::string_view s);
// The last character and the byte where it starts; the text is not empty.
std::pair<char32_t, std::size_t> ultimo_caracter(std::string_view s);

// The width of `texto` laid out once by `ts`, without a width limit.
float medir_ts(text::TypesetterParley& ts, std::string_view texto, float tamano,
               const std::optional<std::string>& familia);
// The width of the first `n` characters by `medir`; a prefix ending in
// white space is measured with a "0" after it, less the "0", because the
// layout leaves trailing white space out.
float ancho_prefijo(std::string_view texto, std::size_t n,
                    const std::function<float(std::string_view)>& medir);

}  // namespace mirvane::widgets::text_input::detail
