#include "sorvek/core/eval.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "sorvek/core/doc_p.hpp"
#include "sorvek/core/eval_p.hpp"
#include "sorvek/core/lectura_p.hpp"
#include "sorvek/core/plano_p.hpp"
#include "sorvek/core/texto_p.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::core::eval {

using doc::DocSorvek;
using doc::Nodo;
using origen::Origen;
namespace cuerpo = doc::cuerpo;

std::string ErrorNodo::texto() const {
  struct V {
    std::string operator()(const error_nodo::Expresion& e) const { return e.error.texto(); }
    std::string operator()(const error_nodo::PinSinCable& e) const {
      return "falta conectar " + detail::citado(e.pin);
    }
    std::string operator()(const error_nodo::AguasArriba& e) const {
      return fmt::format("espera al nodo {}", e.nodo);
    }
    std::string operator()(const error_nodo::Subgrafo& e) const { return "subgrafo: " + e.mensaje; }
  };
  return std::visit(V{}, v);
}

const Resultado* Estado::valor(std::uint64_t id) const {
  auto it = resultados.find(id);
  return it == resultados.end() ? nullptr : &it->second;
}

namespace {
const Origen kTecleado{origen::variante::Tecleado{}};
// What a node with a result and no provenance entry holds.
const Origen kSinEntradas{origen::variante::Derivado{}};
bool sin_entradas(const Origen& o) noexcept {
  const auto* der = std::get_if<origen::variante::Derivado>(&o.v);
  return der != nullptr && der->ids.empty();
}
}  // namespace

const Origen* Estado::origen(std::uint64_t id) const {
  auto it = origenes.find(id);
  if (it != origenes.end()) return &it->second;
  return resultados.contains(id) ? &kSinEntradas : nullptr;
}

void Estado::poner_origen(std::uint64_t id, Origen o) {
  if (sin_entradas(o)) {
    origenes.erase(id);
  } else {
    origenes.insert_or_assign(id, std::move(o));
  }
}

std::vector<std::uint64_t> Estado::culpables() const {
  std::vector<std::uint64_t> res;
  for (const auto& [id, r] : resultados) {
    if (!r && r.error().es_propio()) res.push_back(id);
  }
  return res;
}

namespace {

// The value flowing into each pin, found once by the input check.
using Valores = std::vector<std::pair<std::string_view, const expr::Valor*>>;

// A held value (a constant, a knob, a delay's memory) as a result: one that
// is no finite number, which only a record made elsewhere can hold, shows as
// the overflow it stands for, never as an infinity or a NaN.
Resultado retenido(const expr::Valor& v) {
  if (const double* x = v.magnitud.binario(); x && !std::isfinite(*x))
    return platform::Err(ErrorNodo{error_nodo::Expresion{expr::error::Desbordamiento{}}});
  return v;
}

// The values bound to the pins of a subgraph evaluated where it stands, as
// the named constants that `evaluar_subgrafo_en` adds to its copy: ids from
// the document's next one on, in binding order, each cabled into every free
// pin of its name (the last of namesakes). A copy evaluated in ascending ids
// (a loop blocks the order) reaches its constants last, so then they hold no
// value yet when a node reads them.
class Vinculos {
 public:
  Vinculos(const DocSorvek& d, const Ligaduras& entradas, bool leidos)
      : primera_(d.siguiente), leidos_(leidos) {
    valores_.reserve(entradas.size());
    por_nombre_.reserve(entradas.size());
    for (std::size_t k = 0; k < entradas.size(); ++k) {
      valores_.push_back(retenido(entradas[k].second));
      por_nombre_.emplace_back(entradas[k].first, k);
    }
    // By name, the last of namesakes first among them.
    std::stable_sort(por_nombre_.begin(), por_nombre_.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first < y.first : x.second > y.second;
    });
  }

