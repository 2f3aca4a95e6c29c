#include "sorvek/store/guion.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/utf8/utf8.hpp"
#include "sorvek/core/nombres.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/expr.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/store/texto_p.hpp"

namespace sorvek::store::guion {

namespace {

using core::doc::DocSorvek;
using core::doc::ErrorDoc;
using core::origen::Bytes32;
using core::origen::Bytes64;
using core::origen::Fecha;
using core::origen::Origen;
namespace cuerpo = core::doc::cuerpo;
namespace variante = core::origen::variante;
using detail::recortar;

std::string citado(std::string_view t) {
  std::string s;
  expr::escribir_citado(s, t);
  return s;
}

// The script's lines one after another, from a range of its text that starts
// at a line: split at line feeds, a carriage return before one dropped; a
// final line feed adds no empty line. A block is read as the range of its
// lines, in place: its lines are the very lines of the whole text.
class Lineas {
 public:
  explicit Lineas(std::string_view texto) : t_(texto) {}
  // `hasta` is the end of the text or the start of a line.
  Lineas(std::string_view texto, std::size_t desde, std::size_t hasta)
      : t_(texto.substr(0, hasta)), pos_(desde) {}
  bool hay() const noexcept { return pos_ < t_.size(); }
  // Where the next line starts.
  std::size_t pos() const noexcept { return pos_; }
  std::string_view siguiente() noexcept {
    const std::size_t fin = t_.find('\n', pos_);
    if (fin == std::string_view::npos) {
      const std::string_view l = t_.substr(pos_);
      pos_ = t_.size();
      return l;
    }
    std::string_view l = t_.substr(pos_, fin - pos_);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    pos_ = fin + 1;
    return l;
  }

 private:
  std::string_view t_;
  std::size_t pos_ = 0;
};

// Comment removed, then trimmed.
std::string_view limpia(std::string_view l) {
  if (const auto h = l.find('#'); h != std::string_view::npos) l = l.substr(0, h);
  return recortar(l);
}

bool blanco_en(std::string_view s, std::size_t i, std::size_t& despues) {
  if (i >= s.size()) return false;
  const auto c = platform::utf8::decode(s, i);
  if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) return false;
  despues = i;
  return true;
}

// A unit line: the keyword, white space, and "symbol = expression".
std::optional<std::pair<std::string_view, std::string_view>> leer_unidad(std::string_view l) {
  if (l.empty() || l[0] != 'u') return std::nullopt;  // both keywords start so
  for (std::string_view kw : {std::string_view("unidad"), std::string_view("unit")}) {
    std::size_t despues = 0;
    if (l.substr(0, kw.size()) != kw || !blanco_en(l, kw.size(), despues)) continue;
    const std::string_view resto = l.substr(despues);
    const std::size_t igual = resto.find('=');
    if (igual == std::string_view::npos) return std::nullopt;
    return std::pair(recortar(resto.substr(0, igual)), recortar(resto.substr(igual + 1)));
  }
  return std::nullopt;
}

// Body and provenance suffix, split at the last " de ".
std::pair<std::string_view, std::optional<std::string_view>> partir_sufijo(std::string_view rhs) {
  const std::size_t de = rhs.rfind(" de ");
  if (de == std::string_view::npos) return {rhs, std::nullopt};
  return {recortar(rhs.substr(0, de)), recortar(rhs.substr(de + 4))};
}

bool abre_bloque(std::string_view l) {
  const std::size_t igual = l.find('=');
  if (igual == std::string_view::npos) return false;
  const std::string_view rhs = recortar(l.substr(igual + 1));
  // The body starts the right-hand side: a long line is passed over without
  // looking for its suffix.
  return rhs.starts_with("subgrafo") && partir_sufijo(rhs).first == "subgrafo";
}

// (field, rest); none only for a quoted field without its closing quote.
std::optional<std::pair<std::string_view, std::string_view>> leer_campo(std::string_view t) {
  std::size_t i = 0;
  std::size_t despues = 0;
  while (i < t.size() && blanco_en(t, i, despues)) i = despues;
  t = t.substr(i);
  if (!t.empty() && t[0] == '"') {
    const std::size_t cierre = t.find('"', 1);
    if (cierre == std::string_view::npos) return std::nullopt;
    return std::pair(t.substr(1, cierre - 1), recortar(t.substr(cierre + 1)));
  }
  std::size_t j = 0;
  while (j < t.size() && !blanco_en(t, j, despues)) ++j;
  return std::pair(t.substr(0, j), recortar(t.substr(j)));
}

int digito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> leer_hex(std::string_view t) {
  if (t.size() != 2 * N) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const int a = digito(t[2 * i]);
    const int b = digito(t[2 * i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(a << 4 | b);
  }
  return out;
}

std::optional<Origen> leer_origen(std::string_view s) {
  if (s == "mano") return Origen(variante::Tecleado{});
  auto campos = [](std::string_view t,
                   std::size_t n) -> std::optional<std::vector<std::string_view>> {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < n; ++i) {
      auto c = leer_campo(t);
      if (!c) return std::nullopt;
      out.push_back(c->first);
      t = c->second;
    }
    return out;
  };
  if (s.substr(0, 10) == "documento ") {
    auto c = campos(s.substr(10), 2);
    if (!c) return std::nullopt;
    auto h = leer_hex<32>((*c)[0]);
    if (!h) return std::nullopt;
    return Origen(variante::Documento{*h, std::string((*c)[1])});
  }
  if (s.substr(0, 9) == "atestado ") {
    auto c = campos(s.substr(9), 3);
    if (!c) return std::nullopt;
    auto h = leer_hex<32>((*c)[0]);
    auto k = leer_hex<32>((*c)[1]);
    auto f = leer_hex<64>((*c)[2]);
    if (!h || !k || !f) return std::nullopt;
    return Origen(variante::Atestado{*h, *k, *f});
  }
  if (s.substr(0, 8) == "fechado ") {
    auto c = campos(s.substr(8), 2);
    if (!c) return std::nullopt;
    auto f = Fecha::parsear((*c)[1]);
    if (!f) return std::nullopt;
    return Origen(variante::Fechado{std::string((*c)[0]), *f});
  }
  return std::nullopt;
}

platform::Result<expr::Valor, expr::ErrorSorvek> calcular(std::string_view t,
                                                          const expr::Catalogo& cat) {
  return expr::eval::calcular_con(t, expr::SinVariables{}, cat);
}

// None when the body is no slider; else the slider or its failure.
std::optional<platform::Result<cuerpo::Deslizador, falla::DeslizadorInvalido>> leer_deslizador(
    std::string_view body, const expr::Catalogo& cat) {
  if (body.empty() || (body[0] != 'd' && body[0] != 's')) return std::nullopt;
  std::string_view texto;
  bool es = false;
  for (std::string_view kw : {std::string_view("deslizador"), std::string_view("slider")}) {
    std::size_t despues = 0;
    if (body.substr(0, kw.size()) == kw && blanco_en(body, kw.size(), despues)) {
      texto = recortar(body.substr(despues));
      es = true;
      break;
    }
  }
  if (!es) return std::nullopt;
  const auto mal = [&] {
    return platform::Result<cuerpo::Deslizador, falla::DeslizadorInvalido>(
        platform::Err(falla::DeslizadorInvalido{std::string(texto)}));
  };
  const std::size_t igual = texto.find('=');
  const std::string_view rango_paso = recortar(texto.substr(0, igual));
  const std::optional<std::string_view> valor_t =
      igual == std::string_view::npos ? std::nullopt
                                      : std::optional(recortar(texto.substr(igual + 1)));
  std::size_t p = rango_paso.find("paso");
  std::size_t largo = 4;
  if (p == std::string_view::npos) p = rango_paso.find("step");
  const std::string_view rango = recortar(rango_paso.substr(0, p));
  const std::optional<std::string_view> paso_t =
      p == std::string_view::npos ? std::nullopt
                                  : std::optional(recortar(rango_paso.substr(p + largo)));
  const std::size_t puntos = rango.find("..");
  if (puntos == std::string_view::npos) return mal();
  const std::string_view bajo = recortar(rango.substr(0, puntos));
  const std::string_view alto = recortar(rango.substr(puntos + 2));
  auto min = calcular(bajo, cat);
  if (!min) return mal();
  auto max = calcular(alto, cat);
  if (!max) return mal();
  auto paso =
      paso_t ? calcular(*paso_t, cat)
             : calcular("((" + std::string(alto) + ") - (" + std::string(bajo) + ")) / 100", cat);
  if (!paso) return mal();
  expr::Valor valor = *min;
  if (valor_t) {
    auto v = calcular(*valor_t, cat);
    if (!v) return mal();
    valor = *v;
  }
  return platform::Result<cuerpo::Deslizador, falla::DeslizadorInvalido>(
      cuerpo::Deslizador{*min, *max, *paso, valor});
}

// A delay body "retardo (initial) <- source": (initial text, source name).
std::optional<std::pair<std::string_view, std::string_view>> leer_retardo(std::string_view body) {
  if (body.substr(0, 7) != "retardo") return std::nullopt;
  std::string_view r = recortar(body.substr(7));
  if (r.empty() || r[0] != '(') return std::nullopt;
  const std::size_t cierre = r.find(')');
  if (cierre == std::string_view::npos) return std::nullopt;
  const std::string_view inicial = recortar(r.substr(1, cierre - 1));
  std::string_view resto = recortar(r.substr(cierre + 1));
  if (resto.substr(0, 2) != "<-") return std::nullopt;
  return std::pair(inicial, recortar(resto.substr(2)));
}

// How many lines ahead the reading announces names: a line takes long
// enough that a few cover a wait for memory.
constexpr std::size_t kAdelanto = 4;

using Leido = platform::Result<DocSorvek, ErrorGuion>;

Leido fallo(std::uint64_t linea, FallaGuion f) {
  return platform::Err(ErrorGuion{linea, std::move(f)});
}

// What one pass over the whole script finds before any of it is read: where
// each block ends and which lines define units. A block is then read as a
// range of the same text, and no level looks again at the lines of the
// levels inside it; a limit of the nesting refuses the text at once. Lines
// are counted from 0 in the whole text.
struct Mapa {
  // A line that opens a block, in the way every level looks for a block's
  // end: each such line nests, a unit line too.
  struct Bloque {
    std::size_t abre = 0;    // where its line starts
    std::size_t dentro = 0;  // where the line after it starts
    std::uint64_t linea = 0;
    std::size_t cierra = std::string_view::npos;  // where its "fin" starts; none
    std::size_t tras = 0;                         // where the line after the "fin" starts
    std::uint64_t linea_fin = 0;
    std::size_t nodos = 0;  // node lines right inside it, not in the blocks within
  };
  struct Unidad {
    std::size_t pos = 0;
    std::uint64_t linea = 0;
    std::string_view simbolo, expresion;
  };
  // A line some level reads as a node's: neither blank, nor a unit line,
  // nor the "fin" of a block a level enters.
  struct Nodo {
    std::size_t pos = 0;
    std::uint64_t linea = 0;
  };
  std::vector<Bloque> bloques;   // in line order
  std::vector<Unidad> unidades;  // in line order
  std::vector<Nodo> lineas;      // in line order
  std::size_t nodos = 0;         // node lines outside every block

