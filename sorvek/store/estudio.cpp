#include "sorvek/store/estudio.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "sorvek/core/eval.hpp"
#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/simplificar.hpp"

namespace sorvek::store::estudio {

namespace {

using core::doc::DocSorvek;
using expr::Expr;
namespace cuerpo = core::doc::cuerpo;

std::optional<double> mostrado(const expr::Valor& v) {
  auto m = v.en_presentacion();
  if (!m) return std::nullopt;
  return m->a_f64();
}

// `v` read in the unit `min` is shown in (base units when it has none).
std::optional<double> en_unidad_de(const expr::Valor& v, const expr::Valor& min) {
  if (!min.presentacion) {
    if (v.dimension != min.dimension) return std::nullopt;
    return v.magnitud.a_f64();
  }
  auto p = v.presentar_en(*min.presentacion);
  if (!p) return std::nullopt;
  return mostrado(*p);
}

const core::doc::Nodo* nodo(const DocSorvek& d, std::uint64_t id) {
  const auto it = d.nodos.find(id);
  return it == d.nodos.end() ? nullptr : &it->second;
}

// What the target's value is computed from: the target, every node it
// reads through cables, transitively, the cables into them and every unit
// definition. A value depends on nothing else, so evaluating this part gives
// each of its nodes the value a whole evaluation gives. When a loop that no
// delay breaks blocks the order, the whole document is evaluated in id order
// and that order decides values: then the whole document is kept.
DocSorvek aguas_arriba(const DocSorvek& d, std::uint64_t objetivo) {
  if (!d.orden()) return d;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> fuentes;
  for (const core::doc::Arista& c : d.aristas) fuentes[c.a].push_back(c.de);
  std::unordered_set<std::uint64_t> dentro{objetivo};
  std::vector<std::uint64_t> pendientes{objetivo};
  while (!pendientes.empty()) {
    const std::uint64_t id = pendientes.back();
    pendientes.pop_back();
    const auto it = fuentes.find(id);
    if (it == fuentes.end()) continue;
    for (std::uint64_t de : it->second)
      if (dentro.insert(de).second) pendientes.push_back(de);
  }
  DocSorvek parte;
  parte.unidades = d.unidades;
  parte.siguiente = d.siguiente;
  for (const auto& [id, n] : d.nodos)
    if (dentro.contains(id)) parte.nodos.emplace_hint(parte.nodos.end(), id, n);
  for (const core::doc::Arista& c : d.aristas)
    if (dentro.contains(c.a)) parte.aristas.push_back(c);
  return parte;
}

}  // namespace

std::optional<std::tuple<double, double, double>> rango(const Nodos& nodos, std::uint64_t id) {
  // 1. A knob.
  const auto it = nodos.find(id);
  if (it == nodos.end()) return std::nullopt;
  const auto* s = it->second.cuerpo.como<cuerpo::Deslizador>();
  if (!s) return std::nullopt;
  // 2. Bounds and step, all in min's unit so that "0 m..2 km" spans 0..2000 m.
  const auto a = mostrado(s->min);
  // A bound or step of another dimension keeps its own unit.
  auto b = en_unidad_de(s->max, s->min);
  if (!b) b = mostrado(s->max);
  auto p = en_unidad_de(s->paso, s->min);
  if (!p) p = mostrado(s->paso);
  if (!a || !b || !p) return std::nullopt;
  // 3. A non-empty range (NaN fails).
  if (!(*a < *b)) return std::nullopt;
  // 4. The effective step.
  const double minimo = (*b - *a) * 0.000001;
  const double h = std::isnan(std::fabs(*p)) ? minimo : std::max(std::fabs(*p), minimo);
  return std::tuple(*a, *b, h);
}

bool fijar(Nodos& nodos, std::uint64_t id, double x) {
  const auto it = nodos.find(id);
  if (it == nodos.end()) return false;
  auto* s = it->second.cuerpo.como<cuerpo::Deslizador>();
  if (!s) return false;
  const auto m = expr::Magnitud::flotante(x);
  if (s->min.presentacion) {
    auto v = expr::Valor::con_unidad(m, *s->min.presentacion);
    if (!v) return false;
    s->valor = *v;
  } else {
    s->valor = expr::Valor{m, s->min.dimension, std::nullopt};
  }
  return true;
}

bool depende_de(const DocSorvek& d, std::uint64_t objetivo, std::uint64_t fuente) {
  const auto agenda = d.agenda_desde(fuente);
  return std::find(agenda.begin(), agenda.end(), objetivo) != agenda.end();
}

std::optional<double> evaluar_con(DocSorvek& d, std::uint64_t perilla, double x,
                                  std::uint64_t objetivo) {
  if (!fijar(d.nodos, perilla, x)) return std::nullopt;
  core::eval::Estado estado;
  estado.evaluar_todo(d);
  const auto it = estado.resultados.find(objetivo);
  if (it == estado.resultados.end() || !it->second) return std::nullopt;
  const auto y = mostrado(*it->second);
  if (!y || !std::isfinite(*y)) return std::nullopt;
  return y;
}

std::optional<std::vector<std::pair<double, double>>> barrido(const DocSorvek& d,
                                                              std::uint64_t perilla,
                                                              std::uint64_t objetivo,
                                                              std::size_t n) {
  if (n < 2 || perilla == objetivo) return std::nullopt;
  const auto r = rango(d.nodos, perilla);
  if (!r || !depende_de(d, objetivo, perilla)) return std::nullopt;
  const auto [a, b, h] = *r;
  // The knob is upstream of the target (it depends on it), so it is in the
  // part that is evaluated.
  DocSorvek copia = aguas_arriba(d, objetivo);
  std::vector<std::pair<double, double>> puntos;
  puntos.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = ((b - a) / static_cast<double>(n - 1)) * static_cast<double>(i) + a;
    if (const auto y = evaluar_con(copia, perilla, x, objetivo)) puntos.emplace_back(x, *y);
  }
  if (puntos.size() < 2) return std::nullopt;
  return puntos;
}

