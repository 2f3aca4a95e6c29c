// Text helpers of the store (private to sorvek/store).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek::store::detail {

// Without Unicode white space (the White_Space property) at either end.
std::string_view recortar(std::string_view texto) noexcept;

// Outside text is refused where it is not UTF-8, never repaired: the offset of
// the first byte that does not begin a well-formed sequence (overlong forms,
// surrogates and values past U+10FFFF included), or none for UTF-8 text.
std::optional<std::size_t> primer_byte_invalido(std::string_view texto) noexcept;
// What a reader says of such a line, the offset counted from 0.
std::string texto_no_utf8(std::size_t byte);

// Without the UTF-8 byte-order mark some editors put at the start of a file;
// only a mark at the very start is dropped.
std::string_view sin_marca_de_orden(std::string_view texto) noexcept;

}  // namespace sorvek::store::detail
