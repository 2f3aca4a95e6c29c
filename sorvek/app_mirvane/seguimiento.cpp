#include "sorvek/app_mirvane/seguimiento.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sorvek::app_mirvane::modelo {

namespace g = store::guion;

namespace {

// Lines go to the right of one another, so the list seldom grows: beyond
// this it forgets its left end, which no node outside it passes.
constexpr std::size_t kDerecha = 64;

// Whether `a` stands further right than `b` as `mas_a_la_derecha` takes it.
bool antes_que(std::pair<float, std::uint64_t> a, std::pair<float, std::uint64_t> b) {
  return a.first > b.first || (a.first == b.first && a.second < b.second);
}

}  // namespace

const core::doc::Nodo* mas_a_la_derecha(const core::doc::DocSorvek& d) {
  const core::doc::Nodo* mas = nullptr;
  for (const auto& [id, n] : d.nodos) {
    if (mas == nullptr || n.x > mas->x) mas = &n;
  }
  return mas;
}

std::optional<std::uint64_t> Seguimiento::derecha() const {
  if (derecha_.empty()) return std::nullopt;
  return derecha_.back().second;
}

void Seguimiento::derecha_de(const core::doc::DocSorvek& d) {
  derecha_.clear();
  const core::doc::Nodo* mas = mas_a_la_derecha(d);
  // A position that is not a number orders nothing: the walk answers.
  if (mas == nullptr || std::isnan(mas->x)) return;
  for (const auto& [id, n] : d.nodos) {
    if (std::isnan(n.x)) return;
  }
  derecha_.emplace_back(mas->x, mas->id);
}

void Seguimiento::sale(const core::doc::Nodo& n) {
  const auto it = std::find_if(derecha_.begin(), derecha_.end(),
                               [&](const auto& e) { return e.second == n.id; });
  // Without its first, the list no longer bounds the nodes outside it.
  if (it == derecha_.begin()) {
    derecha_.clear();
  } else if (it != derecha_.end()) {
    derecha_.erase(it);
  }
}

void Seguimiento::entra(const core::doc::Nodo& n) {
  if (derecha_.empty()) return;
  if (std::isnan(n.x)) {
    derecha_.clear();
    return;
  }
  const std::pair<float, std::uint64_t> e{n.x, n.id};
  if (!antes_que(e, derecha_.front())) return;
  auto it = derecha_.end();
  while (it != derecha_.begin() && antes_que(*std::prev(it), e)) --it;
  derecha_.insert(it, e);
  if (derecha_.size() > kDerecha) derecha_.erase(derecha_.begin());
}

bool Seguimiento::quitar(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  sale(n);
  indice.quitar(n, d);
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || indice.retardos() > 0) return false;
  cuenta.definiciones -= c->definiciones;
  cuenta.expresiones -= c->expresiones;
  return true;
}

bool Seguimiento::poner(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  entra(n);
  indice.poner(n, d);
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || indice.retardos() > 0) return false;
  cuenta.definiciones += c->definiciones;
  cuenta.expresiones += c->expresiones;
  return true;
}

bool Seguimiento::sin_pines_libres(const core::doc::DocSorvek& d,
                                   const std::vector<core::doc::Arista>& quitados,
                                   const std::vector<core::doc::Arista>& puestos) const {
  for (const core::doc::Arista& x : quitados) {
    if (!d.nodos.contains(x.a)) continue;
    // Fed again by the change itself.
    if (std::any_of(puestos.begin(), puestos.end(),
                    [&](const core::doc::Arista& y) { return y.a == x.a && y.pin == x.pin; }))
      continue;
    // A pin the node no longer has is no free pin.
    const auto lectores = indice.lectores(x.pin);
    if (!std::binary_search(lectores.begin(), lectores.end(), x.a)) continue;
    if (indice.ultimo(x.pin)) return false;
  }
  return true;
}

std::optional<Seguimiento> seguir(const core::doc::DocSorvek& d, std::uint64_t generacion) {
  if (!core::doc::poda_al_dia(d)) return std::nullopt;
  Seguimiento s;
  s.generacion = generacion;
  s.indice = core::doc::Indice(d);
  // Nor one where feeding by name would add a cable (a free pin left with
  // a namesake): the whole wiring gives that document first.
  if (!s.indice.todo_cableado(d)) return std::nullopt;
  s.cuenta = g::contar(d);
  s.derecha_de(d);
  return s;
}

}  // namespace sorvek::app_mirvane::modelo