  const Bloque& bloque_en(std::size_t pos) const {
    return *std::lower_bound(bloques.begin(), bloques.end(), pos,
                             [](const Bloque& b, std::size_t p) { return b.abre < p; });
  }
  // Where the node lines from `desde` on start in `lineas`.
  std::size_t primera_linea(std::size_t desde) const {
    return static_cast<std::size_t>(
        std::lower_bound(lineas.begin(), lineas.end(), desde,
                         [](const Nodo& n, std::size_t p) { return n.pos < p; }) -
        lineas.begin());
  }
  // The unit lines of [desde, hasta).
  std::span<const Unidad> unidades_en(std::size_t desde, std::size_t hasta) const {
    const auto antes = [](const Unidad& u, std::size_t p) { return u.pos < p; };
    const auto a = std::lower_bound(unidades.begin(), unidades.end(), desde, antes);
    const auto b = std::lower_bound(a, unidades.end(), hasta, antes);
    return {a, b};
  }
};

// The map of `texto`, or the limit it passes first: the block nested too
// deep, the line with one definition or one expression byte too many. A
// block the reading enters is a node's: a unit line that ends in
// "= subgrafo" nests for the search of an end, but no level reads it as a
// block. With `total`, the definitions and expressions are counted there to
// the end, past their limits.
platform::Result<Mapa, ErrorGuion> trazar(std::string_view texto, Cuenta* total = nullptr) {
  Mapa m;
  std::vector<std::pair<std::size_t, bool>> abiertos;  // block, entered
  std::size_t hondura = 0;                             // entered blocks open
  Cuenta cuenta;
  Lineas ls(texto);
  for (std::uint64_t i = 0; ls.hay(); ++i) {
    const std::size_t pos = ls.pos();
    const std::string_view l = limpia(ls.siguiente());
    const auto u = leer_unidad(l);
    if (u) m.unidades.push_back({pos, i, u->first, u->second});
    const bool cierra = l == "fin" && !abiertos.empty();
    // The "fin" of a unit line's block is read as a line of the level.
    if (!l.empty() && !u && !(cierra && abiertos.back().second)) {
      m.lineas.push_back({pos, i});
      ++(abiertos.empty() ? m.nodos : m.bloques[abiertos.back().first].nodos);
    }
    if (!l.empty() && !cierra) {
      // The script and every block it is in define a unit; a node line is
      // read once.
      const std::size_t igual = l.find('=');
      std::size_t cuerpo = 0;
      if (u) {
        cuerpo = u->second.size();
      } else if (igual != std::string_view::npos) {
        cuerpo = recortar(l.substr(igual + 1)).size();
      }
      cuenta.linea(u ? hondura + 1 : 1, cuerpo);
      if (auto f = cuenta.pasada(); f && total == nullptr)
        return platform::Err(ErrorGuion{i + 1, std::move(*f)});
    }
    if (abre_bloque(l)) {
      const bool entrado = !u;
      if (entrado && hondura >= kProfundidadMaxima) {
        if (total != nullptr) *total = cuenta;
        return platform::Err(ErrorGuion{i + 1, falla::DemasiadoAnidado{}});
      }
      Mapa::Bloque b;
      b.abre = pos;
      b.dentro = ls.pos();
      b.linea = i;
      m.bloques.push_back(b);
      abiertos.emplace_back(m.bloques.size() - 1, entrado);
      hondura += entrado ? 1 : 0;
    } else if (cierra) {
      Mapa::Bloque& b = m.bloques[abiertos.back().first];
      b.cierra = pos;
      b.tras = ls.pos();
      b.linea_fin = i;
      hondura -= abiertos.back().second ? 1u : 0u;
      abiertos.pop_back();
    }
  }
  if (total != nullptr) *total = cuenta;
  return m;
}

// The document of the lines of [desde, hasta), the first of them line
// `base` of the whole text; its own lines count from 1, and `nodos` of them
// are its own node lines (room for their names: a text of comments or blank
// lines takes none). With `previas`, its definitions are taken as lines
// before the script's own, already read.
// What one reading of a script keeps for all its levels: the forms of the
// texts read, and the blocks read by their text, so that a block written
// again (copies of one subgraph) is the same document, shared as the copies
// of a box share it. A block's document is a function of its text: its
// definitions are those of its own unit lines.
class Paso {
 public:
  core::doc::Formas formas;

