#include "sorvek/app_mirvane/cuerpo.hpp"

namespace sorvek::app_mirvane::cuerpo {

// Until the bodies are drawn, every node known to the document has an empty
// one of the height of a value.
std::optional<std::pair<mirvane::compositor::View<modelo::Msg>, float>> de(const modelo::Modelo& m,
                                                                           std::uint64_t id, float,
                                                                           const tema::Tema&) {
  if (m.doc.nodos.find(id) == m.doc.nodos.end()) return std::nullopt;
  return std::pair{mirvane::compositor::View<modelo::Msg>(), 30.0f};
}

}  // namespace sorvek::app_mirvane::cuerpo
