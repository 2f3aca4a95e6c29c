#include <bit>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "sorvek/core/lectura_p.hpp"

namespace sorvek::core::doc::cuerpo {

void Lectura::tomar_pines(const expr::Expr& arbol) { tomar_pines(arbol.variables_libres()); }

void Lectura::tomar_pines(std::vector<std::string> v) {
  if (v.size() == 1) {
    uno_ = std::move(v.front());
  } else if (v.size() > 1) {
    varios_ = std::make_unique<const std::vector<std::string>>(std::move(v));
  }
}

namespace {

using expr::Expr;

// ---- The form of a tree: itself, its free names by position --------------

// The position of free name `n` among `nombres`.
std::size_t posicion(std::span<const std::string> nombres, std::string_view n) {
  for (std::size_t k = 0; k < nombres.size(); ++k)
    if (nombres[k] == n) return k;
  return nombres.size();
}

void mezclar(std::size_t& h, std::size_t x) {
  h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

void mezclar(std::size_t& h, const platform::Decimal& d) {
  mezclar(h, d.lo());
  mezclar(h, d.mid());
  mezclar(h, d.hi());
  mezclar(h, d.scale() * 2 + (d.is_negative() ? 1 : 0));
}

void mezclar(std::size_t& h, const expr::Magnitud& m) {
  if (const auto* d = m.decimal()) {
    mezclar(h, *d);
  } else {
    mezclar(h, std::bit_cast<std::uint64_t>(std::get<double>(m.variante())));
  }
}

// The same number in the same form: a decimal's scale and sign, a binary64's
// bits (1.0 and 1 show differently).
bool identicos(const expr::Magnitud& a, const expr::Magnitud& b) {
  if (a.es_exacto() != b.es_exacto()) return false;
  if (const auto* x = a.decimal()) return x->identical(std::get<platform::Decimal>(b.variante()));
  return std::bit_cast<std::uint64_t>(std::get<double>(a.variante())) ==
         std::bit_cast<std::uint64_t>(std::get<double>(b.variante()));
}

bool identicos(const expr::Factor& a, const expr::Factor& b) {
  const auto* x = a.como_exacto();
  const auto* y = b.como_exacto();
  if ((x == nullptr) != (y == nullptr)) return false;
  if (x != nullptr) return x->num.identical(y->num) && x->den.identical(y->den);
  return std::bit_cast<std::uint64_t>(std::get<double>(a.variante())) ==
         std::bit_cast<std::uint64_t>(std::get<double>(b.variante()));
}

bool identicas(const expr::Unidad& a, const expr::Unidad& b) {
  return a.texto == b.texto && identicos(a.factor, b.factor) &&
         a.desplazamiento.identical(b.desplazamiento) && a.dimension == b.dimension;
}

bool identicos(const expr::Valor& a, const expr::Valor& b) {
  if (!identicos(a.magnitud, b.magnitud) || !(a.dimension == b.dimension)) return false;
  if (a.presentacion.has_value() != b.presentacion.has_value()) return false;
  if (a.presentacion && !identicas(*a.presentacion, *b.presentacion)) return false;
  if (a.exacta.has_value() != b.exacta.has_value()) return false;
  return !a.exacta || a.exacta->identical(*b.exacta);
}

// A hash of the form of `e`, whose free names are `nombres`.
std::size_t huella(const Expr& e, std::span<const std::string> nombres) {
  std::size_t h = e.variante().index();
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Expr::Literal>) {
          mezclar(h, x.valor.magnitud);
          mezclar(h, std::hash<std::string_view>{}(
                         x.valor.presentacion ? std::string_view(x.valor.presentacion->texto)
                                              : std::string_view()));
        } else if constexpr (std::is_same_v<T, Expr::Variable>) {
          mezclar(h, posicion(nombres, x.nombre));
        } else if constexpr (std::is_same_v<T, Expr::Unaria>) {
          mezclar(h, static_cast<std::size_t>(x.op));
        } else if constexpr (std::is_same_v<T, Expr::Binaria>) {
          mezclar(h, static_cast<std::size_t>(x.op));
        } else if constexpr (std::is_same_v<T, Expr::Llamada>) {
          mezclar(h, std::hash<std::string_view>{}(x.funcion));
        } else {
          static_assert(std::is_same_v<T, Expr::En>);
          mezclar(h, std::hash<std::string_view>{}(x.unidad->texto));
        }
      },
      e.variante());
  mezclar(h, e.num_hijos());
  for (std::size_t i = 0; i < e.num_hijos(); ++i) mezclar(h, huella(e.hijo(i), nombres));
  return h;
}

