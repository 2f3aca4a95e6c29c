#include "sorvek/app_mirvane/palabras.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "sorvek/app_mirvane/cuerpo.hpp"

namespace sorvek::app_mirvane::palabras {

using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Deslizador;
using core::doc::cuerpo::Expresion;
using core::doc::cuerpo::Retardo;
using core::doc::cuerpo::Subgrafo;

namespace {

// A number as a person reads it: six significant digits, no exponent for
// the sizes a knob or a curve usually has.
std::string numero(double x) {
  if (x == 0) return "0";  // never "-0"
  return fmt::format("{:.6g}", x);
}

// The unit a value is shown in, with the blank before it; none for a plain
// number.
std::string unidad(const expr::Valor& v) {
  if (!v.presentacion || v.presentacion->texto.empty()) return {};
  return " " + v.presentacion->texto;
}

std::string unidad_de_resultado(const modelo::Modelo& m, std::uint64_t id) {
  const core::eval::Resultado* r = m.estado.valor(id);
  return r != nullptr && r->has_value() ? unidad(r->value()) : std::string();
}

std::string unidad_de_perilla(const modelo::Modelo& m, std::uint64_t id) {
  const auto n = m.doc.nodo(id);
  if (!n) return {};
  const auto* s = n->get().cuerpo.como<Deslizador>();
  return s != nullptr ? unidad(s->valor) : std::string();
}

// "de 0 a 10 km/h"; none for a knob without a range.
std::string rango(const modelo::Modelo& m, std::uint64_t k) {
  const auto r = m.valor_perilla(k);
  if (!r) return {};
  const auto [v, lo, hi] = *r;
  return fmt::format("de {} a {}{}", numero(std::min(lo, hi)), numero(std::max(lo, hi)),
                     unidad_de_perilla(m, k));
}

// "«k» de 0 a 10 km/h".
std::string perilla_y_rango(const modelo::Modelo& m, std::uint64_t k) {
  const std::string r = rango(m, k);
  return fmt::format("«{}»{}{}", m.etiqueta_de(k), r.empty() ? "" : " ", r);
}

// What kind of node it is, as the line that makes it says.
std::string clase(const modelo::Modelo& m, std::uint64_t id, const core::doc::Nodo& n) {
  // A line that reads no other node is a constant; its text is told when it
  // is more than the number it shows ("5 kg + 10 lb").
  if (const auto* e = n.cuerpo.como<Expresion>()) {
    if (!m.doc.pines_de(id).empty()) return fmt::format("calculado: {}", e->texto());
    const core::eval::Resultado* r = m.estado.valor(id);
    const std::string_view t = e->texto();
    const auto inicio = t.find_first_not_of(' '), fin = t.find_last_not_of(' ');
    const std::string_view escrito =
        inicio == std::string_view::npos ? std::string_view() : t.substr(inicio, fin - inicio + 1);
    if (r != nullptr && r->has_value() && r->value().rotulo() == escrito) return "constante";
    return fmt::format("constante: {}", escrito);
  }
  if (n.cuerpo.como<Constante>() != nullptr) return "constante";
  if (n.cuerpo.como<Deslizador>() != nullptr) {
    std::string t = "perilla";
    if (const std::string r = rango(m, id); !r.empty()) t += " " + r;
    if (const auto paso = m.paso_perilla(id))
      t += fmt::format(", paso {}{}", numero(*paso), unidad_de_perilla(m, id));
    return t;
  }
  if (const auto* r = n.cuerpo.como<Retardo>()) {
    std::string fuente;
    for (const auto& c : m.doc.aristas)
      if (c.a == id) fuente = m.etiqueta_de(c.de);
    std::string t = fmt::format("retardo desde {}", r->inicial.rotulo());
    if (!fuente.empty()) t += fmt::format(", toma «{}» del paso anterior", fuente);
    return t;
  }
  if (const auto* s = n.cuerpo.como<Subgrafo>()) {
    const std::size_t k = s->doc->nodos.size();
    return fmt::format("subgrafo de {} {}", k, k == 1 ? "nodo" : "nodos");
  }
  return {};
}

}  // namespace

std::string descripcion(const modelo::Modelo& m, std::uint64_t id) {
  const auto n = m.doc.nodo(id);
  if (!n) return {};
  const std::string c = clase(m, id, n->get());
  // A knob that is a slider for a screen reader has its number read from
  // its range ("6" on each step, as any slider): told here as well, each
  // step would be heard twice.
  if (n->get().cuerpo.como<Deslizador>() != nullptr && m.rango_accesible(id)) return c;
  std::string t;
  if (const core::eval::Resultado* r = m.estado.valor(id))
    t = r->has_value() ? r->value().rotulo() : r->error().texto();
  if (!c.empty()) t += t.empty() ? c : ", " + c;
  return t;
}

std::string curva(const modelo::Modelo& m, std::uint64_t id, std::uint64_t perilla,
                  const std::vector<std::pair<double, double>>& puntos) {
  std::string t =
      fmt::format("curva de «{}» sobre {}", m.etiqueta_de(id), perilla_y_rango(m, perilla));
  const auto finito = [](const std::pair<double, double>& p) { return std::isfinite(p.second); };
  const auto primero = std::find_if(puntos.begin(), puntos.end(), finito);
  if (primero == puntos.end()) return t + ": sin valores";
  auto bajo = primero, alto = primero;
  for (auto it = primero; it != puntos.end(); ++it) {
    if (!finito(*it)) continue;
    if (it->second < bajo->second) bajo = it;
    if (it->second > alto->second) alto = it;
  }
  const std::string u = unidad_de_resultado(m, id);
  const std::string k = m.etiqueta_de(perilla);
  const std::string uk = unidad_de_perilla(m, perilla);
  return t + fmt::format(": mínimo {}{} en {} = {}{}; máximo {}{} en {} = {}{}",
                         numero(bajo->second), u, k, numero(bajo->first), uk, numero(alto->second),
                         u, k, numero(alto->first), uk);
}

std::string campo(const modelo::Modelo& m, std::uint64_t id, std::uint64_t kx, std::uint64_t ky,
                  const std::vector<float>& u, const std::vector<float>& v, std::size_t nx,
                  std::size_t ny) {
  std::string t = fmt::format("campo del gradiente de «{}» sobre {} y {}", m.etiqueta_de(id),
                              perilla_y_rango(m, kx), perilla_y_rango(m, ky));
  const std::size_t n = std::min({u.size(), v.size(), nx * ny});
  std::size_t mayor = n;
  double largo = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double l = std::hypot(static_cast<double>(u[i]), static_cast<double>(v[i]));
    if (std::isfinite(l) && l > largo) {
      largo = l;
      mayor = i;
    }
  }
  if (mayor == n) return t + ": sin valores";
  const auto rx = m.valor_perilla(kx);
  const auto ry = m.valor_perilla(ky);
  if (!rx || !ry || nx < 2 || ny < 2)
    return t + fmt::format(": flecha más larga {}", numero(largo));
  // The grid's point of the largest arrow, as the study samples it.
  const auto en = [](const std::tuple<double, double, double>& r, std::size_t i, std::size_t k) {
    const double lo = std::get<1>(r), hi = std::get<2>(r);
    return lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(k - 1);
  };
  const double x = en(*rx, mayor % nx, nx), y = en(*ry, mayor / nx, ny);
  return t + fmt::format(": flecha más larga {} en {} = {}{}, {} = {}{}", numero(largo),
                         m.etiqueta_de(kx), numero(x), unidad_de_perilla(m, kx), m.etiqueta_de(ky),
                         numero(y), unidad_de_perilla(m, ky));
}

