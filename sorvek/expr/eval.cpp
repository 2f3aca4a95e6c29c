#include "sorvek/expr/eval.hpp"

#include <array>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/sobrecarga_p.hpp"

namespace sorvek::expr {

std::optional<Valor> Mapa::valor(std::string_view nombre) const {
  auto it = valores_.find(nombre);
  if (it == valores_.end()) return std::nullopt;
  return it->second;
}

Mapa Mapa::con(std::string_view nombre, Valor v) && {
  valores_.insert_or_assign(std::string(nombre), std::move(v));
  return std::move(*this);
}

Mapa Mapa::con(std::string_view nombre, Valor v) const& {
  Mapa copia = *this;
  return std::move(copia).con(nombre, std::move(v));
}

namespace eval {

namespace {

ResultadoValor desbordamiento() { return platform::Err(error::Desbordamiento{}); }

Valor verdad(bool b) { return Valor::numero(Magnitud::entero(b ? 1 : 0)); }

ResultadoValor comparacion(OpComparacion op, const Valor& a, const Valor& b) {
  PLATFORM_TRY(const auto o, Valor::comparar(a, b));
  return verdad(se_cumple(op, o));
}

ResultadoValor combinar(OpBin op, Valor a, Valor b) {
  const ClaseOp clase = clase_de(op);
  if (const auto* c = std::get_if<OpComparacion>(&clase)) return comparacion(*c, a, b);
  switch (std::get<OpAritmetica>(clase)) {
    case OpAritmetica::Suma:
      return Valor::suma(a, b);
    case OpAritmetica::Resta:
      return Valor::resta(a, b);
    case OpAritmetica::Mult:
      return Valor::mult(a, b);
    case OpAritmetica::Div:
      return Valor::div(a, b);
    case OpAritmetica::Pot:
      return Valor::pot(a, b);
    case OpAritmetica::Mod: {
      const std::array<Valor, 2> par{std::move(a), std::move(b)};
      return escalar::aplicar("mod", par);
    }
  }
  __builtin_unreachable();
}

ResultadoValor unaria(OpUn op, Valor v) {
  switch (op) {
    case OpUn::Mas:
      return v;
    case OpUn::Neg:
      return v.neg();
    // A hundredth, with the dimension and display unit kept: a quotient by a
    // plain number (so 10 km/h % is exactly 0.1 km/h).
    case OpUn::Porciento:
      return Valor::div(v, Valor::numero(Magnitud::entero(100)));
  }
  return v;
}

class Evaluador {
 public:
  explicit Evaluador(const Resolvedor& r) noexcept : resolvedor_(r) {}

  // `nivel` counts the recursive calls above this node; left operands of a
  // chain of binary operators share their chain's level.
  ResultadoValor evaluar(const Expr& e, std::size_t nivel) {
    if (nivel > kProfundidadMaxima) return desbordamiento();
    return std::visit(detail::Sobrecarga{
                          [](const Expr::Literal& l) -> ResultadoValor {
                            Valor v = l.valor;
                            v.escala = false;  // a mark of the tree, not of values
                            return v;
                          },
                          [&](const Expr::Variable& v) { return variable(v); },
                          [&](const Expr::Unaria& u) {
                            auto v = evaluar(*u.hijo, nivel + 1);
                            if (!v) return v;
                            return unaria(u.op, std::move(*v));
                          },
                          [&](const Expr::Binaria&) { return cadena(e, nivel); },
                          [&](const Expr::Llamada& ll) { return llamada(ll, nivel); },
                          [&](const Expr::En& en) {
                            auto v = evaluar(*en.interior, nivel + 1);
                            if (!v) return v;
                            return v->presentar_en(*en.unidad);
                          },
                      },
                      e.variante());
  }

  // A chain kept apart from its tree, evaluated as `cadena` evaluates the
  // tree at the root.
  ResultadoValor cadena(const Cadena& c) {
    constexpr std::size_t kNivel = 1;
    auto acumulado = evaluar(c.primera(), kNivel + 1);
    for (std::size_t i = 0; i < c.eslabones() && acumulado; ++i)
      acumulado = eslabon(std::move(*acumulado), c.op(i), c.derecha(i), kNivel);
    return acumulado;
  }

 private:
  ResultadoValor variable(const Expr::Variable& v) const {
    auto valor = resolvedor_.valor(v.nombre);
    if (!valor) return platform::Err(error::VariableLibre{v.nombre});
    return std::move(*valor);
  }

  // A binary node and the binary nodes down its left side, evaluated with a
  // loop: a sum of ten thousand terms needs no ten thousand stack frames.
  ResultadoValor cadena(const Expr& e, std::size_t nivel) {
    std::array<const Expr::Binaria*, 16> cortos;
    std::vector<const Expr::Binaria*> largos;
    std::size_t n = 0;
    const Expr* hoja = &e;
    while (const auto* b = hoja->como<Expr::Binaria>()) {
      if (n < cortos.size()) {
        cortos[n] = b;
      } else {
        if (largos.empty()) largos.assign(cortos.begin(), cortos.end());
        largos.push_back(b);
      }
      ++n;
      hoja = &*b->izq;
    }
    const Expr::Binaria* const* pila = largos.empty() ? cortos.data() : largos.data();

    auto acumulado = evaluar(*hoja, nivel + 1);
    for (std::size_t i = n; i-- > 0 && acumulado;)
      acumulado = eslabon(std::move(*acumulado), pila[i]->op, *pila[i]->der, nivel);
    return acumulado;
  }

  // One link of a chain at `nivel`: what came before, combined by `op` with
  // the right operand `der`.
  ResultadoValor eslabon(Valor acumulado, OpBin op, const Expr& der, std::size_t nivel) {
    // «t °C» is t read on the scale the parser put after it, not a product.
    if (const auto* l = der.como<Expr::Literal>(); l && op == OpBin::Mult)
      return Valor::mult_literal(acumulado, l->valor);
    auto derecho = evaluar(der, nivel + 1);
    if (!derecho) return derecho;
    return combinar(op, std::move(acumulado), std::move(*derecho));
  }

  ResultadoValor llamada(const Expr::Llamada& ll, std::size_t nivel) {
    std::vector<Valor> args;
    args.reserve(ll.args.size());
    for (const Caja& a : ll.args) {
      auto v = evaluar(*a, nivel + 1);
      if (!v) return v;
      args.push_back(std::move(*v));
    }
    return escalar::aplicar(ll.funcion, args);
  }

  const Resolvedor& resolvedor_;
};

// A name bound to an infinity or a NaN gives no value either: nothing the
// evaluator hands out shows one.
ResultadoValor finito(ResultadoValor v) {
  if (const double* x = v ? v->magnitud.binario() : nullptr; x && !std::isfinite(*x))
    return desbordamiento();
  return v;
}

}  // namespace

ResultadoValor evaluar(const Expr& expr, const Resolvedor& resolvedor) {
  return finito(Evaluador(resolvedor).evaluar(expr, 1));
}

ResultadoValor evaluar(const Cadena& cadena, const Resolvedor& resolvedor) {
  return finito(Evaluador(resolvedor).cadena(cadena));
}

ResultadoValor calcular_con(std::string_view texto, const Resolvedor& resolvedor,
                            const Catalogo& catalogo) {
  PLATFORM_TRY(auto arbol, parse::parsear_con(texto, catalogo));
  return evaluar(arbol, resolvedor);
}

ResultadoValor calcular(std::string_view texto, const Resolvedor& resolvedor) {
  static const Catalogo vacio;
  return calcular_con(texto, resolvedor, vacio);
}

}  // namespace eval

}  // namespace sorvek::expr
