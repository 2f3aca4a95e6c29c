// Small text helpers of the document core (private to sorvek/core).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek::core::detalle {

// Without Unicode white space (the White_Space property) at either end.
std::string_view recortar(std::string_view texto) noexcept;
// The next code point of UTF-8 `s` at byte `i`, advancing `i`; U+FFFD for a
// malformed sequence (one byte consumed).
char32_t siguiente(std::string_view s, std::size_t& i) noexcept;
// The code point that ends at byte `fin` (exclusive).
char32_t anterior(std::string_view s, std::size_t fin) noexcept;
// Alphabetic, numeric (Nd, Nl, No) or the underscore.
bool es_de_palabra(char32_t c) noexcept;
// A text between double quotes with the escapes of error messages.
std::string citado(std::string_view texto);

}  // namespace sorvek::core::detalle