std::optional<std::pair<std::vector<float>, std::vector<float>>> campo(
    const DocSorvek& d, std::uint64_t kx, std::uint64_t ky, std::uint64_t objetivo, std::size_t nx,
    std::size_t ny) {
  // 1. Preconditions.
  if (kx == ky || nx == 0 || ny == 0) return std::nullopt;
  const auto rx = rango(d.nodos, kx);
  const auto ry = rango(d.nodos, ky);
  if (!rx || !ry || !depende_de(d, objetivo, kx) || !depende_de(d, objetivo, ky)) {
    return std::nullopt;
  }
  const auto [ax, bx, hx] = *rx;
  const auto [ay, by, hy] = *ry;
  // 2. Spacings.
  const double dx = nx > 1 ? (bx - ax) / static_cast<double>(nx - 1) : 0;
  const double dy = ny > 1 ? (by - ay) / static_cast<double>(ny - 1) : 0;
  // 3. A copy, and the lists reserved up front.
  DocSorvek copia = d;
  std::pair<std::vector<float>, std::vector<float>> out;
  out.first.reserve(nx * ny);
  out.second.reserve(nx * ny);
  const auto& nombre_x = copia.nodos.at(kx).nombre;
  const auto& nombre_y = copia.nodos.at(ky).nombre;
  // The steps by copy: clang 14 cannot capture structured bindings.
  const auto par = [&, hx = hx, hy = hy](double x, double y) -> std::pair<double, double> {
    if (!fijar(copia.nodos, ky, y) || !fijar(copia.nodos, kx, x)) return {0, 0};
    // Symbolic route.
    std::set<std::uint64_t> visitados;
    if (nombre_x && nombre_y) {
      if (auto e = expr_inlineada(copia, objetivo, visitados)) {
        const Expr gx = expr::simplificar::simplificar(expr::derivar::derivar(*e, *nombre_x));
        const Expr gy = expr::simplificar::simplificar(expr::derivar::derivar(*e, *nombre_y));
        expr::Mapa mapa;
        for (const auto& [id, n] : copia.nodos) {
          const auto* s = n.cuerpo.como<cuerpo::Deslizador>();
          if (n.nombre && s) mapa = std::move(mapa).con(*n.nombre, s->valor);
        }
        const auto u = eval_en(gx, mapa);
        const auto v = eval_en(gy, mapa);
        if (u && v) return {*u, *v};
      }
    }
    // Numeric route: central differences.
    if (!fijar(copia.nodos, ky, y) || hx == 0) return {0, 0};
    const auto fm = evaluar_con(copia, kx, x + hx, objetivo);
    const auto fn = evaluar_con(copia, kx, x - hx, objetivo);
    if (!fm || !fn) return {0, 0};
    if (!fijar(copia.nodos, kx, x) || hy == 0) return {0, 0};
    const auto gm = evaluar_con(copia, ky, y + hy, objetivo);
    const auto gn = evaluar_con(copia, ky, y - hy, objetivo);
    if (!gm || !gn) return {0, 0};
    return {(*fm - *fn) / (2 * hx), (*gm - *gn) / (2 * hy)};
  };
  // 4. Rows follow the second knob; the first varies fastest.
  for (std::size_t j = 0; j < ny; ++j) {
    const double y = static_cast<double>(j) * dy + ay;
    for (std::size_t i = 0; i < nx; ++i) {
      const double x = static_cast<double>(i) * dx + ax;
      const auto [u, v] = par(x, y);
      out.first.push_back(static_cast<float>(u));
      out.second.push_back(static_cast<float>(v));
    }
  }
  return out;
}

