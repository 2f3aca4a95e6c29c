// The document's unit definitions, nested documents and declared provenance.
#include <set>
#include <unordered_set>

#include "pulte/core/signature.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/core/interno.hpp"
#include "sorvek/core/texto.hpp"
#include "sorvek/expr/lex.hpp"

namespace sorvek::core::doc {

expr::Hecho DocSorvek::definir_unidad(std::string_view simbolo, std::string_view expresion) {
  const std::string_view sim = detalle::recortar(simbolo);
  const std::string_view exp = detalle::recortar(expresion);
  // The document's catalogue adds definitions in list order, so the check
  // sees exactly what the definition will see in its place: the definitions
  // before the one it replaces, or all of them when it is new.
  std::size_t lugar = unidades.size();
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    if (unidades[i].simbolo == sim) {
      lugar = i;
      break;
    }
  }
  expr::Catalogo prueba;
  for (std::size_t i = 0; i < lugar; ++i) {
    (void)prueba.definir_texto(unidades[i].simbolo, unidades[i].expresion);
  }
  auto r = prueba.definir_texto(simbolo, expresion);
  if (!r) return platform::Err(r.error());
  if (lugar < unidades.size()) {
    unidades[lugar] = DefUnidad{std::string(sim), std::string(exp)};
  } else {
    unidades.push_back(DefUnidad{std::string(sim), std::string(exp)});
  }
  return std::monostate{};
}

bool menciona(std::string_view texto, std::string_view simbolo) {
  if (simbolo.empty()) return false;
  std::size_t desde = 0;
  while (desde <= texto.size()) {
    const std::size_t p = texto.find(simbolo, desde);
    if (p == std::string_view::npos) return false;
    const std::size_t fin = p + simbolo.size();
    const bool antes = p > 0 && detalle::es_de_palabra(detalle::anterior(texto, p));
    bool despues = false;
    if (fin < texto.size()) {
      std::size_t j = fin;
      despues = detalle::es_de_palabra(detalle::siguiente(texto, j));
    }
    if (!antes && !despues) return true;
    desde = fin;
  }
  return false;
}

namespace {

// Depth first over the nesting: a subgraph's nodes come at its place in the
// walk. An explicit stack of positions keeps deep nesting off the call stack.
template <class F>
void recorrer(const DocSorvek& d, F&& visitar) {
  using It = decltype(DocSorvek::nodos)::const_iterator;
  std::vector<std::pair<It, It>> pila{{d.nodos.begin(), d.nodos.end()}};
  while (!pila.empty()) {
    auto& [it, fin] = pila.back();
    if (it == fin) {
      pila.pop_back();
      continue;
    }
    const Nodo& n = it->second;
    ++it;
    if (const auto* s = n.cuerpo.como<cuerpo::Subgrafo>()) {
      pila.emplace_back(s->doc->nodos.begin(), s->doc->nodos.end());
    } else {
      visitar(n);
    }
  }
}

// The name tokens of a text as the lexer cuts it: "3saco" holds saco even
// though a digit touches it. Nothing when the text does not lex.
void nombres_lexados(std::string_view texto, std::set<std::string, std::less<>>& out) {
  auto tokens = expr::lex::lexear(texto);
  if (!tokens) return;
  for (const auto& t : *tokens) {
    if (const auto* n = std::get_if<expr::lex::token::Nombre>(&t.token)) out.insert(n->texto);
  }
}

}  // namespace

std::vector<std::string_view> fuentes_recursivas(const DocSorvek& d) {
  std::vector<std::string_view> res;
  recorrer(d, [&](const Nodo& n) {
    if (const auto* e = n.cuerpo.como<cuerpo::Expresion>()) res.push_back(e->texto);
  });
  return res;
}

std::vector<std::reference_wrapper<const expr::Valor>> valores_recursivos(const DocSorvek& d) {
  std::vector<std::reference_wrapper<const expr::Valor>> res;
  recorrer(d, [&](const Nodo& n) {
    if (const auto* c = n.cuerpo.como<cuerpo::Constante>()) {
      res.push_back(std::cref(c->valor));
    } else if (const auto* k = n.cuerpo.como<cuerpo::Deslizador>()) {
      for (const expr::Valor* v : {&k->min, &k->max, &k->paso, &k->valor})
        res.push_back(std::cref(*v));
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      res.push_back(std::cref(r->inicial));
    }
  });
  return res;
}