  bool tiene(std::uint64_t id) const noexcept {
    return id >= primera_ && id - primera_ < valores_.size();
  }
  const Resultado* resultado(std::uint64_t id) const noexcept {
    return leidos_ ? &valores_[id - primera_] : nullptr;
  }
  std::optional<std::uint64_t> id(std::string_view pin) const {
    const auto it = std::lower_bound(por_nombre_.begin(), por_nombre_.end(), pin,
                                     [](const auto& x, std::string_view n) { return x.first < n; });
    if (it == por_nombre_.end() || it->first != pin) return std::nullopt;
    return primera_ + it->second;
  }

 private:
  std::uint64_t primera_;
  bool leidos_;
  std::vector<Resultado> valores_;
  std::vector<std::pair<std::string_view, std::size_t>> por_nombre_;
};

// What one pass over a document builds once and every node reads: the
// catalogue, the nodes and the first cable into each pin. A pass over all of
// the document takes a flat picture of it; a pass over a few nodes finds
// their cables through the index its caller keeps.
struct Contexto {
  const DocSorvek& doc;
  const expr::Catalogo& catalogo;
  std::optional<detail::Plano> plano;
  const detail::CablesDe* cables = nullptr;
  std::size_t profundidad;
  // In a full pass, the entry of each position once it is evaluated, so that
  // an input is found without searching the map; null otherwise.
  const std::vector<const Resultado*>* hechos = nullptr;
  // Room for one node's inputs, reused from node to node.
  mutable Valores valores;
  // The ids of a derived provenance are written here: a pass that overwrites
  // its entries lends each entry's old list, so that it allocates none.
  mutable origen::ListaIds ids_prestados;

  // Inside a subgraph evaluated where it stands, the values bound to its
  // pins; null otherwise.
  const Vinculos* vinculos = nullptr;

  Contexto(const DocSorvek& d, std::size_t prof)
      : doc(d), catalogo(d.catalogo()), plano(std::in_place, d), profundidad(prof) {}
  Contexto(const DocSorvek& d, const detail::CablesDe& c)
      : doc(d), catalogo(d.catalogo()), cables(&c), profundidad(0) {}

  const Nodo* nodo(std::uint64_t id) const {
    if (!plano) {
      const auto it = doc.nodos.find(id);
      return it == doc.nodos.end() ? nullptr : &it->second;
    }
    const detail::Plano::Pos p = plano->posicion(id);
    return p == detail::Plano::kNinguna ? nullptr : &plano->nodo(p);
  }
  const Resultado* resultado(const Estado& e, std::uint64_t id) const {
    if (vinculos != nullptr && vinculos->tiene(id)) return vinculos->resultado(id);
    if (hechos != nullptr) {
      const detail::Plano::Pos p = plano->posicion(id);
      return p == detail::Plano::kNinguna ? nullptr : (*hechos)[p];
    }
    auto r = e.resultados.find(id);
    return r == e.resultados.end() ? nullptr : &r->second;
  }
  std::optional<std::uint64_t> fuente(std::uint64_t a, std::string_view pin) const {
    if (cables != nullptr) return cables->fuente(a, pin);
    const detail::Plano::Pos p = plano->posicion(a);
    if (p == detail::Plano::kNinguna) return std::nullopt;
    if (auto s = plano->fuente(p, pin)) return s;
    if (vinculos != nullptr) return vinculos->id(pin);
    return std::nullopt;
  }
};

bool evaluar_todo_en(Estado& e, const DocSorvek& d, std::size_t profundidad);
Estado evaluar_subgrafo_en(const DocSorvek& d, const Ligaduras& entradas, std::size_t profundidad);
std::optional<Resultado> salida_sin_copia(const DocSorvek& d, const Ligaduras& entradas,
                                          std::size_t profundidad, std::uint64_t cabeza);

// The declared provenance, or derived from the sources of the cabled pins.
Origen por_defecto(const Nodo& n, std::span<const std::string> pines, const Contexto& ctx) {
  if (n.origen) return *n.origen;
  if (n.cuerpo.es<cuerpo::Constante>() || n.cuerpo.es<cuerpo::Deslizador>()) {
    return origen::variante::Tecleado{};
  }
  origen::variante::Derivado der;
  if (!pines.empty()) {
    der.ids = std::move(ctx.ids_prestados);
    der.ids.clear();
  }
  for (const std::string& p : pines) {
    if (auto s = ctx.fuente(n.id, p)) der.ids.push_back(*s);
  }
  return der;
}

