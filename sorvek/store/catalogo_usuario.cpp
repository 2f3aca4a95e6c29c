#include "sorvek/store/catalogo_usuario.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/file/file.hpp"
#include "platform/utf8/utf8.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/store/texto_p.hpp"

namespace sorvek::store::catalogo_usuario {

namespace fs = std::filesystem;
using core::doc::DefUnidad;
using core::doc::DocSorvek;

namespace {

// Whether the line starts with `palabra` followed by white space; `resto` is
// what follows that white space's first character.
bool empieza_con_palabra(std::string_view linea, std::string_view palabra,
                         std::string_view& resto) {
  if (linea.substr(0, palabra.size()) != palabra) return false;
  std::size_t i = palabra.size();
  if (i >= linea.size()) return false;
  const auto c = platform::utf8::decode(linea, i);
  if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) return false;
  resto = linea.substr(i);
  return true;
}

}  // namespace

std::string Aviso::texto() const {
  if (linea == 0) return motivo;
  return "línea " + std::to_string(linea) + ": " + motivo;
}

std::optional<fs::path> ruta() {
  fs::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME")) {
    base = fs::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "lorendai" / "sorvek" / "unidades.sorvek";
}

namespace {

// What a file's text must be to be read at all: UTF-8 throughout (a file is
// refused whole), or nothing asked of it (each line is refused alone).
enum class Entero { Exigido, Libre };

// The one reader of both: the text's byte-order mark dropped here, once,
// whatever called it.
Lectura leer_texto(std::string_view texto, Entero entero) {
  texto = detail::sin_marca_de_orden(texto);
  // A file that is not UTF-8 throughout is not read at all; the warning
  // names where, as the reader of a line would.
  if (entero == Entero::Exigido) {
    if (const auto b = detail::primer_byte_invalido(texto)) {
      const std::string_view antes = texto.substr(0, *b);
      const std::size_t inicio = antes.rfind('\n') + 1;  // npos + 1 is 0
      const Aviso donde{
          static_cast<std::uint64_t>(std::count(antes.begin(), antes.end(), '\n')) + 1,
          detail::texto_no_utf8(*b - inicio)};
      return {{}, {Aviso{0, "no se leyó: " + donde.texto()}}};
    }
  }
  // 1. A scratch document checks each definition against the earlier ones.
  DocSorvek borrador;
  std::vector<Aviso> avisos;
  // The unit lines, defined once all are known, in the order of what they use.
  std::vector<std::uint64_t> numeros;
  std::vector<core::doc::LineaUnidad> lineas;
  std::uint64_t numero = 0;
  std::size_t ini = 0;
  while (ini < texto.size()) {
    // Lines end at line feeds; a carriage return before one belongs to the break.
    std::size_t fin = texto.find('\n', ini);
    const std::size_t sig = fin == std::string_view::npos ? texto.size() : fin + 1;
    if (fin == std::string_view::npos) fin = texto.size();
    std::string_view linea = texto.substr(ini, fin - ini);
    if (fin < texto.size() && !linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    ini = sig;
    // 2. Count the line, drop its comment, trim, skip it when blank.
    ++numero;
    // Outside text is refused, never repaired: no definition holds what the
    // document's binary record could not read back.
    if (const auto b = detail::primer_byte_invalido(linea)) {
      avisos.push_back({numero, detail::texto_no_utf8(*b)});
      continue;
    }
    if (const auto h = linea.find('#'); h != std::string_view::npos) linea = linea.substr(0, h);
    linea = detail::recortar(linea);
    if (linea.empty()) continue;
    // 3. A unit line defines a unit on the scratch document.
    std::string_view resto;
    const bool es_unidad = (empieza_con_palabra(linea, "unidad", resto) ||
                            empieza_con_palabra(linea, "unit", resto)) &&
                           resto.find('=') != std::string_view::npos;
    if (es_unidad) {
      const std::size_t igual = resto.find('=');
      const auto simbolo = detail::recortar(resto.substr(0, igual));
      const auto expresion = detail::recortar(resto.substr(igual + 1));
      numeros.push_back(numero);
      lineas.push_back({simbolo, expresion});
      continue;
    }
    // 4. Anything else is reported with the line as written.
    std::string t;
    expr::escribir_citado(t, linea);
    t += " no tiene la forma `unidad <símbolo> = <expresión>`";
    avisos.push_back({numero, std::move(t)});
  }
  {
    // It lives while the lines are defined, and goes before its definitions do.
    core::doc::DefinidorUnidades definidor(borrador);
    const auto fallas = definidor.definir_todas(lineas);
    for (std::size_t k = 0; k < fallas.size(); ++k) {
      if (fallas[k]) avisos.push_back({numeros[k], fallas[k]->texto()});
    }
  }
  // 5. Definitions in the order defined, warnings in line order.
  std::stable_sort(avisos.begin(), avisos.end(),
                   [](const Aviso& a, const Aviso& b) { return a.linea < b.linea; });
  return {std::move(borrador.unidades), std::move(avisos)};
}

}  // namespace

Lectura leer() {
  const auto r = ruta();
  if (!r) return {};
  // Through the bounded reader: a FIFO or a device planted under the name
  // would block start-up, and a huge file would fill memory.
  auto texto = platform::file::read(*r, kLimiteBytes);
  if (!texto) {
    // No file is no catalogue; any other failure drops it whole, and the
    // user hears why (else every node using its units fails with no clue).
    const auto* s = std::get_if<platform::file::read_failure::System>(&texto.error().failure);
    if (s != nullptr && (s->number == ENOENT || s->number == ENOTDIR)) return {};
    return {{}, {Aviso{0, "no se leyó: " + texto.error().texto()}}};
  }
  return leer_texto(*texto, Entero::Exigido);
}

Lectura desde_texto(std::string_view texto) { return leer_texto(texto, Entero::Libre); }

void sembrar(DocSorvek& d, const std::vector<DefUnidad>& defs) {
  std::unordered_set<std::string> ya;
  for (const auto& u : d.unidades) ya.insert(u.simbolo);
  std::optional<core::doc::DefinidorUnidades> definidor;
  for (const auto& def : defs) {
    if (ya.count(def.simbolo)) continue;
    if (!definidor) definidor.emplace(d);
    // A refusal drops it silently.
    if (definidor->definir(def.simbolo, def.expresion)) ya.insert(d.unidades.back().simbolo);
  }
}

}  // namespace sorvek::store::catalogo_usuario