  const core::doc::CajaDoc* bloque(std::string_view texto) const {
    const auto& c = bloques_[clave(texto)];
    return c.second && c.first == texto ? &*c.second : nullptr;
  }
  void recordar(std::string_view texto, const core::doc::CajaDoc& doc) {
    bloques_[clave(texto)] = {texto, doc};
  }

 private:
  static constexpr std::size_t kBloques = 1024;  // a power of two
  static std::size_t clave(std::string_view t) {
    return std::hash<std::string_view>{}(t) & (kBloques - 1);
  }
  std::vector<std::pair<std::string_view, std::optional<core::doc::CajaDoc>>> bloques_ =
      std::vector<std::pair<std::string_view, std::optional<core::doc::CajaDoc>>>(kBloques);
};

// The level around a block, when its definitions are those of its own unit
// lines alone (no definitions read before the script).
struct Exterior {
  const DocSorvek* doc = nullptr;
  std::span<const Mapa::Unidad> unidades;
};

Leido leer(std::string_view texto, const Mapa& mapa, std::size_t desde, std::size_t hasta,
           std::uint64_t base, std::size_t nodos, Paso& paso, const DocSorvek* previas = nullptr,
           Exterior exterior = {}) {
  DocSorvek d;
  if (previas != nullptr) d.copiar_unidades(*previas);
  const auto unidades = mapa.unidades_en(desde, hasta);
  // A block whose unit lines are all those of the level around it (the lines
  // stand inside it) defines what that level defines: its definitions and
  // their catalogue are shared, not read again at each level.
  const bool como_fuera = exterior.doc != nullptr && !unidades.empty() &&
                          unidades.data() == exterior.unidades.data() &&
                          unidades.size() == exterior.unidades.size();
  if (como_fuera) d.copiar_unidades(*exterior.doc);
  // 1. Units first, blocks included, in the order of what they use.
  if (!unidades.empty() && !como_fuera) {
    std::vector<core::doc::LineaUnidad> defs;
    defs.reserve(unidades.size());
    for (const Mapa::Unidad& u : unidades) defs.push_back({u.simbolo, u.expresion});
    core::doc::DefinidorUnidades definidor(d);
    definidor.reservar(defs.size());
    const auto fallas = definidor.definir_todas(defs);
    // The first line left out for a cause of its own.
    std::optional<std::size_t> primera;
    for (std::size_t k = 0; k < fallas.size() && !primera; ++k) {
      if (fallas[k] && !fallas[k]->por_otra) primera = k;
    }
    for (std::size_t k = 0; k < fallas.size() && !primera; ++k) {
      if (fallas[k]) primera = k;
    }
    if (primera) {
      const std::uint64_t num = unidades[*primera].linea - base + 1;
      return std::visit(
          [&](const auto& e) -> Leido {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, expr::ErrorSorvek>) {
              return fallo(num, falla::Expresion{e});
            } else {
              return fallo(num, falla::Doc{e});
            }
          },
          fallas[*primera]->error);
    }
  }
  // 2. One catalogue for every evaluation below.
  const expr::Catalogo& cat = d.catalogo();
  // Room for the level's nodes in one go, as many as its lines define.
  d.nodos.reserve(nodos);
  // Names borrow the script's text, which outlives the reading.
  core::nombres::Tabla nombres(nodos);
  std::vector<std::tuple<std::uint64_t, std::string, std::uint64_t>> pendientes;
  // The names of the lines a few ahead are announced, so that the table's
  // cells for them are fetched while this line is read. Only a hint: the
  // name used is the one worked out below, in the same way.
  core::nombres::Anticipo anticipo(nombres);
  // 3. Nodes: the level's node lines, each found in the map, so that no
  // blank line or comment is looked at again.
  const auto linea = [&](std::size_t k) {
    const std::size_t inicio = mapa.lineas[k].pos;
    const std::size_t fin = texto.find('\n', inicio);
    std::string_view l = texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio);
    if (fin != std::string_view::npos && !l.empty() && l.back() == '\r') l.remove_suffix(1);
    return limpia(l);
  };
  const auto dentro = [&](std::size_t k) {
    return k < mapa.lineas.size() && mapa.lineas[k].pos < hasta;
  };
  std::size_t q = 0;
  for (std::size_t k = mapa.primera_linea(desde); dentro(k); ++k) {
    for (q = std::max(q, k); dentro(q) && q < k + kAdelanto; ++q) {
      const std::string_view m = linea(q);
      const std::size_t igual = m.find('=');
      if (igual != std::string_view::npos) anticipo.poner(q, recortar(m.substr(0, igual)));
    }
    const std::size_t i = k;
    const std::uint64_t num = mapa.lineas[k].linea - base + 1;
    const std::size_t inicio = mapa.lineas[k].pos;
    const std::string_view l = linea(k);
    const std::size_t igual = l.find('=');
    if (igual == std::string_view::npos) return fallo(num, falla::FaltaIgual{});
    const std::string_view nombre = recortar(l.substr(0, igual));
    if (nombre.empty()) return fallo(num, falla::FaltaNombre{});
    const std::size_t clave = anticipo.clave(i, nombre);
    if (nombres.buscar(nombre, clave)) {
      return fallo(num, falla::NombreRepetido{std::string(nombre)});
    }
    const auto [body, sufijo] = partir_sufijo(recortar(l.substr(igual + 1)));
    std::uint64_t id = 0;
    if (body == "subgrafo") {
      const Mapa::Bloque& b = mapa.bloque_en(inicio);
      if (b.cierra == std::string_view::npos) return fallo(num, falla::SubgrafoSinFin{});
      const std::string_view bloque = texto.substr(b.dentro, b.cierra - b.dentro);
      if (const core::doc::CajaDoc* otro = paso.bloque(bloque)) {
        id = d.agregar(cuerpo::Subgrafo{*otro});
      } else {
        auto sub = leer(texto, mapa, b.dentro, b.cierra, b.linea + 1, b.nodos, paso, nullptr,
                        previas == nullptr ? Exterior{&d, unidades} : Exterior{});
        if (!sub) {
          return fallo(num, falla::EnSubgrafo{std::make_shared<const ErrorGuion>(sub.error())});
        }
        // The blocks inside it were read the same way, so a delay can only
        // be on its own level: looking deeper would walk every level again
        // for each one around it.
        if (!sub->retardos().empty()) {
          return fallo(num, falla::Doc{ErrorDoc{core::doc::error_doc::SubgrafoConRetardo{}}});
        }
        if (auto s = sub->salida_de(); !s) return fallo(num, falla::Doc{s.error()});
        core::doc::CajaDoc caja(std::move(*sub));
        paso.recordar(bloque, caja);
        id = d.agregar(cuerpo::Subgrafo{std::move(caja)});
      }
      // Reading goes on after the "fin".
      k = mapa.primera_linea(b.tras) - 1;
    } else if (auto r = leer_retardo(body)) {
      auto v = calcular(r->first, cat);
      if (!v) return fallo(num, falla::ValorInicialInvalido{std::string(r->first)});
      id = d.agregar(cuerpo::Retardo{*v});
      pendientes.emplace_back(id, std::string(r->second), num);
    } else if (auto s = leer_deslizador(body, cat)) {
      if (!*s) return fallo(num, s->error());
      id = d.agregar(std::move(**s));
    } else {
      // The text is kept to be read when the document is evaluated; one that
      // no reading could take is refused now, before the document holds it.
      if (auto e = expr::parse::demasiado_larga(body)) {
        return fallo(num, falla::Expresion{std::move(*e)});
      }
      id = d.expresion(body, paso.formas);
    }
    if (sufijo) {
      auto o = leer_origen(*sufijo);
      if (!o) return fallo(num, falla::ProcedenciaInvalida{std::string(*sufijo)});
      if (auto h = d.declarar_origen(id, *o); !h) return fallo(num, falla::Doc{h.error()});
    }
    if (auto h = d.nombrar(id, nombre); !h) return fallo(num, falla::Doc{h.error()});
    nombres.insertar(nombre, id, clave);
  }
  // 4. Delay inputs, now that every name is known. Each delay is new and
  // its one pin free, and a cable into a delay closes no loop: the cable is
  // what `conectar` would add, without its search of every cable for one to
  // replace.
  d.aristas.reserve(pendientes.size());
  for (const auto& [id, fuente, num] : pendientes) {
    const std::uint64_t* f = nombres.buscar(fuente);
    if (f == nullptr) return fallo(num, falla::RetardoSinFuente{fuente});
    d.aristas.push_back(core::doc::Arista{*f, id, "entrada"});
  }
  // The wiring builds tables of the same size: handing these back first lets
  // it reuse their memory instead of touching fresh pages.
  nombres = core::nombres::Tabla();
  pendientes = {};
  // 5. Every other cable by name.
  const auto fallos = d.cablear_por_nombre();
  if (!fallos.empty()) return fallo(0, falla::Doc{std::get<2>(fallos.front())});
  return d;
}

