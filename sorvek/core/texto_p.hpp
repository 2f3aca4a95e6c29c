// Small text helpers of the document core (private to sorvek/core).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek::core::detail {

// Without Unicode white space (the White_Space property) at either end.
std::string_view recortar(std::string_view texto) noexcept;
// Alphabetic, numeric (Nd, Nl, No) or the underscore.
bool es_de_palabra(char32_t c) noexcept;
// A text between double quotes with the escapes of error messages.
std::string citado(std::string_view texto);

}  // namespace sorvek::core::detail