void DocSorvek::podar_unidades() {
  const std::vector<std::string_view> textos = fuentes_recursivas(*this);
  const auto valores = valores_recursivos(*this);

  // Uses the whole-word test misses: a symbol right after a number, and the
  // pieces of a compound display unit such as "saco/m^2".
  std::set<std::string, std::less<>> lexados;
  for (std::string_view t : textos) nombres_lexados(t, lexados);

  std::set<std::string, std::less<>> usados;
  for (const expr::Valor& v : valores) {
    if (!v.presentacion) continue;
    usados.insert(v.presentacion->texto);
    nombres_lexados(v.presentacion->texto, usados);
  }
  std::vector<std::set<std::string, std::less<>>> en_definicion(unidades.size());
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    nombres_lexados(unidades[i].expresion, en_definicion[i]);
  }
  auto usa = [&](std::string_view texto, const std::set<std::string, std::less<>>& nombres,
                 std::string_view simbolo) {
    return nombres.count(simbolo) > 0 || menciona(texto, simbolo);
  };

  bool cambio = true;
  while (cambio) {
    cambio = false;
    for (const DefUnidad& u : unidades) {
      if (usados.count(u.simbolo)) continue;
      bool usado = lexados.count(u.simbolo) > 0;
      for (std::size_t t = 0; !usado && t < textos.size(); ++t)
        usado = menciona(textos[t], u.simbolo);
      for (std::size_t j = 0; !usado && j < unidades.size(); ++j) {
        if (usados.count(unidades[j].simbolo)) {
          usado = usa(unidades[j].expresion, en_definicion[j], u.simbolo);
        }
      }
      if (usado) {
        usados.insert(u.simbolo);
        cambio = true;
      }
    }
  }
  std::erase_if(unidades, [&](const DefUnidad& u) { return !usados.count(u.simbolo); });
}

bool DocSorvek::tiene_retardos() const {
  bool hay = false;
  recorrer(*this, [&](const Nodo& n) { hay = hay || n.cuerpo.es<cuerpo::Retardo>(); });
  return hay;
}

platform::Result<std::uint64_t, ErrorDoc> DocSorvek::salida_de() const {
  std::vector<std::uint64_t> c = detalle::cabezas(*this);
  if (c.empty()) return platform::Err(ErrorDoc{error_doc::SubgrafoSinSalida{}});
  if (c.size() > 1)
    return platform::Err(ErrorDoc{error_doc::SubgrafoMultiplesSalidas{std::move(c)}});
  return c.front();
}

platform::Result<DocSorvek, ErrorDoc> DocSorvek::extraer_subgrafo(std::string_view nombre) const {
  for (const auto& [id, n] : nodos) {
    if (!n.nombre || *n.nombre != nombre) continue;
    const auto* s = n.cuerpo.como<cuerpo::Subgrafo>();
    if (s == nullptr) return platform::Err(ErrorDoc{error_doc::NoEsSubgrafo{std::string(nombre)}});
    return DocSorvek(*s->doc);
  }
  return platform::Err(ErrorDoc{error_doc::SinNodo{std::string(nombre)}});
}

Hecho DocSorvek::declarar_origen(std::uint64_t id, origen::Origen o) {
  // The attestation is checked before the node is looked up.
  if (const auto* a = std::get_if<origen::variante::Atestado>(&o.v)) {
    auto r = pulte::core::verify_signature(a->clave, a->hash, a->firma);
    if (!r) {
      return platform::Err(ErrorDoc{error_doc::AtestadoInvalido{
          a->clave, a->hash, std::string(pulte::core::message(r.error()))}});
    }
  }
  if (!o.es_hoja()) return platform::Err(ErrorDoc{error_doc::OrigenDerivado{}});
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  it->second.origen = std::move(o);
  return {};
}

std::optional<origen::Origen> DocSorvek::origen_declarado(std::uint64_t id) const {
  auto it = nodos.find(id);
  if (it == nodos.end()) return std::nullopt;
  return it->second.origen;
}

}  // namespace sorvek::core::doc