// The names the written lines give their nodes. A node without a name is
// written as "n" and its id, unless some node or pin of the document already
// uses that name: read back, the line would be a second node of that name or
// would feed the pin, so it takes the first "n<id>_<k>" that is free.
class NombresEscritos {
 public:
  explicit NombresEscritos(const DocSorvek& d) {
    bool sin_nombre = false;
    for (const auto& [id, n] : d.nodos) sin_nombre = sin_nombre || !n.nombre;
    if (!sin_nombre) return;
    const expr::Catalogo& cat = d.catalogo();
    std::set<std::string, std::less<>> usados;
    for (const auto& [id, n] : d.nodos) {
      if (n.nombre) usados.insert(*n.nombre);
      for (auto& p : n.pines(cat)) usados.insert(std::move(p));
    }
    for (const auto& u : d.unidades) usados.insert(u.simbolo);
    // A name given is never another node's candidate ("n<id>" holds no
    // "_", and "n<id>_<k>" names its id), so asking the set as it stood
    // before gives each node the name the walk in order gives.
    const auto usado = [&](const std::string& n) { return usados.count(n) != 0; };
    for (const auto& [id, n] : d.nodos) {
      if (n.nombre) continue;
      dados_.emplace(id, nombre_dado(id, usado));
    }
  }
  // By the node's key in the document, which names it as written.
  const std::string& de(std::uint64_t clave, const core::doc::Nodo& n) const {
    if (n.nombre) return *n.nombre;
    return dados_.find(clave)->second;
  }

 private:
  std::map<std::uint64_t, std::string> dados_;
};

// The name and its "=". A node named like a unit keyword is written against
// its "=" ("unidad= 2"): with a blank after the keyword the line would read
// back as a unit line.
// Appended to `l`, with room for `resto` more bytes after it: a line is
// made in one piece, whatever the length of its name.
void poner_cabeza(std::string& l, const std::string& nombre, std::size_t resto) {
  const bool palabra_clave = nombre == "unidad" || nombre == "unit";
  l.reserve(l.size() + nombre.size() + 3 + resto);
  l += nombre;
  l += palabra_clave ? "= " : " = ";
}

// A text field of a provenance. Fields are quoted, with no escape: a text
// holding a quote but no blank is written bare, since a bare field runs to
// the next blank and so reads it back whole.
std::string campo(const std::string& t) {
  if (t.find('"') == std::string::npos) return "\"" + t + "\"";
  std::size_t despues = 0;
  bool blanco = false;
  for (std::size_t i = 0; i < t.size() && !blanco; ++i) blanco = blanco_en(t, i, despues);
  if (!blanco && t[0] != '"') return t;
  return "\"" + t + "\"";
}

std::string sufijo(const std::optional<Origen>& o) {
  if (!o) return "";
  return o->visitar([](const auto& x) -> std::string {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, variante::Tecleado>) {
      return " de mano";
    } else if constexpr (std::is_same_v<T, variante::Derivado>) {
      return "";
    } else if constexpr (std::is_same_v<T, variante::Documento>) {
      return " de documento " + core::doc::hex(x.hash) + " " + campo(x.ruta);
    } else if constexpr (std::is_same_v<T, variante::Atestado>) {
      std::string f;
      static constexpr char kD[] = "0123456789abcdef";
      for (const std::uint8_t b : x.firma) {
        f.push_back(kD[b >> 4]);
        f.push_back(kD[b & 15]);
      }
      return " de atestado " + core::doc::hex(x.hash) + " " + core::doc::hex(x.clave) + " " + f;
    } else {
      return " de fechado " + campo(x.fuente) + " " + core::origen::a_texto(x.fecha);
    }
  });
}

// A value in base units with one compound unit of base symbols, for values
// whose own text form does not read back ("0.5 1/s" becomes "0.5 s^-1").
std::string en_base(const expr::Valor& v) {
  std::vector<std::string> piezas;
  for (std::size_t i = 0; i < expr::kNumEjes; ++i) {
    const int e = v.dimension.ejes[i];
    if (e == 0) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
    piezas.push_back(std::string(expr::kSimbolosEje[i]) + (e == 1 ? "" : "^" + std::to_string(e)));
#pragma GCC diagnostic pop
  }
  if (v.dimension.moneda) piezas.push_back(v.dimension.moneda->codigo());
  std::string t = expr::a_texto(v.magnitud);
  for (std::size_t i = 0; i < piezas.size(); ++i) t += (i == 0 ? " " : "\u00B7") + piezas[i];
  return t;
}

