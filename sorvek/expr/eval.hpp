// The evaluator: an expression tree to a value. Free names are asked of a
// resolver, so one evaluator serves document nodes (names are their cables),
// texts with no names at all, and field studies that bind knob values.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sorvek/expr/cadena.hpp"
#include "sorvek/expr/expr.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr {

// The evaluator's name lookup. The answer is an independent copy of the
// bound value; the evaluator only reads the resolver.
class Resolvedor {
 public:
  virtual ~Resolvedor() = default;
  virtual std::optional<Valor> valor(std::string_view nombre) const = 0;

 protected:
  Resolvedor() = default;
  Resolvedor(const Resolvedor&) = default;
  Resolvedor& operator=(const Resolvedor&) = default;
};

// Knows no names.
class SinVariables final : public Resolvedor {
 public:
  std::optional<Valor> valor(std::string_view) const override { return std::nullopt; }
};

// Names bound to values, ordered by their bytes and matched exactly (no case
// folding). Built from the empty map by chaining `con`.
class Mapa final : public Resolvedor {
 public:
  std::optional<Valor> valor(std::string_view nombre) const override;
  // The map with `nombre` bound to `v`, replacing an earlier binding.
  Mapa con(std::string_view nombre, Valor v) &&;
  Mapa con(std::string_view nombre, Valor v) const&;

  const std::map<std::string, Valor, std::less<>>& valores() const noexcept { return valores_; }

 private:
  std::map<std::string, Valor, std::less<>> valores_;
};

namespace eval {

// Evaluates left to right, depth first; the first error ends it. Chains of
// binary operators (long sums, products) evaluate at any length; other
// nesting deeper than kProfundidadMaxima fails with Desbordamiento instead
// of exhausting the stack.
ResultadoValor evaluar(const Expr& expr, const Resolvedor& resolvedor);
// The same for the tree a chain was taken from.
ResultadoValor evaluar(const Cadena& cadena, const Resolvedor& resolvedor);
// Parses `texto` with the user units of `catalogo` and evaluates it.
ResultadoValor calcular_con(std::string_view texto, const Resolvedor& resolvedor,
                            const Catalogo& catalogo);
// The same with no user units.
ResultadoValor calcular(std::string_view texto, const Resolvedor& resolvedor);

}  // namespace eval

}  // namespace sorvek::expr
