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
  marcar(n, d);
  indice.quitar(n, d);
  if (n.cuerpo.es<core::doc::cuerpo::Retardo>()) return retardos_al_dia_;
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || (!retardos_al_dia_ && indice.retardos() > 0)) return false;
  cuenta.definiciones -= c->definiciones;
  cuenta.expresiones -= c->expresiones;
  return true;
}

bool Seguimiento::poner(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  entra(n);
  indice.poner(n, d);
  marcar(n, d);
  if (n.cuerpo.es<core::doc::cuerpo::Retardo>()) return retardos_al_dia_;
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || (!retardos_al_dia_ && indice.retardos() > 0)) return false;
  cuenta.definiciones += c->definiciones;
  cuenta.expresiones += c->expresiones;
  return true;
}

namespace {

constexpr std::string_view kEntrada = "entrada";

// The id whose written name `t` could be ("n<id>" or "n<id>_<k>"), if any.
std::optional<std::uint64_t> id_de_nombre_dado(std::string_view t) {
  if (t.size() < 2 || t[0] != 'n') return std::nullopt;
  std::uint64_t id = 0;
  std::size_t i = 1;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    if (i > 19) return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(t[i] - '0');
  }
  if (i == 1) return std::nullopt;
  if (i == t.size()) return id;
  if (t[i] != '_' || i + 1 == t.size()) return std::nullopt;
  for (++i; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  }
  return id;
}

}  // namespace

void Seguimiento::marcar_lectores(std::uint64_t fuente) {
  for (const std::uint64_t a : indice.leidos_por(fuente)) {
    const auto f = fuente_de_.find(a);
    if (f != fuente_de_.end() && f->second == fuente) pendientes_.push_back(a);
  }
}

void Seguimiento::marcar(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  if (!retardos_al_dia_) return;
  if (indice.retardos() == 0 && !n.cuerpo.es<core::doc::cuerpo::Retardo>()) return;
  // The node itself, and the delays it feeds, whose lines write its name.
  pendientes_.push_back(n.id);
  marcar_lectores(n.id);
  // A name or pin it bears or leaves may be the name written for an
  // unnamed node, or stop being one.
  const auto nombre_de = [&](std::string_view t) {
    if (const auto j = id_de_nombre_dado(t)) {
      pendientes_.push_back(*j);
      marcar_lectores(*j);
    }
  };
  if (n.nombre) nombre_de(*n.nombre);
  std::vector<std::string> espacio;
  for (const std::string& p : d.pines_de(n, espacio)) nombre_de(p);
}

void Seguimiento::cablear(std::span<const core::doc::Arista> quitados,
                          std::span<const core::doc::Arista> puestos) {
  indice.cablear(quitados, puestos);
  if (!retardos_al_dia_) return;
  for (const core::doc::Arista& c : quitados) {
    if (c.pin != kEntrada) continue;
    const auto f = fuente_de_.find(c.a);
    if (f != fuente_de_.end() && f->second == c.de) fuente_de_.erase(f);
    pendientes_.push_back(c.a);
  }
  for (const core::doc::Arista& c : puestos) {
    if (c.pin != kEntrada) continue;
    // A second cable into the pin: which one the file names is the list's
    // order, which is not followed here.
    if (!fuente_de_.emplace(c.a, c.de).second) retardos_al_dia_ = false;
    pendientes_.push_back(c.a);
  }
}

std::string Seguimiento::escrito(const core::doc::Nodo& n, const core::doc::DocSorvek& d) const {
  if (n.nombre) return *n.nombre;
  return g::nombre_dado(n.id, [&](const std::string& t) {
    if (indice.primero(t) || !indice.lectores(t).empty()) return true;
    return std::any_of(d.unidades.begin(), d.unidades.end(),
                       [&](const auto& u) { return u.simbolo == t; });
  });
}

bool Seguimiento::recontar(const core::doc::DocSorvek& d) {
  std::vector<std::uint64_t> ids = std::move(pendientes_);
  pendientes_.clear();
  if (!retardos_al_dia_) return indice.retardos() == 0;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (const std::uint64_t id : ids) {
    if (const auto it = de_retardo_.find(id); it != de_retardo_.end()) {
      cuenta.definiciones -= it->second.definiciones;
      cuenta.expresiones -= it->second.expresiones;
      de_retardo_.erase(it);
    }
    const auto n = d.nodos.find(id);
    if (n == d.nodos.end() || !n->second.cuerpo.es<core::doc::cuerpo::Retardo>()) continue;
    const core::doc::Nodo* fuente = &n->second;
    if (const auto f = fuente_de_.find(id); f != fuente_de_.end()) {
      if (const auto s = d.nodos.find(f->second); s != d.nodos.end()) fuente = &s->second;
    }
    const g::Cuenta c = g::contar_retardo(d, n->second, escrito(*fuente, d));
    cuenta.definiciones += c.definiciones;
    cuenta.expresiones += c.expresiones;
    de_retardo_.emplace(id, c);
  }
  return true;
}

void Seguimiento::seguir_retardos(const core::doc::DocSorvek& d) {
  fuente_de_.clear();
  de_retardo_.clear();
  pendientes_.clear();
  retardos_al_dia_ = true;
  for (const core::doc::Arista& c : d.aristas) {
    if (c.pin == kEntrada && !fuente_de_.emplace(c.a, c.de).second) retardos_al_dia_ = false;
  }
  if (!retardos_al_dia_) return;
  for (const auto& [id, n] : d.nodos) {
    if (!n.cuerpo.es<core::doc::cuerpo::Retardo>()) continue;
    const core::doc::Nodo* fuente = &n;
    if (const auto f = fuente_de_.find(id); f != fuente_de_.end()) {
      if (const auto s = d.nodos.find(f->second); s != d.nodos.end()) fuente = &s->second;
    }
    de_retardo_.emplace(id, g::contar_retardo(d, n, escrito(*fuente, d)));
  }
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
  s.seguir_retardos(d);
  s.derecha_de(d);
  return s;
}

}  // namespace sorvek::app_mirvane::modelo