std::optional<Expr> expr_inlineada(const DocSorvek& d, std::uint64_t id,
                                   std::set<std::uint64_t>& visitados) {
  const auto* n = nodo(d, id);
  if (!n) return std::nullopt;
  if (const auto* c = n->cuerpo.como<cuerpo::Constante>()) return Expr::literal(c->valor);
  const auto* x = n->cuerpo.como<cuerpo::Expresion>();
  if (!x) return std::nullopt;
  auto e = expr::parse::parsear_con(x->texto(), d.catalogo());
  if (!e) return std::nullopt;
  return sustituir(d, id, *e, visitados);
}

std::optional<Expr> sustituir(const DocSorvek& d, std::uint64_t id, const Expr& e,
                              std::set<std::uint64_t>& visitados) {
  if (const auto* l = e.como<Expr::Literal>()) return Expr::literal(l->valor);
  if (const auto* v = e.como<Expr::Variable>()) {
    const auto fuente = d.origen_de(id, v->nombre);
    if (!fuente) return std::nullopt;
    const auto* f = nodo(d, *fuente);
    if (!f) return std::nullopt;
    if (f->cuerpo.es<cuerpo::Deslizador>()) {
      // Derivatives are taken by the knob's name: a pin under another name
      // would be left behind as a stray variable.
      if (f->nombre != v->nombre) return std::nullopt;
      return Expr::variable(v->nombre);
    }
    if (!f->cuerpo.es<cuerpo::Constante>() && !f->cuerpo.es<cuerpo::Expresion>()) {
      return std::nullopt;
    }
    if (visitados.count(*fuente) || visitados.size() >= kProfundidadMaxima) return std::nullopt;
    visitados.insert(*fuente);
    auto r = expr_inlineada(d, *fuente, visitados);
    visitados.erase(*fuente);
    return r;
  }
  if (const auto* u = e.como<Expr::Unaria>()) {
    auto h = sustituir(d, id, *u->hijo, visitados);
    if (!h) return std::nullopt;
    return Expr::unaria(u->op, std::move(*h));
  }
  if (const auto* b = e.como<Expr::Binaria>()) {
    auto i = sustituir(d, id, *b->izq, visitados);
    if (!i) return std::nullopt;
    auto r = sustituir(d, id, *b->der, visitados);
    if (!r) return std::nullopt;
    return Expr::binaria(b->op, std::move(*i), std::move(*r));
  }
  if (const auto* c = e.como<Expr::Llamada>()) {
    std::vector<Expr> args;
    args.reserve(c->args.size());
    for (const auto& a : c->args) {
      auto x = sustituir(d, id, *a, visitados);
      if (!x) return std::nullopt;
      args.push_back(std::move(*x));
    }
    return Expr::llamada(c->funcion, std::move(args));
  }
  const auto* en = e.como<Expr::En>();
  if (en == nullptr) return std::nullopt;  // no other kind of expression
  auto x = sustituir(d, id, *en->interior, visitados);
  if (!x) return std::nullopt;
  return Expr::en(std::move(*x), *en->unidad);
}

std::optional<double> eval_en(const Expr& e, const expr::Mapa& mapa) {
  auto v = expr::eval::evaluar(e, mapa);
  if (!v) return std::nullopt;
  const auto y = mostrado(*v);
  if (!y || !std::isfinite(*y)) return std::nullopt;
  return y;
}

}  // namespace sorvek::store::estudio
