// Publishing the application's items to the desktop, where a person could
// find them beside other programs' items and take the actions they offer.
// This platform's desktop keeps no such list: `publicar_presencia` releases
// the items and does nothing else, and nothing in the program calls it.
#pragma once

#include <vector>

#include "mirvane/plaza/plaza.hpp"

namespace mirvane::runtime::plaza {

// Publishes `items` to the desktop.
void publicar_presencia(std::vector<::mirvane::plaza::Artefacto> items);

}  // namespace mirvane::runtime::plaza