// Whether `t` evaluates, under the document's units, to a value of the same
// dimension as `v`.
bool se_lee(std::string_view t, const expr::Valor& v, const expr::Catalogo& cat) {
  auto r = calcular(t, cat);
  return r && r->dimension == v.dimension;
}

// A value as written: the first of these texts that reads back as this very
// value (magnitude, exactness and display unit), so that the file opens
// showing what the canvas showed: the display form, which rounds; the same
// in base units; every digit; and for a binary64 that every digit would read
// back as an exact decimal, the same times "pi^0", a binary one (an older
// reader takes it too). Failing all, the first that
// reads back with the right dimension. With `sin_cierre` no text holds ")"
// (a delay's initial value ends at the first one). Every value of a line goes
// through here, a knob's bounds and step as much as its value: a bound that
// read back as the same double but an exact decimal would open as another
// document.
std::string valor_escrito(const expr::Valor& v, const expr::Catalogo& cat, bool sin_cierre) {
  const std::string plano = expr::a_texto(v);
  std::string literal = expr::render::render(expr::Expr::literal(v));
  std::vector<std::string> formas{plano, en_base(v), literal};
  if (v.magnitud.binario() != nullptr) formas.push_back(literal + " * pi^0");
  // A binary64 whose shortest digits run past the decimal type's last place
  // (a tiny one): its 53-bit significand, made binary64, scaled by powers
  // of two that the decimal type holds exactly, so every step is exact and
  // the result is this very double.
  if (const double* x = v.magnitud.binario();
      x != nullptr && std::isnormal(*x) && !v.presentacion && v.dimension.es_adimensional()) {
    int e = 0;
    auto m = static_cast<std::int64_t>(std::ldexp(std::frexp(*x, &e), 53));
    e -= 53;
    while (m % 2 == 0) m /= 2, ++e;
    std::string t = std::to_string(m) + " * pi^0";
    for (; e != 0; e += e < 0 ? std::min(-e, 90) : -std::min(e, 90)) {
      t += (e < 0 ? " / 2^" : " * 2^") + std::to_string(std::min(e < 0 ? -e : e, 90));
    }
    formas.push_back(std::move(t));
  }
  // A unit text after a number becomes the value's display unit: a value
  // shown in base symbols ("500 1/m") is written as operations on units.
  if (!v.presentacion && !v.dimension.es_adimensional()) {
    std::string operado =
        expr::render::render(expr::Expr::literal(expr::Valor::numero(v.magnitud)));
    if (v.dimension.moneda) operado += " * (1 " + v.dimension.moneda->codigo() + ")";
    for (std::size_t i = 0; i < expr::kNumEjes; ++i) {
      const int e = v.dimension.ejes[i];
      if (e == 0) continue;
      operado += (e > 0 ? " * (1 " : " / (1 ") + std::string(expr::kSimbolosEje[i]);
      if (e != 1 && e != -1) operado += "^" + std::to_string(e > 0 ? e : -e);
      operado += ")";
    }
    formas.push_back(operado);
    if (v.magnitud.binario() != nullptr) formas.push_back(operado + " * pi^0");
  }
  // A value shown in a unit it is no exact decimal of (1 h / 18 is exactly
  // 200 s, 0.0555… h): its base quantity converted to that unit, a
  // conversion that leaves the magnitude as it is.
  if (v.presentacion && !v.presentacion->texto.empty()) {
    const std::string base =
        expr::render::render(expr::Expr::literal(expr::Valor{v.magnitud, v.dimension, {}}));
    formas.push_back(base + " -> " + v.presentacion->texto);
    if (v.magnitud.binario() != nullptr)
      formas.push_back(base + " * pi^0 -> " + v.presentacion->texto);
  }
  std::erase_if(
      formas, [&](const std::string& t) { return sin_cierre && t.find(')') != std::string::npos; });
  // Shown the same way too: a binary64 that reads back as an exact number
  // would open without its "≈".
  const auto igual = [&](const expr::Valor& r) {
    return r == v && r.se_muestra_exacto() == v.se_muestra_exacto();
  };
  for (const auto& t : formas) {
    auto r = calcular(t, cat);
    if (r && igual(*r)) return t;
  }
  for (const auto& t : formas) {
    if (se_lee(t, v, cat)) return t;
  }
  return plano;
}

std::string linea_deslizador(const cuerpo::Deslizador& s, bool base, const expr::Catalogo& cat) {
  auto f = [&](const expr::Valor& v) { return base ? en_base(v) : valor_escrito(v, cat, false); };
  return "deslizador " + f(s.min) + ".." + f(s.max) + " paso " + f(s.paso) + " = " + f(s.valor);
}

// The slider line as written, in base units when the plain text would not
// read back as four values of the right dimensions.
std::string cuerpo_deslizador(const cuerpo::Deslizador& s, const expr::Catalogo& cat) {
  const auto lee = [&](const std::string& body) {
    auto r = leer_deslizador(body, cat);
    if (!r || !*r) return false;
    const auto& x = **r;
    return x.min.dimension == s.min.dimension && x.max.dimension == s.max.dimension &&
           x.paso.dimension == s.paso.dimension && x.valor.dimension == s.valor.dimension;
  };
  std::string plano = linea_deslizador(s, false, cat);
  if (lee(plano)) return plano;
  std::string base = linea_deslizador(s, true, cat);
  return lee(base) ? base : plano;
}

// Without a suffix, a " de " in an expression would be taken for one; "of"
// multiplies just the same.
std::string sin_de(std::string t) {
  for (std::size_t p = t.find(" de "); p != std::string::npos; p = t.find(" de ", p + 4)) {
    t.replace(p + 1, 2, "of");
  }
  return t;
}

// Appends `l`, lines a level `nivel` blocks deep writes, as the levels
// around it indent them: each line, a line feed included, behind two blanks
// per level. Written whole at each level and then indented line by line by
// the level around it, as the script is defined, a carriage return before a
// line feed goes once per level; here that is done in one pass, so a level's
// lines are copied once whatever the depth.
// Where the writer's text goes: kept whole, or handed on a piece at a time.
class Salida {
 public:
  explicit Salida(const std::function<void(std::string_view)>* trozo = nullptr) : trozo_(trozo) {}
  std::string& texto() { return texto_; }
  // Text of a level that is not indented. Handed on a piece at a time, a
  // line larger than a piece goes on as it stands rather than copied into
  // one.
  void poner(std::string_view l) {
    if (trozo_ != nullptr && l.size() >= kTrozo) {
      vaciar();
      (*trozo_)(l);
      return;
    }
    texto_ += l;
    linea_hecha();
  }
  // After each line: a piece large enough is handed on.
  void linea_hecha() {
    if (trozo_ != nullptr && texto_.size() >= kTrozo) vaciar();
  }
  void vaciar() {
    if (trozo_ != nullptr && !texto_.empty()) (*trozo_)(texto_);
    texto_.clear();
  }

 private:
  static constexpr std::size_t kTrozo = std::size_t{64} * 1024;
  const std::function<void(std::string_view)>* trozo_;
  std::string texto_;
};

