// Pieces shared by the document's source files (private to sorvek/core).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"

namespace sorvek::core::detail {

// The source of the first cable into each (target, pin), in cable order,
// built once so that lookups inside loops over nodes stay cheap. Borrows the
// cables' texts: valid while the cable list is not changed.
class IndiceEntradas {
 public:
  explicit IndiceEntradas(const std::vector<doc::Arista>& aristas);
  std::optional<std::uint64_t> fuente(std::uint64_t a, std::string_view pin) const;

 private:
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::string_view, std::uint64_t>>> m_;
};

// The heads of a document: its nodes that feed no cable, ascending.
std::vector<std::uint64_t> cabezas(const doc::DocSorvek& d);

// The document's catalogue built from the definitions in list order.
expr::Catalogo catalogo_de(const std::vector<doc::DefUnidad>& unidades);

// What a document's definitions give, kept while they stay the same.
struct UnidadesLeidas {
  // The definitions the rest was built from, shared with the document while
  // they are its own.
  doc::ListaUnidades fuente;
  expr::Catalogo catalogo;
  // The first definition left out of the catalogue: its position and error.
  std::optional<std::pair<std::size_t, expr::ErrorSorvek>> primer_fallo;
  // The position of each symbol's first definition.
  std::optional<std::size_t> lugar_de(std::string_view simbolo) const {
    return lugar.buscar(simbolo, simbolo_de());
  }
  // Position `i` of `fuente` under its symbol, unless one is there already.
  void poner_lugar(std::size_t i) { (void)lugar.poner(i, simbolo_de()); }
  void reservar_lugares(std::size_t n) { lugar.reservar(n, simbolo_de()); }

 private:
  struct Simbolo {
    const doc::ListaUnidades* fuente;
    const std::string& operator()(std::size_t i) const { return (*fuente)[i].simbolo; }
  };
  Simbolo simbolo_de() const noexcept { return {&fuente}; }
  expr::IndiceTextos lugar;
};

std::shared_ptr<UnidadesLeidas> leer_unidades(const doc::ListaUnidades& unidades);

}  // namespace sorvek::core::detail
