// Evaluating a canvas document: every node in dependency order, a knob's
// schedule alone, one time step of the delays, and a document used as a
// subgraph with values bound to its pins. Evaluation never fails as a whole:
// each node holds a value or its own error.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/core/mapa.hpp"
#include "sorvek/core/origen.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::core::detail {
class IndiceEntradas;
}

namespace sorvek::core::eval {

namespace error_nodo {
struct Expresion {
  expr::ErrorSorvek error;
  friend bool operator==(const Expresion&, const Expresion&) = default;
};
struct PinSinCable {
  std::string pin;
  friend bool operator==(const PinSinCable&, const PinSinCable&) = default;
};
struct AguasArriba {
  std::uint64_t nodo = 0;
  friend bool operator==(const AguasArriba&, const AguasArriba&) = default;
};
struct Subgrafo {
  std::string mensaje;
  friend bool operator==(const Subgrafo&, const Subgrafo&) = default;
};
}  // namespace error_nodo

struct ErrorNodo {
  using Variante = std::variant<error_nodo::Expresion, error_nodo::PinSinCable,
                                error_nodo::AguasArriba, error_nodo::Subgrafo>;
  Variante v;

  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, ErrorNodo>>>
  ErrorNodo(V&& x) : v(std::forward<V>(x)) {}  // NOLINT: a variant is an error

  // An error of the node itself (expression or subgraph), not of its inputs.
  bool es_propio() const noexcept {
    return std::holds_alternative<error_nodo::Expresion>(v) ||
           std::holds_alternative<error_nodo::Subgrafo>(v);
  }
  std::string texto() const;
  friend bool operator==(const ErrorNodo&, const ErrorNodo&) = default;
};

using Resultado = platform::Result<expr::Valor, ErrorNodo>;

struct Estado {
  mapa::Mapa<std::uint64_t, Resultado> resultados;
  // The provenance of each node with a result, but for those derived from
  // no input (an expression of literals, as most typed lines are): a node
  // with a result and no entry here holds that one, and a large document
  // keeps no entry for those. Written through `poner_origen`.
  mapa::Mapa<std::uint64_t, origen::Origen> origenes;
  std::map<std::uint64_t, expr::Valor> retenidos;  // only `avanzar` writes it
  std::uint64_t pasos = 0;

  // The latest result of node `id`, or null.
  const Resultado* valor(std::uint64_t id) const;
  // The provenance of node `id`, or null when it has no result.
  const origen::Origen* origen(std::uint64_t id) const;
  // `o` as the provenance of node `id`: one derived from no input leaves no
  // entry.
  void poner_origen(std::uint64_t id, origen::Origen o);
  // Nodes whose result is an error of their own, ascending.
  std::vector<std::uint64_t> culpables() const;

  // Every node in dependency order (ascending ids when a loop no delay breaks
  // blocks the order); held delay values and the step count stay.
  void evaluar_todo(const doc::DocSorvek& d);
  // Only the schedule of the change, stopping at delays; the number of
  // nodes evaluated (the size of `DocSorvek::agenda_desde`).
  std::size_t recalcular(const doc::DocSorvek& d, const std::vector<std::uint64_t>& cambiados);
  // One node against the current entries; the state is not changed.
  std::pair<Resultado, origen::Origen> evaluar_nodo(const doc::DocSorvek& d,
                                                    std::uint64_t id) const;
  // Every delay's input read first, then all stored; then `evaluar_todo`.
  void avanzar(const doc::DocSorvek& d);

  // Provenance collapsed to its weakest leaf; ends on loops through delays.
  std::optional<origen::Origen> origen_efectivo(std::uint64_t id) const;
  origen::Origen colapsar(origen::Origen o) const;
  bool subarbol_tiene_origen_declarado(std::uint64_t id) const;

  friend bool operator==(const Estado&, const Estado&) = default;
};

using Ligaduras = std::vector<std::pair<std::string, expr::Valor>>;

// A copy of `d` with one named constant per binding, wired by name, then
// evaluated in a new state.
Estado evaluar_subgrafo_con(const doc::DocSorvek& d, const Ligaduras& entradas);

// Subgraphs nested deeper than this, counting from the document evaluated,
// fail with a subgraph error in place of the value.
inline constexpr std::size_t kSubgrafosAnidados = 64;

// The resolver of an expression node: the value flowing into each of its
// pins.
class Entradas final : public expr::Resolvedor {
 public:
  Entradas(const doc::DocSorvek& d, const Estado& estado, std::uint64_t nodo,
           const detail::IndiceEntradas* indice = nullptr)
      : doc_(&d), estado_(&estado), nodo_(nodo), indice_(indice) {}
  std::optional<expr::Valor> valor(std::string_view nombre) const override;

 private:
  const doc::DocSorvek* doc_;
  const Estado* estado_;
  std::uint64_t nodo_;
  const detail::IndiceEntradas* indice_;
};

}  // namespace sorvek::core::eval