void poner_sangrado(Salida& salida, std::string_view l, std::size_t nivel) {
  if (nivel == 0) {
    salida.poner(l);
    return;
  }
  std::string& out = salida.texto();
  for (Lineas ls(l); ls.hay();) {
    const bool con_salto = l.find('\n', ls.pos()) != std::string_view::npos;
    std::string_view linea = ls.siguiente();
    // `siguiente` took one; each level around takes one more.
    for (std::size_t k = 1; con_salto && k < nivel && !linea.empty() && linea.back() == '\r'; ++k)
      linea.remove_suffix(1);
    out.append(2 * nivel, ' ');
    out += linea;
    out += '\n';
    salida.linea_hecha();
  }
}

// The units each level writes on its own lines. Reading defines a unit line
// in its level and in every level around it, so a unit that a block below
// holds as well, the same symbol and expression, is written there alone and
// reaches this level through it: written at every level that holds it, a
// line inside n blocks would be defined n + 1 times more with each save,
// and the file would grow past what opens. A unit held by no block below
// stands on the level's own lines: before its nodes, or after them when it
// may use a unit that only a block defines, so that reading takes every
// line in its place and the level's units come back in the order written.
class UnidadesEscritas {
 public:
  static constexpr char kNo = 0, kAntes = 1, kDespues = 2;
  // Per unit of `d`, where its line is written at `d`'s level; none when all
  // of them go before its nodes. Held until the next call. The block of the
  // node `sin_bloque` is left out, the units `abajo` counted as held below
  // in its place.
  const std::vector<char>* propias(const DocSorvek& d,
                                   std::optional<std::uint64_t> sin_bloque = std::nullopt,
                                   const core::doc::ListaUnidades* abajo = nullptr) {
    if (d.unidades.empty()) return nullptr;
    mascara_.assign(d.unidades.size(), kAntes);
    bool alguna = false;
    std::unordered_map<std::string_view, std::size_t> lugar;
    const auto quitar = [&](std::string_view simbolo, std::string_view expresion) {
      if (lugar.empty()) {
        lugar.reserve(d.unidades.size());
        for (std::size_t i = 0; i < d.unidades.size(); ++i) lugar.emplace(d.unidades[i].simbolo, i);
      }
      const auto it = lugar.find(simbolo);
      if (it == lugar.end()) return;
      char& en = mascara_[it->second];
      alguna = alguna || en == kAntes;
      // Another unit of the same symbol below: this one's line goes after
      // the blocks, so that it, the last, is what this level defines.
      if (d.unidades[it->second].expresion != expresion) {
        en = kDespues;
      } else if (en == kAntes) {
        en = kNo;
      }
    };
    // A block that defines just what the level does (a level whose unit
    // lines all stand inside its block) holds every one of them.
    const auto bajar = [&](const core::doc::ListaUnidades& u) {
      if (u != d.unidades) return false;
      alguna = true;
      for (char& en : mascara_) en = en == kAntes ? kNo : en;
      return true;
    };
    if (abajo != nullptr && !bajar(*abajo)) {
      for (const auto& u : *abajo) quitar(u.simbolo, u.expresion);
    }
    // Copies of one box share their document: looked at once.
    std::unordered_set<const DocSorvek*> vistos;
    for (const auto& [id, n] : d.nodos) {
      const auto* g = n.cuerpo.como<cuerpo::Subgrafo>();
      if (g == nullptr || id == sin_bloque || !vistos.insert(&*g->doc).second) continue;
      if (bajar(g->doc->unidades)) continue;
      for (const auto& [simbolo, expresion] : debajo(*g->doc)) quitar(simbolo, expresion);
    }
    if (!alguna) return nullptr;
    // Whether a unit may use one that a block defines, directly or through
    // another: any text holding the symbol is taken for a use, since one
    // taken wrongly only stands later.
    std::vector<std::string_view> despues;
    for (std::size_t i = 0; i < d.unidades.size(); ++i) {
      if (mascara_[i] != kAntes) despues.push_back(d.unidades[i].simbolo);
    }
    for (std::size_t i = 0; i < d.unidades.size(); ++i) {
      if (mascara_[i] != kAntes) continue;
      const std::string& e = d.unidades[i].expresion;
      if (std::any_of(despues.begin(), despues.end(),
                      [&](std::string_view s) { return e.find(s) != std::string::npos; })) {
        mascara_[i] = kDespues;
        despues.push_back(d.unidades[i].simbolo);
      }
    }
    return &mascara_;
  }

 private:
  using Clave = std::pair<std::string_view, std::string_view>;
  struct Hash {
    std::size_t operator()(const Clave& c) const noexcept {
      const std::hash<std::string_view> h;
      return h(c.first) * 31 + h(c.second);
    }
  };
  using Conjunto = std::unordered_set<Clave, Hash>;

  // The units of `raiz` and of every level inside it, each block's made
  // once, after those of the blocks inside it; an explicit stack keeps deep
  // nesting off the call stack.
  const Conjunto& debajo(const DocSorvek& raiz) {
    if (const auto it = debajo_.find(&raiz); it != debajo_.end()) return it->second;
    struct Marco {
      const DocSorvek* d;
      decltype(DocSorvek::nodos)::const_iterator it;
    };
    std::vector<Marco> pila{{&raiz, raiz.nodos.begin()}};
    while (!pila.empty()) {
      Marco& m = pila.back();
      if (m.it != m.d->nodos.end()) {
        const auto* g = (m.it++)->second.cuerpo.como<cuerpo::Subgrafo>();
        if (g != nullptr && !debajo_.contains(&*g->doc))
          pila.push_back({&*g->doc, g->doc->nodos.begin()});
        continue;
      }
      Conjunto c;
      for (const auto& u : m.d->unidades) c.emplace(u.simbolo, u.expresion);
      for (const auto& [id, n] : m.d->nodos) {
        if (const auto* g = n.cuerpo.como<cuerpo::Subgrafo>()) {
          const Conjunto& dentro = debajo_.at(&*g->doc);
          c.insert(dentro.begin(), dentro.end());
        }
      }
      debajo_.emplace(m.d, std::move(c));
      pila.pop_back();
    }
    return debajo_.at(&raiz);
  }

  std::unordered_map<const DocSorvek*, Conjunto> debajo_;
  std::vector<char> mascara_;
};

// The first cable into each delay's pin, by the delay's id.
std::unordered_map<std::uint64_t, std::uint64_t> fuentes_de_retardos(const DocSorvek& d) {
  std::unordered_map<std::uint64_t, std::uint64_t> f;
  for (const auto& a : d.aristas) {
    if (a.pin != "entrada") continue;
    const auto n = d.nodos.find(a.a);
    if (n != d.nodos.end() && n->second.cuerpo.es<cuerpo::Retardo>()) f.try_emplace(a.a, a.de);
  }
  return f;
}