// Answers from the values the input check found, so that an input costs one
// lookup however often the expression names it. Same answers as `Entradas`.
// The pins are the free names in the order a walk of the tree first meets
// them, the order the evaluator asks for them too: the next pin is looked at
// first. Other questions among many inputs find theirs by halving, over
// the names sorted the first time one is needed, so that an expression over
// thousands of them does not look along all for each.
class Ligadas final : public expr::Resolvedor {
 public:
  explicit Ligadas(Valores& v) : v_(&v) {}
  std::optional<expr::Valor> valor(std::string_view nombre) const override {
    const Valores& v = *v_;
    if (siguiente_ < v.size() && v[siguiente_].first == nombre) return *v[siguiente_++].second;
    if (v.size() > kPocas) {
      if (orden_.empty()) {
        orden_.resize(v.size());
        for (std::size_t k = 0; k < v.size(); ++k) orden_[k] = static_cast<std::uint32_t>(k);
        // Pins come without repeats: the names alone order them.
        std::sort(orden_.begin(), orden_.end(),
                  [&](std::uint32_t x, std::uint32_t y) { return v[x].first < v[y].first; });
      }
      const auto it =
          std::lower_bound(orden_.begin(), orden_.end(), nombre,
                           [&](std::uint32_t x, std::string_view n) { return v[x].first < n; });
      if (it == orden_.end() || v[*it].first != nombre) return std::nullopt;
      return *v[*it].second;
    }
    for (const auto& [p, x] : v) {
      if (p == nombre) return *x;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kPocas = 8;
  const Valores* v_;
  mutable std::size_t siguiente_ = 0;
  mutable std::vector<std::uint32_t> orden_;
};

// Answers a kept tree, maybe an earlier reading's of the same form, from the
// values the input check found: its k-th free name (among `nombres`, the
// names of the reading that holds the tree) reads the node's k-th pin. A
// kept tree is small: its names are looked along.
class PorPosicion final : public expr::Resolvedor {
 public:
  PorPosicion(std::span<const std::string> nombres, const Valores& v) : nombres_(nombres), v_(&v) {}
  std::optional<expr::Valor> valor(std::string_view nombre) const override {
    for (std::size_t k = 0; k < nombres_.size() && k < v_->size(); ++k) {
      if (nombres_[k] == nombre) return *(*v_)[k].second;
    }
    return std::nullopt;
  }

 private:
  std::span<const std::string> nombres_;
  const Valores* v_;
};

// The first pin without a cable, or whose source has no value, decides.
std::optional<ErrorNodo> revisar_entradas(const Estado& e, const Contexto& ctx, std::uint64_t id,
                                          std::span<const std::string> pines,
                                          Valores* valores = nullptr) {
  for (const std::string& p : pines) {
    auto s = ctx.fuente(id, p);
    if (!s) return ErrorNodo{error_nodo::PinSinCable{p}};
    const Resultado* r = ctx.resultado(e, *s);
    if (r == nullptr || !*r) return ErrorNodo{error_nodo::AguasArriba{*s}};
    if (valores != nullptr) valores->emplace_back(p, &r->value());
  }
  return std::nullopt;
}

std::pair<Resultado, Origen> evaluar_en(const Estado& e, const Contexto& ctx, std::uint64_t id) {
  const Nodo* nodo = ctx.nodo(id);
  if (nodo == nullptr) {
    return {platform::Err(ErrorNodo{error_nodo::AguasArriba{id}}), origen::variante::Tecleado{}};
  }
  const Nodo& n = *nodo;

  if (const auto* c = n.cuerpo.como<cuerpo::Constante>())
    return {retenido(c->valor), por_defecto(n, {}, ctx)};
  if (const auto* k = n.cuerpo.como<cuerpo::Deslizador>())
    return {retenido(k->valor), por_defecto(n, {}, ctx)};
  if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
    static const std::vector<std::string> kEntrada{"entrada"};
    Origen o = por_defecto(n, kEntrada, ctx);
    auto h = e.retenidos.find(id);
    return {retenido(h != e.retenidos.end() ? h->second : r->inicial), std::move(o)};
  }
  if (const auto* x = n.cuerpo.como<cuerpo::Expresion>()) {
    // The kept reading when it still holds; else the text is read here. A
    // reading that kept no tree (a large one) and no chain has it read again.
    std::shared_ptr<const cuerpo::Lectura> propia;
    const cuerpo::Lectura* l = detail::vigente(*x, ctx.doc.unidades);
    if (l == nullptr) {
      propia = detail::leer(x->texto(), ctx.catalogo, nullptr);
      l = propia.get();
    }
    if (const expr::ErrorSorvek* falla = l->error()) {
      return {platform::Err(ErrorNodo{error_nodo::Expresion{*falla}}), por_defecto(n, {}, ctx)};
    }
    // The tree read again goes with the node's evaluation: all in one parcel.
    expr::Parcela parcela(expr::Parcela::Creciente{});
    std::optional<expr::parse::ResultadoExpr> releido;
    if (l->arbol() == nullptr && l->cadena() == nullptr) {
      releido.emplace(expr::parse::parsear_con(x->texto(), ctx.catalogo, parcela));
      if (!*releido) {
        return {platform::Err(ErrorNodo{error_nodo::Expresion{releido->error()}}),
                por_defecto(n, {}, ctx)};
      }
    }
    const std::span<const std::string> pines = l->pines();
    Origen o = por_defecto(n, pines, ctx);
    Valores& valores = ctx.valores;
    valores.clear();
    if (auto falla = revisar_entradas(e, ctx, id, pines, &valores)) {
      return {platform::Err(std::move(*falla)), std::move(o)};
    }
    auto v = l->arbol() != nullptr
                 ? expr::eval::evaluar(*l->arbol(), PorPosicion(l->nombres_del_arbol(), valores))
             : l->cadena() != nullptr ? expr::eval::evaluar(*l->cadena(), Ligadas(valores))
                                      : expr::eval::evaluar(**releido, Ligadas(valores));
    if (!v) return {platform::Err(ErrorNodo{error_nodo::Expresion{v.error()}}), std::move(o)};
    return {std::move(*v), std::move(o)};
  }

  const DocSorvek& interior = *n.cuerpo.como<cuerpo::Subgrafo>()->doc;
  const std::vector<std::string> pines = interior.pines_subgrafo();
  Origen o = por_defecto(n, pines, ctx);
  auto fallo = [&](std::string mensaje) -> std::pair<Resultado, Origen> {
    return {platform::Err(ErrorNodo{error_nodo::Subgrafo{std::move(mensaje)}}), std::move(o)};
  };
  if (auto falla = revisar_entradas(e, ctx, id, pines)) {
    return {platform::Err(std::move(*falla)), std::move(o)};
  }
  std::vector<std::uint64_t> cabezas = detail::cabezas(interior);
  if (cabezas.empty()) return fallo(doc::ErrorDoc{doc::error_doc::SubgrafoSinSalida{}}.texto());
  if (cabezas.size() > 1) {
    return fallo(doc::ErrorDoc{doc::error_doc::SubgrafoMultiplesSalidas{cabezas}}.texto());
  }
  if (ctx.profundidad >= kSubgrafosAnidados) {
    return fallo(fmt::format("hay más de {} subgrafos anidados", kSubgrafosAnidados));
  }
  Ligaduras ligaduras;
  ligaduras.reserve(pines.size());
  for (const std::string& p : pines) {
    // Every pin has a source with a value: the input check above says so.
    const std::optional<std::uint64_t> s = ctx.fuente(id, p);
    const Resultado* r = s ? ctx.resultado(e, *s) : nullptr;
    if (r == nullptr || !*r) return fallo("una entrada no tiene valor");
    ligaduras.emplace_back(p, r->value());
  }
  std::optional<Resultado> salida =
      salida_sin_copia(interior, ligaduras, ctx.profundidad + 1, cabezas.front());
  if (!salida) {
    const Estado dentro = evaluar_subgrafo_en(interior, ligaduras, ctx.profundidad + 1);
    auto h = dentro.resultados.find(cabezas.front());
    if (h == dentro.resultados.end()) return fallo("la salida del subgrafo no tiene valor");
    salida.emplace(std::move(h->second));
  }
  if (!*salida) return fallo(salida->error().texto());
  return {std::move(salida->value()), std::move(o)};
}

// Where each position's entries stand (no provenance entry for a typed
// node), when the state holds a result for exactly the document's nodes and
// provenance for none other, as every pass after the first does; false
// otherwise.
bool lugares_de(Estado& e, const Contexto& ctx,
                std::vector<std::pair<Resultado*, Origen*>>& lugares) {
  const std::size_t n = ctx.plano->size();
  if (e.resultados.size() != n || e.origenes.size() > n) return false;
  // Keys and addresses only: the entries themselves are first read when
  // the pass overwrites them.
  lugares.assign(n, {nullptr, nullptr});
  bool iguales = true;
  std::size_t p = 0;
  e.resultados.recorrer([&](std::uint64_t id, auto& entrada) {
    iguales = iguales && id == ctx.plano->id(static_cast<detail::Plano::Pos>(p));
    lugares[p++].first = &entrada.second;
  });
  if (!iguales) return false;
  // Positions are in ascending ids, as the keys are.
  p = 0;
  e.origenes.recorrer([&](std::uint64_t id, auto& entrada) {
    while (p < n && ctx.plano->id(static_cast<detail::Plano::Pos>(p)) < id) ++p;
    iguales = iguales && p < n && ctx.plano->id(static_cast<detail::Plano::Pos>(p)) == id;
    if (iguales) lugares[p++].second = &entrada.second;
  });
  return iguales;
}

// The node at `pos` evaluated into its entries, where they stand; the old
// provenance lends its list of ids to the new one. A provenance with no entry
// to take it goes to `nuevas`, for the caller to add once the pass is done
// (nothing in a pass reads another node's provenance): added one by one in
// the pass's order, each could move the map's keys above it.
void evaluar_en_su_lugar(Estado& e, const Contexto& ctx, detail::Plano::Pos pos,
                         std::pair<Resultado*, Origen*>& lugar,
                         std::vector<std::pair<std::uint64_t, Origen>>& nuevas) {
  auto& [resultado, origen] = lugar;
  if (origen != nullptr) {
    if (auto* der = std::get_if<origen::variante::Derivado>(&origen->v)) {
      ctx.ids_prestados = std::move(der->ids);
    }
  }
  const std::uint64_t id = ctx.plano->id(pos);
  auto [nuevo_r, nuevo_o] = evaluar_en(e, ctx, id);
  *resultado = std::move(nuevo_r);
  const bool sin_entrada = sin_entradas(nuevo_o);
  if (origen == nullptr) {
    if (!sin_entrada) nuevas.emplace_back(id, std::move(nuevo_o));
  } else if (sin_entrada) {
    e.origenes.erase(id);
    origen = nullptr;
  } else {
    *origen = std::move(nuevo_o);
  }
}

// The provenances `evaluar_en_su_lugar` left out, in ascending ids.
void agregar_nuevas(Estado& e, std::vector<std::pair<std::uint64_t, Origen>>& nuevas) {
  std::sort(nuevas.begin(), nuevas.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [id, o] : nuevas) e.origenes.insert_or_assign(id, std::move(o));
  nuevas.clear();
}

// Whether the document had a dependency order (no loop that no delay breaks).
bool evaluar_todo_en(Estado& e, const DocSorvek& d, std::size_t profundidad) {
  Contexto ctx(d, profundidad);
  std::vector<detail::Plano::Pos> orden;
  std::optional<std::vector<detail::Plano::Pos>> en_orden = ctx.plano->orden();
  const bool ordenado = en_orden.has_value();
  if (en_orden) {
    orden = std::move(*en_orden);
  } else {
    orden.reserve(ctx.plano->size());
    for (std::size_t p = 0; p < ctx.plano->size(); ++p) {
      orden.push_back(static_cast<detail::Plano::Pos>(p));
    }
  }
  std::vector<const Resultado*> hechos(ctx.plano->size(), nullptr);
  ctx.hechos = &hechos;
  // Each entry is overwritten where it stands. A state that holds other ids
  // first gets one placeholder entry per node, in key order (the cheap end of
  // the maps); the pass overwrites every one before anything reads it.
  std::vector<std::pair<Resultado*, Origen*>> lugares;
  if (!lugares_de(e, ctx, lugares)) {
    lugares.clear();
    e.resultados.clear();
    e.origenes.clear();
    e.resultados.reserve(ctx.plano->size());
    for (std::size_t p = 0; p < ctx.plano->size(); ++p) {
      const std::uint64_t id = ctx.plano->id(static_cast<detail::Plano::Pos>(p));
      auto r = e.resultados.try_emplace(id, platform::Err(ErrorNodo{error_nodo::AguasArriba{id}}));
      lugares.emplace_back(&r.first->second, nullptr);
    }
  }
  std::vector<std::pair<std::uint64_t, Origen>> nuevas;
  for (detail::Plano::Pos pos : orden) {
    evaluar_en_su_lugar(e, ctx, pos, lugares[pos], nuevas);
    hechos[pos] = lugares[pos].first;
  }
  agregar_nuevas(e, nuevas);
  return ordenado;
}

Estado evaluar_subgrafo_en(const DocSorvek& d, const Ligaduras& entradas, std::size_t profundidad) {
  DocSorvek copia = d;
  for (const auto& [nombre, valor] : entradas) {
    const std::uint64_t id = copia.agregar(doc::Cuerpo{cuerpo::Constante{valor}});
    (void)copia.nombrar(id, nombre);
  }
  (void)copia.cablear_por_nombre();
  Estado e;
  evaluar_todo_en(e, copia, profundidad);
  return e;
}

// Whether wiring a copy of `d` by name, with constants named after the
// bindings added, would cable nothing but the bound pins: no free pin names
// a node of `d`. Then the copy holds the same nodes and cables plus the
// bindings', which `Vinculos` stands for.
bool solo_vinculos(const Contexto& ctx) {
  std::vector<std::string_view> nombres;
  for (std::size_t p = 0; p < ctx.plano->size(); ++p) {
    if (const auto& n = ctx.plano->nodo(static_cast<detail::Plano::Pos>(p)).nombre)
      nombres.push_back(*n);
  }
  std::sort(nombres.begin(), nombres.end());
  std::vector<std::string> espacio;
  for (std::size_t p = 0; p < ctx.plano->size(); ++p) {
    const auto pos = static_cast<detail::Plano::Pos>(p);
    for (const std::string& pin :
         detail::pines(ctx.plano->nodo(pos), ctx.doc, ctx.catalogo, espacio)) {
      if (!ctx.plano->fuente(pos, pin) && std::binary_search(nombres.begin(), nombres.end(), pin))
        return false;
    }
  }
  return true;
}

// The result of node `cabeza` of `d` with `entradas` bound to its pins, as in
// the state `evaluar_subgrafo_en` gives, without copying the document or
// keeping a map entry and a provenance per node: a document nested many
// levels deep is evaluated with every level's pass under way at once. None
// when only the copy would show the answer (see `solo_vinculos`), or when
// the ids the copy would give its constants are taken.
std::optional<Resultado> salida_sin_copia(const DocSorvek& d, const Ligaduras& entradas,
                                          std::size_t profundidad, std::uint64_t cabeza) {
  if (!d.nodos.empty() && std::prev(d.nodos.end())->first >= d.siguiente) return std::nullopt;
  Contexto ctx(d, profundidad);
  const detail::Plano::Pos salida = ctx.plano->posicion(cabeza);
  if (salida == detail::Plano::kNinguna || !solo_vinculos(ctx)) return std::nullopt;
  std::optional<std::vector<detail::Plano::Pos>> orden = ctx.plano->orden();
  const Vinculos vinculos(d, entradas, orden.has_value());
  ctx.vinculos = &vinculos;
  if (!orden) {
    orden.emplace(ctx.plano->size());
    for (std::size_t p = 0; p < ctx.plano->size(); ++p)
      (*orden)[p] = static_cast<detail::Plano::Pos>(p);
  }
  std::vector<std::optional<Resultado>> resultados(ctx.plano->size());
  std::vector<const Resultado*> hechos(ctx.plano->size(), nullptr);
  ctx.hechos = &hechos;
  const Estado vacio;
  for (detail::Plano::Pos pos : *orden) {
    auto [r, o] = evaluar_en(vacio, ctx, ctx.plano->id(pos));
    if (auto* der = std::get_if<origen::variante::Derivado>(&o.v))
      ctx.ids_prestados = std::move(der->ids);
    hechos[pos] = &resultados[pos].emplace(std::move(r));
  }
  return std::move(resultados[salida]);
}

}  // namespace

