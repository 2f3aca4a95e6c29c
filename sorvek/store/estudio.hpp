// Studies of a node for the charts: its value while one knob runs over its
// range (a sweep), and its gradient over a grid of two knobs (a field). Each
// works on its own copy of the document and never reports errors: a study
// that cannot be made gives none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/expr.hpp"

namespace sorvek::store::estudio {

using Nodos = decltype(core::doc::DocSorvek::nodos);

// (lower, upper, effective step), all read in the unit `min` is shown in.
std::optional<std::tuple<double, double, double>> rango(const Nodos& nodos, std::uint64_t id);
// Sets a knob's value to `x` in the unit its `min` is shown in.
bool fijar(Nodos& nodos, std::uint64_t id, double x);
bool depende_de(const core::doc::DocSorvek& d, std::uint64_t objetivo, std::uint64_t fuente);
// The target's shown value with the knob at `x`, after a full evaluation.
std::optional<double> evaluar_con(core::doc::DocSorvek& d, std::uint64_t perilla, double x,
                                  std::uint64_t objetivo);

// At least two (knob position, value) points, in increasing position.
std::optional<std::vector<std::pair<double, double>>> barrido(const core::doc::DocSorvek& d,
                                                              std::uint64_t perilla,
                                                              std::uint64_t objetivo,
                                                              std::size_t n);
// (u, v), nx·ny entries each, rows following the second knob.
std::optional<std::pair<std::vector<float>, std::vector<float>>> campo(
    const core::doc::DocSorvek& d, std::uint64_t kx, std::uint64_t ky, std::uint64_t objetivo,
    std::size_t nx, std::size_t ny);

// The node's expression with every input written out down to the knobs,
// which stay as variables under their own names. None when an input is not a
// knob, constant or expression, when a knob feeds a pin of another name, on
// a loop, or beyond kProfundidadMaxima levels of inlining.
std::optional<expr::Expr> expr_inlineada(const core::doc::DocSorvek& d, std::uint64_t id,
                                         std::set<std::uint64_t>& visitados);
std::optional<expr::Expr> sustituir(const core::doc::DocSorvek& d, std::uint64_t id,
                                    const expr::Expr& e, std::set<std::uint64_t>& visitados);
std::optional<double> eval_en(const expr::Expr& e, const expr::Mapa& mapa);
inline constexpr std::size_t kProfundidadMaxima = 256;

}  // namespace sorvek::store::estudio
