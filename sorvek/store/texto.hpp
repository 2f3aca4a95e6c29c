// Text helpers of the store (private to sorvek/store).
#pragma once

#include <string_view>

namespace sorvek::store::detalle {

// Without Unicode white space (the White_Space property) at either end.
std::string_view recortar(std::string_view texto) noexcept;

}  // namespace sorvek::store::detalle