// Whether `a` (free names `na`) and `b` (free names `nb`) are one form: the
// same nodes, operators, functions and units, literals alike to the last
// digit, and at each free name the same position among the names.
bool misma_forma(const Expr& a, std::span<const std::string> na, const Expr& b,
                 std::span<const std::string> nb) {
  if (a.variante().index() != b.variante().index() || a.num_hijos() != b.num_hijos()) return false;
  const bool mismo_nodo = std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b.variante());
        if constexpr (std::is_same_v<T, Expr::Literal>) {
          return identicos(x.valor, y.valor);
        } else if constexpr (std::is_same_v<T, Expr::Variable>) {
          return posicion(na, x.nombre) == posicion(nb, y.nombre);
        } else if constexpr (std::is_same_v<T, Expr::Unaria> || std::is_same_v<T, Expr::Binaria>) {
          return x.op == y.op;
        } else if constexpr (std::is_same_v<T, Expr::Llamada>) {
          return x.funcion == y.funcion;
        } else {
          static_assert(std::is_same_v<T, Expr::En>);
          return identicas(*x.unidad, *y.unidad);
        }
      },
      a.variante());
  if (!mismo_nodo) return false;
  for (std::size_t i = 0; i < a.num_hijos(); ++i)
    if (!misma_forma(a.hijo(i), na, b.hijo(i), nb)) return false;
  return true;
}

// Whether `e` has at most `quedan` nodes, counting them off; it stops at the
// first node past them, so a tree of any size costs a few steps.
bool a_lo_sumo(const Expr& e, std::size_t& quedan) {
  if (quedan == 0) return false;
  --quedan;
  for (std::size_t i = 0; i < e.num_hijos(); ++i)
    if (!a_lo_sumo(e.hijo(i), quedan)) return false;
  return true;
}

// ---- The kinds of reading -------------------------------------------------

// A text longer than any whose tree is kept is read into a growing parcel:
// its tree is dropped soon, and all of it goes at once.
struct ConParcela {
  static constexpr std::size_t kLargo = 256;
  explicit ConParcela(std::size_t largo)
      : parcela(largo > kLargo ? expr::Parcela(expr::Parcela::Creciente{}) : expr::Parcela()) {}
  expr::Parcela parcela;
};
struct ConLeido {
  std::optional<expr::parse::ResultadoExpr> leido;
};

// The text read, its tree's first children in the room beside it: the room
// comes first, so that it is there before the tree is read into it and still
// there while the tree is destroyed.
struct LecturaRama : ConParcela, ConLeido, Lectura {
  LecturaRama(std::string_view t, const expr::Catalogo& catalogo,
              std::shared_ptr<const std::vector<DefUnidad>> u)
      : ConParcela(t.size()) {
    compartir_propio(comun, std::move(u));
    leido.emplace(expr::parse::parsear_con(t, catalogo, parcela));
    if (!*leido) return;
    tomar_pines(**leido);
    std::size_t quedan = kNodosGuardados;
    if (a_lo_sumo(**leido, quedan)) comun.arbol = &**leido;
  }
  Leido comun;
};

// A reading that shares nothing but its own: its definitions and a tree
// with no node in a room (a number, a name). A document holds one of these
// for every number it has, so it carries nothing else.
struct LecturaHoja : Lectura {
  LecturaHoja(Lectura&& l, std::shared_ptr<const std::vector<DefUnidad>> u, Expr hoja)
      : Lectura(std::move(l)), propio(std::move(hoja)) {
    compartir_propio(comun, std::move(u));
    comun.arbol = &propio;
  }
  Expr propio;
  Leido comun;
};

