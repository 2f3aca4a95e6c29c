/*
 * Edits and reads the tags of a movement and adds up the two sides of a journal entry. Both forms
 * of con pass through one blank check, while valor and crudo share one lookup and differ in how
 * they report an absent key. The rvalue forms change the object and move it out; the const forms
 * work on a copy. Entry totals are computed from the movements at each call, so no stored sum can
 * go stale.
 */
#include "fesko/contabilidad/registros.hpp"

#include <utility>

#include "fesko/contabilidad/json_p.hpp"
#include "fesko/contabilidad/monto_p.hpp"
#include "platform/json_reading/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace fesko::contabilidad::dimensiones {
namespace {

// Relies on decode to move i past each character. An empty text skips the loop and counts as
// blank, and a sequence that does not decode ends it with false.
bool en_blanco(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = platform::utf8::decode(s, i);
    if (!c || !platform::json_reading::is_white_space(*c)) return false;
  }
  return true;
}

}  // namespace

Dimensiones Dimensiones::con(std::string clave, std::string valor) && {
  if (!en_blanco(valor)) etiquetas_.insert_or_assign(std::move(clave), std::move(valor));
  return std::move(*this);
}

Dimensiones Dimensiones::con(std::string clave, std::string valor) const& {
  Dimensiones d = *this;
  return std::move(d).con(std::move(clave), std::move(valor));
}

const std::string* Dimensiones::buscar(std::string_view clave) const {
  const auto it = etiquetas_.find(clave);
  return it == etiquetas_.end() ? nullptr : &it->second;
}

std::string Dimensiones::valor(std::string_view clave) const {
  const std::string* v = buscar(clave);
  return v ? *v : std::string(kSinAsignar);
}

std::optional<std::string> Dimensiones::crudo(std::string_view clave) const {
  const std::string* v = buscar(clave);
  if (!v) return std::nullopt;
  return *v;
}

platform::Result<std::string, std::string> Dimensiones::a_json() const {
  return detail::escribir(detail::a_objeto(*this));
}

platform::Result<Dimensiones, std::string> Dimensiones::desde_json(std::string_view texto) {
  return detail::leer_texto<Dimensiones>(texto);
}

// Takes the map as it is: unlike con, it lets blank values in.
Dimensiones Dimensiones::desde_mapa(Mapa m) {
  Dimensiones d;
  d.etiquetas_ = std::move(m);
  return d;
}

}  // namespace fesko::contabilidad::dimensiones

namespace fesko::contabilidad::libro {

Movimiento Movimiento::con_dimensiones(Dimensiones etiquetas) && {
  dimensiones = std::move(etiquetas);
  return std::move(*this);
}

Movimiento Movimiento::con_dimensiones(Dimensiones etiquetas) const& {
  Movimiento m = *this;
  m.dimensiones = std::move(etiquetas);
  return m;
}

std::int64_t AsientoLibro::total_debe() const {
  std::int64_t t = 0;
  // Added through detail::suma to keep the library's wrapping sums; a plain + would be undefined
  // on overflow.
  for (const Movimiento& m : movimientos) t = detail::suma(t, m.debe);
  return t;
}

std::int64_t AsientoLibro::total_haber() const {
  std::int64_t t = 0;
  for (const Movimiento& m : movimientos) t = detail::suma(t, m.haber);
  return t;
}

bool AsientoLibro::cuadra() const { return total_debe() == total_haber(); }

}  // namespace fesko::contabilidad::libro
