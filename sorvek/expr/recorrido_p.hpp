// A bottom-up walk over an expression tree with an explicit list of pending
// nodes instead of recursion, so trees of any depth are safe (private to the
// component).
#pragma once

#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr::detail {

// Calls `f(nodo, resultados_de_los_hijos)` once per node, children first and
// in order, and returns the root's result. `f` may move from the span. An `f`
// that takes a third argument is also given the node's parent (null at the
// root).
template <class R, class F>
R plegar(const Expr& raiz, F&& f) {
  struct Marco {
    const Expr* e;
    std::size_t siguiente;
  };
  std::vector<Marco> pila{{&raiz, 0}};
  std::vector<R> hechos;
  while (!pila.empty()) {
    Marco& m = pila.back();
    if (m.siguiente < m.e->num_hijos()) {
      const Expr* hijo = &m.e->hijo(m.siguiente++);
      pila.push_back({hijo, 0});
      continue;
    }
    const Expr* e = m.e;
    pila.pop_back();
    const std::size_t n = e->num_hijos();
    const std::span<R> hijos(hechos.data() + (hechos.size() - n), n);
    R r = [&] {
      if constexpr (std::is_invocable_v<F&, const Expr&, std::span<R>, const Expr*>) {
        return f(*e, hijos, pila.empty() ? nullptr : pila.back().e);
      } else {
        return f(*e, hijos);
      }
    }();
    hechos.erase(hechos.end() - static_cast<std::ptrdiff_t>(n), hechos.end());
    hechos.push_back(std::move(r));
  }
  // The root's result is the one left.
  if (hechos.size() != 1) __builtin_unreachable();
  return std::move(hechos.front());
}

}  // namespace sorvek::expr::detail
