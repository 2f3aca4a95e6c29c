#include "mirvane/runtime/desktop/plaza.hpp"

namespace mirvane::runtime::plaza {

// Nowhere to publish: the items are released as the call returns.
void publicar_presencia(std::vector<::mirvane::plaza::Artefacto> /*items*/) {}

}  // namespace mirvane::runtime::plaza