// The script of `raiz`: every level in turn, as deep as it nests, with an
// explicit stack of the levels being written.
void escribir_en(Salida& out, const DocSorvek& raiz) {
  struct Nivel {
    const DocSorvek* d;
    decltype(DocSorvek::nodos)::const_iterator it;
    NombresEscritos nombres;
    std::unordered_map<std::uint64_t, std::uint64_t> retardos;
    std::string despues;  // unit lines after the nodes
  };
  std::vector<Nivel> pila;
  std::string l;  // one node's line, before it is indented
  UnidadesEscritas escritas;
  const auto entrar = [&](const DocSorvek& d) {
    l.clear();
    std::string despues;
    const std::vector<char>* donde = escritas.propias(d);
    for (std::size_t i = 0; i < d.unidades.size(); ++i) {
      const char en = donde != nullptr ? (*donde)[i] : UnidadesEscritas::kAntes;
      if (en == UnidadesEscritas::kNo) continue;
      const auto& u = d.unidades[i];
      (en == UnidadesEscritas::kAntes ? l : despues) +=
          "unidad " + u.simbolo + " = " + u.expresion + "\n";
    }
    if (!l.empty()) l += "\n";
    poner_sangrado(out, l, pila.size());
    bool hay_retardos = false;
    for (const auto& [id, n] : d.nodos)
      hay_retardos = hay_retardos || n.cuerpo.es<cuerpo::Retardo>();
    pila.push_back(Nivel{
        &d, d.nodos.begin(), NombresEscritos(d),
        hay_retardos ? fuentes_de_retardos(d) : std::unordered_map<std::uint64_t, std::uint64_t>{},
        std::move(despues)});
  };
  entrar(raiz);
  while (!pila.empty()) {
    Nivel& nivel = pila.back();
    const DocSorvek& d = *nivel.d;
    const std::size_t hondura = pila.size() - 1;
    if (nivel.it == d.nodos.end()) {
      if (!nivel.despues.empty()) poner_sangrado(out, "\n" + nivel.despues, hondura);
      pila.pop_back();
      if (!pila.empty()) poner_sangrado(out, "fin\n", hondura - 1);
      continue;
    }
    const auto& [id, n] = *nivel.it++;
    const expr::Catalogo& cat = d.catalogo();
    const std::string& nombre = nivel.nombres.de(id, n);
    const std::string suf = sufijo(n.origen);
    l.clear();
    // Room for the line's end: the suffix and the line feed.
    const std::size_t fin = suf.size() + 1;
    if (const auto* x = n.cuerpo.como<cuerpo::Expresion>()) {
      poner_cabeza(l, nombre, x->texto().size() + fin);
      l += suf.empty() ? sin_de(x->texto()) : x->texto();
    } else if (const auto* c = n.cuerpo.como<cuerpo::Constante>()) {
      const std::string v = valor_escrito(c->valor, cat, false);
      poner_cabeza(l, nombre, v.size() + fin);
      l += v;
    } else if (const auto* s = n.cuerpo.como<cuerpo::Deslizador>()) {
      const std::string v = cuerpo_deslizador(*s, cat);
      poner_cabeza(l, nombre, v.size() + fin);
      l += v;
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      // A delay whose input was cut keeps its value at every step: fed by
      // itself it does the same, and the line reads back ("?" names no node).
      const std::string* fuente = &nombre;
      if (const auto a = nivel.retardos.find(id); a != nivel.retardos.end()) {
        const auto f = d.nodos.find(a->second);
        if (f != d.nodos.end()) fuente = &nivel.nombres.de(f->first, f->second);
      }
      const std::string v = valor_escrito(r->inicial, cat, true);
      poner_cabeza(l, nombre, v.size() + fuente->size() + 13 + fin);
      l += "retardo(";
      l += v;
      l += ") <- ";
      l += *fuente;
    } else if (n.cuerpo.es<cuerpo::Subgrafo>()) {
      poner_cabeza(l, nombre, 8 + fin);
      l += "subgrafo";
    }
    l += suf;
    l += "\n";
    poner_sangrado(out, l, hondura);
    if (const auto* g = n.cuerpo.como<cuerpo::Subgrafo>()) entrar(*g->doc);
  }
}

// The bytes of the body of `n` as its line writes it, when they are its own
// alone: none for a delay, which names its source, and for a subgraph.
template <class Catalogo>
std::optional<std::size_t> bytes_propios(const core::doc::Nodo& n, const Catalogo& catalogo) {
  if (const auto* x = n.cuerpo.como<cuerpo::Expresion>()) return x->texto().size();
  if (const auto* k = n.cuerpo.como<cuerpo::Constante>())
    return valor_escrito(k->valor, catalogo(), false).size();
  if (const auto* s = n.cuerpo.como<cuerpo::Deslizador>())
    return cuerpo_deslizador(*s, catalogo()).size();
  return std::nullopt;
}

// The count of `d`'s lines as `escribir_en` writes them, `hondura` levels
// deep: the same bodies, values and suffixes.
void contar_en(Cuenta& c, const DocSorvek& d, std::size_t hondura,
               std::optional<std::uint64_t> sin_bloque, const core::doc::ListaUnidades* abajo,
               UnidadesEscritas& escritas) {
  const std::vector<char>* propias = escritas.propias(d, sin_bloque, abajo);
  for (std::size_t i = 0; i < d.unidades.size(); ++i) {
    if (propias == nullptr || (*propias)[i] != UnidadesEscritas::kNo)
      c.linea(hondura + 1, d.unidades[i].expresion.size());
  }
  // The delays' sources are named only where there are delays.
  std::optional<NombresEscritos> nombres;
  std::unordered_map<std::uint64_t, std::uint64_t> retardos;
  for (const auto& [id, n] : d.nodos) {
    if (!n.cuerpo.es<cuerpo::Retardo>()) continue;
    nombres.emplace(d);
    retardos = fuentes_de_retardos(d);
    break;
  }
  const expr::Catalogo* cat = nullptr;
  const auto catalogo = [&]() -> const expr::Catalogo& {
    if (cat == nullptr) cat = &d.catalogo();
    return *cat;
  };
  for (const auto& [id, n] : d.nodos) {
    std::size_t bytes = n.origen ? sufijo(n.origen).size() : 0;
    if (const auto propios = bytes_propios(n, catalogo)) {
      bytes += *propios;
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      const std::string* fuente = &nombres->de(id, n);
      if (const auto a = retardos.find(id); a != retardos.end()) {
        const auto f = d.nodos.find(a->second);
        if (f != d.nodos.end()) fuente = &nombres->de(f->first, f->second);
      }
      bytes += valor_escrito(r->inicial, catalogo(), true).size() + fuente->size() + 13;
    } else {
      bytes += 8;  // "subgrafo"
    }
    c.linea(1, bytes);
    if (const auto* g = n.cuerpo.como<cuerpo::Subgrafo>(); g && id != sin_bloque)
      contar_en(c, *g->doc, hondura + 1, std::nullopt, nullptr, escritas);
  }
}

