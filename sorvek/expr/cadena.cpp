/*
 * Turns a left-leaning operator tree into a table of distinct leaves plus one packed integer per
 * link. The builder places each leaf through lugar, which reuses an equal one, and records its
 * index in the link. Any refusal on the way makes the whole conversion yield nothing.
 */
#include "sorvek/expr/cadena.hpp"

#include <utility>

namespace sorvek::expr {

bool Cadena::Armador::lugar(Expr&& hoja, std::uint32_t& k) {
  // Keeps every leaf index within the kBitsHoja low bits of a link.
  if (hojas_.size() + 1 >= (std::size_t{1} << kBitsHoja)) return false;
  if (const auto* v = hoja.como<Expr::Variable>()) {
    const auto [it, nuevo] =
        nombres_.try_emplace(v->nombre, static_cast<std::uint32_t>(hojas_.size()));
    if (nuevo) hojas_.push_back(std::move(hoja));
    k = it->second;
    return true;
  }
  // Alike to the last digit, the scale mark included.
  for (const std::uint32_t j : literales_) {
    if (hojas_[j] == hoja) {
      k = j;
      return true;
    }
  }
  // The seventeenth distinct number is refused, which also bounds the linear search above to
  // sixteen comparisons.
  if (literales_.size() == kLiterales) return false;
  k = static_cast<std::uint32_t>(hojas_.size());
  literales_.push_back(k);
  hojas_.push_back(std::move(hoja));
  return true;
}

bool Cadena::Armador::primera(Expr hoja) {
  if (!lugar(std::move(hoja), primera_)) return false;
  ultima_ = primera_;
  return true;
}

bool Cadena::Armador::eslabon(OpBin op, Expr hoja) {
  std::uint32_t k = 0;
  if (!lugar(std::move(hoja), k)) return false;
  eslabon(op, k);
  return true;
}

void Cadena::Armador::eslabon(OpBin op, std::uint32_t hoja) {
  // An operator of value 2 over leaf 5 is stored as 2 · 2^27 + 5 = 268435461.
  eslabones_.push_back((static_cast<std::uint32_t>(op) << kBitsHoja) | hoja);
  ultima_ = hoja;
}

Cadena Cadena::Armador::listo() && {
  Cadena c;
  hojas_.shrink_to_fit();
  eslabones_.shrink_to_fit();
  c.hojas_ = std::move(hojas_);
  c.eslabones_ = std::move(eslabones_);
  c.primera_ = primera_;
  return c;
}

std::optional<Cadena> Cadena::de(const Expr& e) {
  if (!e.es<Expr::Binaria>()) return std::nullopt;
  std::vector<const Expr::Binaria*> pila;
  const Expr* hoja = &e;
  const auto es_hoja = [](const Expr& h) {
    return h.es<Expr::Literal>() || h.es<Expr::Variable>();
  };
  while (const auto* b = hoja->como<Expr::Binaria>()) {
    if (!es_hoja(*b->der)) return std::nullopt;
    pila.push_back(b);
    hoja = &*b->izq;
  }
  if (!es_hoja(*hoja)) return std::nullopt;
  Armador a;
  if (!a.primera(*hoja)) return std::nullopt;
  // The stack runs from the root down, so it is read backwards: for «a+b-c» it holds - then +, and
  // the links must go in as +b, -c.
  for (std::size_t i = pila.size(); i-- > 0;)
    if (!a.eslabon(pila[i]->op, *pila[i]->der)) return std::nullopt;
  return std::move(a).listo();
}

std::vector<std::string> Cadena::variables_libres() const {
  std::vector<std::string> v;
  for (const Expr& h : hojas_)
    if (const auto* x = h.como<Expr::Variable>()) v.push_back(x->nombre);
  return v;
}

}  // namespace sorvek::expr