void Estado::evaluar_todo(const DocSorvek& d) { (void)evaluar_todo_en(*this, d, 0); }

std::size_t Estado::recalcular(const DocSorvek& d, const std::vector<std::uint64_t>& cambiados) {
  Contexto ctx(d, 0);
  const std::optional<std::vector<detail::Plano::Pos>> agenda = ctx.plano->agenda(cambiados);
  std::vector<std::pair<Resultado*, Origen*>> lugares;
  if (!agenda || !lugares_de(*this, ctx, lugares)) {
    // Entries by id: a changed id that is no node, or a state that does not
    // hold exactly the document's nodes.
    const std::vector<std::uint64_t> ids = d.agenda_desde(cambiados);
    for (std::uint64_t id : ids) {
      auto [r, o] = evaluar_en(*this, ctx, id);
      resultados.insert_or_assign(id, std::move(r));
      poner_origen(id, std::move(o));
    }
    return ids.size();
  }
  // Every entry is where it stands: each input is read and each result
  // written there, without a lookup, as in a full pass.
  std::vector<const Resultado*> hechos(lugares.size());
  for (std::size_t p = 0; p < lugares.size(); ++p) hechos[p] = lugares[p].first;
  ctx.hechos = &hechos;
  std::vector<std::pair<std::uint64_t, Origen>> nuevas;
  for (detail::Plano::Pos pos : *agenda) evaluar_en_su_lugar(*this, ctx, pos, lugares[pos], nuevas);
  agregar_nuevas(*this, nuevas);
  return agenda->size();
}