std::string texto_falla(const FallaGuion& f) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, falla::FaltaIgual>) {
          return "falta el `=` (la forma es `nombre = expresión`)";
        } else if constexpr (std::is_same_v<T, falla::FaltaNombre>) {
          return "falta el nombre antes del `=`";
        } else if constexpr (std::is_same_v<T, falla::NombreRepetido>) {
          return citado(x.nombre) + " ya estaba declarado";
        } else if constexpr (std::is_same_v<T, falla::RetardoSinFuente>) {
          return "el retardo apunta a " + citado(x.fuente) + ", que no existe";
        } else if constexpr (std::is_same_v<T, falla::ValorInicialInvalido>) {
          return citado(x.texto) + " no es un valor inicial de retardo";
        } else if constexpr (std::is_same_v<T, falla::DeslizadorInvalido>) {
          return citado(x.texto) +
                 " no es un deslizador (la forma es `deslizador 0..100 paso 5 = 42`)";
        } else if constexpr (std::is_same_v<T, falla::Expresion>) {
          return x.error.texto();
        } else if constexpr (std::is_same_v<T, falla::SubgrafoSinFin>) {
          return "el subgrafo no tiene `fin`";
        } else if constexpr (std::is_same_v<T, falla::EnSubgrafo>) {
          return "adentro del subgrafo: " + x.error->texto();
        } else if constexpr (std::is_same_v<T, falla::Doc>) {
          return x.error.texto();
        } else if constexpr (std::is_same_v<T, falla::NoUtf8>) {
          return detail::texto_no_utf8(x.byte);
        } else if constexpr (std::is_same_v<T, falla::DemasiadoAnidado>) {
          return "más de " + std::to_string(kProfundidadMaxima) + " subgrafos anidados";
        } else if constexpr (std::is_same_v<T, falla::DemasiadasDefiniciones>) {
          return "más de " + std::to_string(kDefinicionesMaximas) +
                 " definiciones (nodos y unidades), el máximo que se abre";
        } else if constexpr (std::is_same_v<T, falla::DemasiadasExpresiones>) {
          static_assert(kBytesDeExpresiones % (std::size_t{1} << 20) == 0);
          return "más de " + std::to_string(kBytesDeExpresiones >> 20) +
                 " MiB de expresiones, el máximo que se abre";
        } else {
          static_assert(std::is_same_v<T, falla::ProcedenciaInvalida>);
          return citado(x.texto) +
                 " no es una procedencia (la forma es `de documento <hash> <ruta>`, `de atestado "
                 "<hash> <clave> <firma>` o `de fechado <fuente> <AAAA-MM-DD>`)";
        }
      },
      f);
}

}  // namespace

namespace falla {
bool operator==(const EnSubgrafo& a, const EnSubgrafo& b) {
  return a.error == b.error || (a.error && b.error && *a.error == *b.error);
}
}  // namespace falla

std::string ErrorGuion::texto() const {
  return "línea " + std::to_string(linea) + ": " + texto_falla(falla);
}

std::string texto_de(const FallaGuion& f) { return texto_falla(f); }

void Cuenta::linea(std::size_t veces, std::size_t expresion) {
  definiciones += veces;
  if (expresion <= expr::parse::kLongitudMaxima) expresiones += expresion * veces;
}

std::optional<FallaGuion> Cuenta::pasada() const {
  if (definiciones > kDefinicionesMaximas) return falla::DemasiadasDefiniciones{};
  if (expresiones > kBytesDeExpresiones) return falla::DemasiadasExpresiones{};
  return std::nullopt;
}

Cuenta contar(std::string_view texto) {
  Cuenta c;
  (void)trazar(detail::sin_marca_de_orden(texto), &c);
  return c;
}

std::optional<Cuenta> contar_linea(const DocSorvek& d, const core::doc::Nodo& n) {
  const auto catalogo = [&]() -> const expr::Catalogo& { return d.catalogo(); };
  const auto bytes = bytes_propios(n, catalogo);
  if (!bytes) return std::nullopt;
  Cuenta c;
  c.linea(1, *bytes + (n.origen ? sufijo(n.origen).size() : 0));
  return c;
}

Cuenta contar_retardo(const DocSorvek& d, const core::doc::Nodo& n, std::string_view fuente) {
  Cuenta c;
  const auto* r = n.cuerpo.como<cuerpo::Retardo>();
  if (r == nullptr) return c;
  c.linea(1, (n.origen ? sufijo(n.origen).size() : 0) +
                 valor_escrito(r->inicial, d.catalogo(), true).size() + fuente.size() + 13);
  return c;
}

std::string nombre_dado(std::uint64_t id, const std::function<bool(const std::string&)>& usado) {
  std::string nombre = "n" + std::to_string(id);
  for (std::uint64_t k = 1; usado(nombre); ++k) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
    nombre = "n" + std::to_string(id) + "_" + std::to_string(k);
#pragma GCC diagnostic pop
  }
  return nombre;
}

Cuenta contar(const DocSorvek& d, std::size_t hondura, std::optional<std::uint64_t> sin_bloque,
              const core::doc::ListaUnidades* en_bloque) {
  Cuenta c;
  UnidadesEscritas escritas;
  contar_en(c, d, hondura, sin_bloque, sin_bloque ? en_bloque : nullptr, escritas);
  return c;
}

namespace {

// The first line holding bytes that are not UTF-8, counted from 0, and the
// offset of the first such byte in it. A sequence never spans a line feed, so
// the first bad byte of the whole text is the first of its line.
std::optional<std::pair<std::uint64_t, std::size_t>> primera_no_utf8(std::string_view texto) {
  const auto b = detail::primer_byte_invalido(texto);
  if (!b) return std::nullopt;
  const std::string_view antes = texto.substr(0, *b);
  const auto linea = static_cast<std::uint64_t>(std::count(antes.begin(), antes.end(), '\n'));
  const std::size_t salto = antes.rfind('\n');
  return std::pair(linea, salto == std::string_view::npos ? *b : *b - salto - 1);
}

}  // namespace

platform::Result<DocSorvek, ErrorGuion> parsear(std::string_view texto) {
  // Some editors start a UTF-8 file with a byte-order mark; it is no part
  // of the first name.
  texto = detail::sin_marca_de_orden(texto);
  if (const auto b = primera_no_utf8(texto)) return fallo(b->first + 1, falla::NoUtf8{b->second});
  auto mapa = trazar(texto);
  if (!mapa) return platform::Err(std::move(mapa).error());
  Paso paso;
  return leer(texto, *mapa, 0, texto.size(), 0, mapa->nodos, paso);
}

Resumen resumir(std::string_view texto) {
  Resumen r;
  for (Lineas ls(detail::sin_marca_de_orden(texto)); ls.hay();) {
    const std::string_view l = ls.siguiente();
    if (l.find('#') != std::string_view::npos) ++r.comentarios;
    if (const auto u = leer_unidad(limpia(l))) r.unidades.emplace_back(u->first);
  }
  return r;
}

platform::Result<DocSorvek, ErrorGuion> parsear_tras(std::string_view texto,
                                                     const DocSorvek& previas) {
  const std::size_t antes = previas.unidades.size();
  if (const auto b = primera_no_utf8(texto)) {
    return fallo(antes + b->first + 1, falla::NoUtf8{b->second});
  }
  // Reading stops at the first definition that does not build.
  if (auto f = previas.unidad_fallida()) return fallo(f->first + 1, falla::Expresion{f->second});
  auto mapa = trazar(texto);
  if (!mapa) return fallo(mapa.error().linea + antes, std::move(mapa).error().falla);
  Paso paso;
  auto d = leer(texto, *mapa, 0, texto.size(), 0, mapa->nodos, paso, &previas);
  if (!d && d.error().linea != 0) d.error().linea += antes;
  return d;
}

std::string escribir(const DocSorvek& d) {
  Salida out;
  escribir_en(out, d);
  return std::move(out.texto());
}

void escribir_por_trozos(const DocSorvek& d, const std::function<void(std::string_view)>& trozo) {
  Salida out(&trozo);
  escribir_en(out, d);
  out.vaciar();
}

}  // namespace sorvek::store::guion