// A reading of a tree too large to keep: its definitions, and its chain
// when it is one.
struct LecturaCadena : Lectura {
  LecturaCadena(Lectura&& l, std::shared_ptr<const std::vector<DefUnidad>> u,
                std::optional<expr::Cadena> c)
      : Lectura(std::move(l)), cadena(std::move(c)) {
    compartir_propio(comun, std::move(u));
    if (cadena) comun.cadena = &*cadena;
  }
  std::optional<expr::Cadena> cadena;
  Leido comun;
};

// The free names of a chain read without its tree.
struct SoloPines : Lectura {
  explicit SoloPines(const expr::Cadena& c) { tomar_pines(c.variables_libres()); }
};

// A text that does not read.
struct LecturaFallida : Lectura {
  LecturaFallida(Lectura&& l, std::shared_ptr<const std::vector<DefUnidad>> u, expr::ErrorSorvek e)
      : Lectura(std::move(l)), error(std::move(e)) {
    compartir_propio(comun, std::move(u));
    comun.error = &error;
  }
  expr::ErrorSorvek error;
  Leido comun;
};

// A reading of a form read before: its own pins, the rest that reading's.
struct LecturaSola : Lectura {
  LecturaSola(Lectura&& l, std::shared_ptr<const Leido> suyo) : Lectura(std::move(l)) {
    leido_ = std::move(suyo);
  }
};

}  // namespace

std::shared_ptr<const Lectura> Lectura::nueva(std::string_view texto,
                                              const expr::Catalogo& catalogo,
                                              std::shared_ptr<const std::vector<DefUnidad>> u,
                                              Formas* formas) {
  if (formas != nullptr) {
    if (auto otra = formas->releida(texto, u)) return otra;
  }
  const auto recordada = [&](std::shared_ptr<const Lectura> r) {
    if (formas != nullptr) formas->recordar(texto, r);
    return r;
  };
  // A long sum of numbers and names is read straight into its chain: its
  // tree, a node for each term, would be built only to be dropped.
  if (texto.size() > ConParcela::kLargo) {
    if (auto c = expr::parse::cadena_de_texto(texto); c && c->nodos() > kNodosGuardados) {
      SoloPines pines(*c);
      return recordada(
          std::make_shared<LecturaCadena>(std::move(pines), std::move(u), std::move(c)));
    }
  }
  auto l = std::make_shared<LecturaRama>(texto, catalogo, u);
  Lectura& sola = *l;
  if (!*l->leido) {
    return recordada(std::make_shared<LecturaFallida>(std::move(sola), std::move(u),
                                                      std::move(*l->leido).error()));
  }
  const Expr* arbol = l->comun.arbol;
  if (arbol == nullptr) {
    return recordada(std::make_shared<LecturaCadena>(std::move(sola), std::move(u),
                                                     expr::Cadena::de(**l->leido)));
  }
  // A number shares its form only with the same number, whose text is
  // found above; looking it up among the forms would touch readings made
  // long before, for nothing.
  const bool por_forma =
      formas != nullptr && !std::holds_alternative<Expr::Literal>(arbol->variante());
  std::size_t h = 0;
  if (por_forma) {
    h = huella(*arbol, l->pines());
    if (auto dueno = formas->buscar(h, *arbol, l->pines(), u))
      return recordada(std::make_shared<LecturaSola>(
          std::move(sola), std::shared_ptr<const Leido>(dueno, dueno->leido_.get())));
  }
  // A tree with a node in the room stays where it was read; one of one node
  // moves out of the room it does not use.
  std::shared_ptr<const Lectura> propia;
  if (l->parcela.usados() > 0) {
    propia = l;
  } else {
    propia = std::make_shared<LecturaHoja>(std::move(sola), std::move(u), std::move(**l->leido));
  }
  if (por_forma) formas->poner(h, propia);
  return recordada(std::move(propia));
}

}  // namespace sorvek::core::doc::cuerpo