std::pair<Resultado, Origen> Estado::evaluar_nodo(const DocSorvek& d, std::uint64_t id) const {
  return evaluar_en(*this, Contexto(d, 0), id);
}

void Estado::avanzar(const DocSorvek& d) {
  // Read every input before storing any, so that all delays move together.
  const detail::IndiceEntradas indice(d.aristas);
  std::vector<std::pair<std::uint64_t, expr::Valor>> leidos;
  for (std::uint64_t r : d.retardos()) {
    auto s = indice.fuente(r, "entrada");
    if (!s) continue;
    auto it = resultados.find(*s);
    if (it != resultados.end() && it->second) leidos.emplace_back(r, it->second.value());
  }
  for (auto& [r, v] : leidos) retenidos.insert_or_assign(r, std::move(v));
  ++pasos;
  evaluar_todo(d);
}

}  // namespace sorvek::core::eval

namespace sorvek::core::detail {

bool evaluar_todo_ordenado(eval::Estado& e, const doc::DocSorvek& d) {
  return eval::evaluar_todo_en(e, d, 0);
}

struct PasadaParcial::Datos {
  eval::Contexto ctx;
};

PasadaParcial::PasadaParcial(const doc::DocSorvek& d, const CablesDe& c)
    : datos_(std::make_unique<Datos>(Datos{eval::Contexto(d, c)})) {}

PasadaParcial::~PasadaParcial() = default;

std::pair<eval::Resultado, origen::Origen> PasadaParcial::evaluar(const eval::Estado& e,
                                                                  std::uint64_t id,
                                                                  origen::Origen* prestado) {
  if (prestado != nullptr) {
    if (auto* der = std::get_if<origen::variante::Derivado>(&prestado->v))
      datos_->ctx.ids_prestados = std::move(der->ids);
  }
  return eval::evaluar_en(e, datos_->ctx, id);
}

}  // namespace sorvek::core::detail

