#include "mirvane/runtime/desktop/file_drop.hpp"

namespace mirvane::runtime::file_drop {

// Nothing here receives files: the list is released as the call returns.
void Puente::arrastrar(std::vector<std::filesystem::path> /*paths*/) {}

}  // namespace mirvane::runtime::file_drop