namespace sorvek::core::doc {

Formas::Formas() : casillas_(kCasillas), textos_(kCasillas) { soltadas_.reserve(kSoltadas); }
Formas::~Formas() { soltar(); }

void Formas::apartar(std::shared_ptr<const cuerpo::Lectura>& l) {
  if (!l) return;
  if (soltadas_.size() == kSoltadas) soltar();
  soltadas_.push_back(std::move(l));
}

void Formas::soltar() noexcept {
  // Each reading's count is fetched a few readings ahead, so that the waits
  // overlap; it stands just before a reading that is no part of another.
  constexpr std::size_t kAdelanto = 8;
  for (std::size_t i = 0; i < soltadas_.size(); ++i) {
    if (i + kAdelanto < soltadas_.size())
      __builtin_prefetch(reinterpret_cast<const char*>(soltadas_[i + kAdelanto].get()) - 16, 1);
    soltadas_[i].reset();
  }
  soltadas_.clear();
}

std::shared_ptr<const cuerpo::Lectura> Formas::buscar(
    std::size_t h, const expr::Expr& arbol, std::span<const std::string> nombres,
    const std::shared_ptr<const std::vector<DefUnidad>>& unidades) const {
  const auto& c = casillas_[h & (kCasillas - 1)];
  // A reading that shares a tree shares its definitions too.
  if (!c || c->arbol() == nullptr || c->unidades() != unidades) return nullptr;
  if (!cuerpo::misma_forma(arbol, nombres, *c->arbol(), c->pines())) return nullptr;
  return c;
}

void Formas::poner(std::size_t h, std::shared_ptr<const cuerpo::Lectura> l) {
  auto& c = casillas_[h & (kCasillas - 1)];
  apartar(c);
  c = std::move(l);
}

std::shared_ptr<const cuerpo::Lectura> Formas::releida(
    std::string_view texto, const std::shared_ptr<const std::vector<DefUnidad>>& unidades) const {
  const auto& [t, c] = textos_[std::hash<std::string_view>{}(texto) & (kCasillas - 1)];
  if (!c || t != texto || c->unidades() != unidades) return nullptr;
  return c;
}

void Formas::recordar(std::string_view texto, std::shared_ptr<const cuerpo::Lectura> l) {
  auto& [t, c] = textos_[std::hash<std::string_view>{}(texto) & (kCasillas - 1)];
  t.assign(texto);
  apartar(c);
  c = std::move(l);
}

}  // namespace sorvek::core::doc

namespace sorvek::core::detail {

using doc::cuerpo::Expresion;
using doc::cuerpo::Lectura;

const Lectura* vigente(const Expresion& e, const std::vector<doc::DefUnidad>& unidades) {
  const Lectura* l = e.lectura().get();
  if (l == nullptr) return nullptr;
  // The same shared definitions are the same definitions.
  if (l->unidades().get() != &unidades && *l->unidades() != unidades) return nullptr;
  return l;
}

std::shared_ptr<const Lectura> leer(std::string_view texto, const expr::Catalogo& catalogo,
                                    std::shared_ptr<const std::vector<doc::DefUnidad>> unidades,
                                    doc::Formas* formas) {
  return Lectura::nueva(texto, catalogo, std::move(unidades), formas);
}

bool releer(doc::DocSorvek& d, const expr::Catalogo& catalogo, std::size_t* pines) {
  std::shared_ptr<const std::vector<doc::DefUnidad>> unidades;
  std::optional<doc::Formas> formas;
  std::size_t cuenta = 0;
  for (auto& [id, n] : d.nodos) {
    auto* e = n.cuerpo.como<Expresion>();
    if (e == nullptr) {
      ++cuenta;
      continue;
    }
    const Lectura* l = vigente(*e, d.unidades);
    if (l == nullptr) {
      // One copy of the definitions for every reading of this sweep.
      if (!unidades) {
        unidades = d.unidades.compartida();
        formas.emplace();
      }
      e->leida(leer(e->texto(), catalogo, unidades, &*formas));
      l = e->lectura().get();
    }
    cuenta += l->pines().size();
  }
  if (pines != nullptr) *pines = cuenta;
  return unidades != nullptr;
}

std::span<const std::string> pines(const doc::Nodo& n, const doc::DocSorvek& d,
                                   const expr::Catalogo& catalogo,
                                   std::vector<std::string>& espacio) {
  if (const auto* e = n.cuerpo.como<Expresion>()) {
    if (const Lectura* l = vigente(*e, d.unidades)) return l->pines();
  }
  if (n.cuerpo.es<doc::cuerpo::Constante>() || n.cuerpo.es<doc::cuerpo::Deslizador>()) {
    return {};
  }
  espacio = n.pines(catalogo);
  return espacio;
}

}  // namespace sorvek::core::detail