namespace sorvek::core::eval {

Estado evaluar_subgrafo_con(const DocSorvek& d, const Ligaduras& entradas) {
  return evaluar_subgrafo_en(d, entradas, 0);
}

std::optional<expr::Valor> Entradas::valor(std::string_view nombre) const {
  std::optional<std::uint64_t> s;
  if (indice_ != nullptr) {
    s = indice_->fuente(nodo_, nombre);
  } else {
    s = doc_->origen_de(nodo_, nombre);
  }
  if (!s) return std::nullopt;
  auto it = estado_->resultados.find(*s);
  if (it == estado_->resultados.end() || !it->second) return std::nullopt;
  return it->second.value();
}

// --- Provenance queries --------------------------------------------------------

Origen Estado::colapsar(Origen o) const {
  if (o.es_hoja()) return o;
  // Depth first with an explicit stack. A node met again on the walk (a loop
  // through a delay) counts as a node without an entry; a finished node's
  // answer is kept, so shared inputs are walked once.
  struct Marco {
    const origen::ListaIds* ids;
    std::size_t i;
    const Origen* mejor;
    std::optional<std::uint64_t> propio;
  };
  const auto raiz = std::get<origen::variante::Derivado>(std::move(o.v));
  std::unordered_map<std::uint64_t, const Origen*> hecho;
  std::unordered_set<std::uint64_t> en_camino;
  std::vector<Marco> pila{{&raiz.ids, 0, nullptr, std::nullopt}};
  auto juntar = [](Marco& m, const Origen* hoja) {
    if (m.mejor == nullptr || hoja->fuerza() < m.mejor->fuerza()) m.mejor = hoja;
  };
  while (true) {
    Marco& m = pila.back();
    if (m.i < m.ids->size()) {
      const std::uint64_t id = (*m.ids)[m.i++];
      const Origen* de = origen(id);
      if (de == nullptr || en_camino.count(id)) continue;
      if (auto h = hecho.find(id); h != hecho.end()) {
        juntar(m, h->second);
      } else if (de->es_hoja()) {
        juntar(m, de);
      } else {
        en_camino.insert(id);
        pila.push_back({&std::get<origen::variante::Derivado>(de->v).ids, 0, nullptr, id});
      }
      continue;
    }
    const Origen* res = m.mejor != nullptr ? m.mejor : &kTecleado;
    const std::optional<std::uint64_t> propio = m.propio;
    pila.pop_back();
    if (propio) {
      hecho.emplace(*propio, res);
      en_camino.erase(*propio);
    }
    if (pila.empty()) return *res;
    juntar(pila.back(), res);
  }
}

std::optional<Origen> Estado::origen_efectivo(std::uint64_t id) const {
  const Origen* o = origen(id);
  if (o == nullptr) return std::nullopt;
  return colapsar(*o);
}

bool Estado::subarbol_tiene_origen_declarado(std::uint64_t id) const {
  std::unordered_set<std::uint64_t> visto{id};
  std::vector<std::uint64_t> pila{id};
  // Depth first in list order, stopping at the first declared leaf; a node
  // seen before adds nothing new.
  while (!pila.empty()) {
    const std::uint64_t c = pila.back();
    pila.pop_back();
    auto it = origenes.find(c);
    if (it == origenes.end()) continue;
    const auto* der = std::get_if<origen::variante::Derivado>(&it->second.v);
    if (der == nullptr) {
      if (!std::holds_alternative<origen::variante::Tecleado>(it->second.v)) return true;
      continue;
    }
    for (auto r = der->ids.rbegin(); r != der->ids.rend(); ++r) {
      if (visto.insert(*r).second) pila.push_back(*r);
    }
  }
  return false;
}

}  // namespace sorvek::core::eval
