// White space as the expression language sees it: the Unicode White_Space
// property (private to the component).
#pragma once

#include <string_view>

namespace sorvek::expr::detail {

bool es_blanco(char32_t c) noexcept;
// `texto` without white space at either end.
std::string_view recortar(std::string_view texto) noexcept;

}  // namespace sorvek::expr::detail
