// The document's unit definitions, nested documents and declared provenance.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/utf8/utf8.hpp"
#include "pulte/core/signature.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/core/doc_p.hpp"
#include "sorvek/core/texto_p.hpp"
#include "sorvek/expr/lex.hpp"

namespace sorvek::core::doc {

expr::Hecho DocSorvek::definir_unidad(std::string_view simbolo, std::string_view expresion) {
  return DefinidorUnidades(*this).definir(simbolo, expresion);
}

DefinidorUnidades::DefinidorUnidades(DocSorvek& d) : d_(d) {
  (void)d_.catalogo();
  // Other copies of the document keep what they share.
  if (d_.leidas_.use_count() > 1)
    d_.leidas_ = std::make_shared<detail::UnidadesLeidas>(*d_.leidas_);
}

void DefinidorUnidades::reservar(std::size_t n) {
  detail::UnidadesLeidas& l = *d_.leidas_;
  const std::size_t total = d_.unidades.size() + n;
  l.fuente.clear();
  d_.unidades.reserve(total);
  l.fuente = d_.unidades;
  l.reservar_lugares(total);
  l.catalogo.reservar(total);
}

expr::Hecho DefinidorUnidades::definir(std::string_view simbolo, std::string_view expresion) {
  detail::UnidadesLeidas& l = *d_.leidas_;
  ListaUnidades& unidades = d_.unidades;
  const std::string_view sim = detail::recortar(simbolo);
  const std::string_view exp = detail::recortar(expresion);
  // The document's catalogue adds definitions in list order, so the check
  // sees exactly what the definition will see in its place: the definitions
  // before the one it replaces, or all of them when it is new.
  const auto lugar = l.lugar_de(sim);
  if (!lugar) {
    auto u = l.catalogo.derivar_texto(simbolo, expresion);
    if (!u) return platform::Err(std::move(u).error());
    // The catalogue lets go of the list first, so that it grows in place.
    l.fuente.clear();
    unidades.push_back(DefUnidad{std::string(sim), std::string(exp)});
    l.fuente = unidades;
    l.poner_lugar(unidades.size() - 1);
    // The catalogue reads the definition as stored, trimmed.
    if (sim.size() != simbolo.size() || exp.size() != expresion.size()) {
      u = l.catalogo.derivar_texto(sim, exp);
      if (!u) {
        if (!l.primer_fallo) l.primer_fallo.emplace(unidades.size() - 1, std::move(u).error());
        return std::monostate{};
      }
    }
    l.catalogo.poner(std::move(*u));
    return std::monostate{};
  }
  const std::size_t i = *lugar;
  const std::vector<DefUnidad> antes(unidades.begin(), unidades.begin() + static_cast<long>(i));
  expr::Catalogo prueba = detail::catalogo_de(antes);
  PLATFORM_TRY_VOID(prueba.definir_texto(simbolo, expresion));
  unidades.propia()[i] = DefUnidad{std::string(sim), std::string(exp)};
  // The later definitions may read this one: all of them are read again.
  d_.leidas_ = detail::leer_unidades(unidades);
  return std::monostate{};
}

bool menciona(std::string_view texto, std::string_view simbolo) {
  if (simbolo.empty()) return false;
  std::size_t desde = 0;
  while (desde <= texto.size()) {
    const std::size_t p = texto.find(simbolo, desde);
    if (p == std::string_view::npos) return false;
    const std::size_t fin = p + simbolo.size();
    bool antes = false;
    if (p > 0) {
      std::size_t k = p;
      antes = detail::es_de_palabra(
          platform::utf8::decode_before(texto, k).value_or(platform::utf8::kReplacement));
    }
    bool despues = false;
    if (fin < texto.size()) {
      std::size_t j = fin;
      despues = detail::es_de_palabra(
          platform::utf8::decode(texto, j).value_or(platform::utf8::kReplacement));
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
    if (const auto* e = n.cuerpo.como<cuerpo::Expresion>()) res.push_back(e->texto());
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

namespace {

// The maximal runs of letters, digits and underscores of a text: a symbol
// made only of those is mentioned (`menciona`) exactly when it is one.
void palabras(std::string_view texto, std::unordered_set<std::string_view>& out) {
  std::size_t inicio = 0;
  bool en_palabra = false;
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t aqui = i;
    const bool de_palabra = detail::es_de_palabra(
        platform::utf8::decode(texto, i).value_or(platform::utf8::kReplacement));
    if (de_palabra && !en_palabra) inicio = aqui;
    if (!de_palabra && en_palabra) out.insert(texto.substr(inicio, aqui - inicio));
    en_palabra = de_palabra;
  }
  if (en_palabra) out.insert(texto.substr(inicio));
}

bool solo_palabra(std::string_view simbolo) {
  if (simbolo.empty()) return false;
  for (std::size_t i = 0; i < simbolo.size();) {
    if (!detail::es_de_palabra(
            platform::utf8::decode(simbolo, i).value_or(platform::utf8::kReplacement)))
      return false;
  }
  return true;
}

}  // namespace

std::string FallaUnidad::texto() const {
  return std::visit([](const auto& e) { return e.texto(); }, error);
}

namespace {

// The symbols of `por_simbolo` that a definition's expression uses, as the
// pruning finds uses: the names the lexer cuts, whole words, and the symbols
// the word test cannot find.
std::vector<std::string_view> usadas(
    std::string_view expresion,
    const std::unordered_map<std::string_view, std::vector<std::size_t>>& por_simbolo,
    const std::vector<std::string_view>& raros) {
  std::set<std::string, std::less<>> nombres;
  nombres_lexados(expresion, nombres);
  std::unordered_set<std::string_view> suyas;
  palabras(expresion, suyas);
  std::vector<std::string_view> out;
  const auto poner = [&](std::string_view s) {
    const auto it = por_simbolo.find(s);
    if (it == por_simbolo.end()) return;
    if (std::find(out.begin(), out.end(), it->first) == out.end()) out.push_back(it->first);
  };
  for (const std::string& s : nombres) poner(s);
  for (std::string_view s : suyas) {
    if (solo_palabra(s)) poner(s);
  }
  for (std::string_view s : raros) {
    if (menciona(expresion, s)) poner(s);
  }
  return out;
}

// The strongly connected parts of a graph over 0..n-1 (Tarjan's, with a
// stack of its own so that a long chain does not run out of call stack):
// per vertex the number of its part.
std::vector<std::size_t> partes_fuertes(const std::vector<std::vector<std::size_t>>& ady) {
  constexpr std::size_t kNada = static_cast<std::size_t>(-1);
  const std::size_t n = ady.size();
  std::vector<std::size_t> indice(n, kNada), bajo(n, 0), parte(n, kNada);
  std::vector<char> en_pila(n, 0);
  std::vector<std::size_t> pila;
  std::vector<std::pair<std::size_t, std::size_t>> llamadas;  // vertex, next edge
  std::size_t contador = 0, partes = 0;
  const auto entrar = [&](std::size_t v) {
    indice[v] = bajo[v] = contador++;
    pila.push_back(v);
    en_pila[v] = 1;
    llamadas.emplace_back(v, 0);
  };
  for (std::size_t r = 0; r < n; ++r) {
    if (indice[r] != kNada) continue;
    entrar(r);
    while (!llamadas.empty()) {
      const std::size_t v = llamadas.back().first;
      if (llamadas.back().second < ady[v].size()) {
        const std::size_t w = ady[v][llamadas.back().second++];
        if (indice[w] == kNada) {
          entrar(w);
        } else if (en_pila[w]) {
          bajo[v] = std::min(bajo[v], indice[w]);
        }
        continue;
      }
      if (bajo[v] == indice[v]) {
        std::size_t w = kNada;
        do {
          w = pila.back();
          pila.pop_back();
          en_pila[w] = 0;
          parte[w] = partes;
        } while (w != v);
        ++partes;
      }
      llamadas.pop_back();
      if (!llamadas.empty()) {
        const std::size_t u = llamadas.back().first;
        bajo[u] = std::min(bajo[u], bajo[v]);
      }
    }
  }
  return parte;
}

}  // namespace

std::vector<std::optional<FallaUnidad>> DefinidorUnidades::definir_todas(
    const std::vector<LineaUnidad>& lineas) {
  const std::size_t n = lineas.size();
  std::vector<std::optional<FallaUnidad>> fallas(n);
  reservar(n);
  const auto simbolo = [&](std::size_t k) { return detail::recortar(lineas[k].simbolo); };
  const auto definida = [&](std::string_view s) { return d_.leidas_->lugar_de(s).has_value(); };
  // Built only when a line fails: which lines define each symbol.
  std::unordered_map<std::string_view, std::vector<std::size_t>> por_simbolo;
  std::vector<std::string_view> raros;
  // The symbols each waiting line still waits for, and who waits for each.
  std::vector<std::vector<std::string_view>> espera(n);
  std::vector<std::size_t> faltan(n, 0);
  std::unordered_map<std::string_view, std::vector<std::size_t>> esperan;
  std::vector<std::size_t> listos;
  const auto intentar = [&](std::size_t k) {
    auto h = definir(lineas[k].simbolo, lineas[k].expresion);
    if (!h) {
      fallas[k] = FallaUnidad{std::move(h).error()};
      return false;
    }
    fallas[k].reset();
    espera[k].clear();
    if (const auto it = esperan.find(simbolo(k)); it != esperan.end()) {
      for (std::size_t j : it->second) {
        if (--faltan[j] == 0) listos.push_back(j);
      }
      esperan.erase(it);
    }
    return true;
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (!intentar(k)) {
      if (por_simbolo.empty()) {
        for (std::size_t j = 0; j < n; ++j) {
          auto& en = por_simbolo[simbolo(j)];
          if (en.empty() && !solo_palabra(simbolo(j))) raros.push_back(simbolo(j));
          en.push_back(j);
        }
      }
      for (std::string_view s : usadas(detail::recortar(lineas[k].expresion), por_simbolo, raros)) {
        if (definida(s)) continue;
        espera[k].push_back(s);
        esperan[s].push_back(k);
      }
      faltan[k] = espera[k].size();
    }
    // Those whose last unit was just defined, and those that wait for them.
    while (!listos.empty()) {
      const std::size_t j = listos.back();
      listos.pop_back();
      intentar(j);
    }
  }
  // The lines still waiting wait for one another or for a line left out:
  // those that wait around a ring define one another.
  std::vector<std::size_t> quedan;
  for (std::size_t k = 0; k < n; ++k) {
    if (faltan[k] > 0) quedan.push_back(k);
  }
  if (quedan.empty()) return fallas;
  std::vector<std::size_t> lugar(n, 0);
  for (std::size_t i = 0; i < quedan.size(); ++i) lugar[quedan[i]] = i;
  std::vector<std::vector<std::size_t>> ady(quedan.size());
  std::vector<char> a_si_misma(quedan.size(), 0);
  for (std::size_t i = 0; i < quedan.size(); ++i) {
    for (std::string_view s : espera[quedan[i]]) {
      for (std::size_t j : por_simbolo[s]) {
        if (faltan[j] == 0) continue;
        ady[i].push_back(lugar[j]);
        if (j == quedan[i]) a_si_misma[i] = 1;
      }
    }
  }
  const std::vector<std::size_t> parte = partes_fuertes(ady);
  std::map<std::size_t, std::vector<std::size_t>> miembros;  // part, its lines in order
  for (std::size_t i = 0; i < quedan.size(); ++i) miembros[parte[i]].push_back(i);
  for (const auto& [p, m] : miembros) {
    if (m.size() == 1 && !a_si_misma[m[0]]) {
      fallas[quedan[m[0]]]->por_otra = true;
      continue;
    }
    std::vector<std::string> nombres;
    for (std::size_t i : m) {
      const std::string s(simbolo(quedan[i]));
      if (std::find(nombres.begin(), nombres.end(), s) == nombres.end()) nombres.push_back(s);
    }
    for (std::size_t i : m) {
      fallas[quedan[i]] = FallaUnidad{ErrorDoc{error_doc::UnidadesCirculares{nombres}}};
    }
  }
  return fallas;
}

void DocSorvek::podar_unidades() {
  if (unidades.empty()) return;  // nothing to drop, and no text to look through
  const std::vector<std::string_view> textos = fuentes_recursivas(*this);
  const auto valores = valores_recursivos(*this);

  // Uses the whole-word test misses: a symbol right after a number, and the
  // pieces of a compound display unit such as "saco/m^2".
  std::set<std::string, std::less<>> lexados;
  for (std::string_view t : textos) nombres_lexados(t, lexados);
  std::unordered_set<std::string_view> en_textos;
  for (std::string_view t : textos) palabras(t, en_textos);

  std::set<std::string, std::less<>> usados;
  for (const expr::Valor& v : valores) {
    if (!v.presentacion) continue;
    usados.insert(v.presentacion->texto);
    nombres_lexados(v.presentacion->texto, usados);
  }

  // A definition is kept when a text, a value or a kept definition uses it:
  // the definitions used directly, then those their definitions use, each
  // looked at once.
  const std::size_t n = unidades.size();
  std::unordered_map<std::string_view, std::vector<std::size_t>> por_simbolo;
  std::vector<std::size_t> raros;  // symbols the word test cannot find
  for (std::size_t i = 0; i < n; ++i) {
    por_simbolo[unidades[i].simbolo].push_back(i);
    if (!solo_palabra(unidades[i].simbolo)) raros.push_back(i);
  }
  std::vector<char> queda(n, 0);
  std::vector<std::size_t> pendientes;
  const auto marcar = [&](std::size_t i) {
    if (queda[i]) return;
    queda[i] = 1;
    pendientes.push_back(i);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& s = unidades[i].simbolo;
    bool usado = usados.count(s) > 0 || lexados.count(s) > 0;
    if (!usado && solo_palabra(s)) {
      usado = en_textos.count(s) > 0;
    } else {
      for (std::size_t t = 0; !usado && t < textos.size(); ++t) usado = menciona(textos[t], s);
    }
    if (usado) marcar(i);
  }
  std::set<std::string, std::less<>> nombres;
  std::unordered_set<std::string_view> suyas;
  while (!pendientes.empty()) {
    const std::size_t j = pendientes.back();
    pendientes.pop_back();
    const std::string& def = unidades[j].expresion;
    nombres.clear();
    suyas.clear();
    nombres_lexados(def, nombres);
    palabras(def, suyas);
    const auto usar = [&](std::string_view s) {
      const auto it = por_simbolo.find(s);
      if (it == por_simbolo.end()) return;
      for (std::size_t i : it->second) marcar(i);
    };
    for (const std::string& s : nombres) usar(s);
    for (std::string_view s : suyas) {
      // A word of the definition names a unit only when the unit's symbol is
      // all word.
      const auto it = por_simbolo.find(s);
      if (it == por_simbolo.end()) continue;
      for (std::size_t i : it->second) {
        if (solo_palabra(unidades[i].simbolo)) marcar(i);
      }
    }
    for (std::size_t i : raros) {
      if (!queda[i] && menciona(def, unidades[i].simbolo)) marcar(i);
    }
  }
  std::size_t k = 0;
  std::erase_if(unidades.propia(), [&](const DefUnidad&) { return !queda[k++]; });
}

bool DocSorvek::tiene_retardos() const {
  bool hay = false;
  recorrer(*this, [&](const Nodo& n) { hay = hay || n.cuerpo.es<cuerpo::Retardo>(); });
  return hay;
}

platform::Result<std::uint64_t, ErrorDoc> DocSorvek::salida_de() const {
  std::vector<std::uint64_t> c = detail::cabezas(*this);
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
  if (const auto* a = o.como<origen::variante::Atestado>()) {
    auto r = pulte::core::verify_signature(a->clave, a->hash, a->firma);
    if (!r) {
      return platform::Err(ErrorDoc{error_doc::AtestadoInvalido{
          a->clave, a->hash, std::string(pulte::core::texto(r.error()))}});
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
