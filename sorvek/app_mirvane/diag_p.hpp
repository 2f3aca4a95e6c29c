#pragma once

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::diag::detail {

// `volcar` against any path.
void volcar_en(const char* ruta, const modelo::Modelo& m);

}  // namespace sorvek::app_mirvane::diag::detail