std::string yupana(const modelo::Modelo& m, std::uint64_t id, std::int32_t n) {
  return fmt::format("yupana de «{}»: {}", m.etiqueta_de(id), n);
}

std::optional<std::string> grafica(const modelo::Modelo& m, std::uint64_t id) {
  // The sizes the bodies ask the studies for, so that the memo answers.
  using cuerpo::kLadoCampo;
  using cuerpo::kPuntosCurva;
  struct Grafica {
    const modelo::Modelo& m;
    std::uint64_t id;
    std::optional<std::string> operator()(const modelo::vista::Curva& c) const {
      const auto puntos = m.barrido(c.perilla, id, kPuntosCurva);
      if (!puntos) return std::nullopt;
      return curva(m, id, c.perilla, *puntos);
    }
    std::optional<std::string> operator()(const modelo::vista::Campo& c) const {
      const auto uv = m.campo(c.x, c.y, id, kLadoCampo, kLadoCampo);
      if (!uv) return std::nullopt;
      return campo(m, id, c.x, c.y, uv->first, uv->second, kLadoCampo, kLadoCampo);
    }
    std::optional<std::string> operator()(const modelo::vista::Yupana&) const {
      const auto n = m.entero_yupana(id);
      if (!n) return std::nullopt;
      return yupana(m, id, *n);
    }
    std::optional<std::string> operator()(const modelo::vista::Numero&) const {
      return std::nullopt;
    }
    std::optional<std::string> operator()(const modelo::vista::Perilla&) const {
      return std::nullopt;
    }
    std::optional<std::string> operator()(const modelo::vista::Error&) const {
      return std::nullopt;
    }
  };
  return std::visit(Grafica{m, id}, m.vista_de(id));
}

}  // namespace sorvek::app_mirvane::palabras
