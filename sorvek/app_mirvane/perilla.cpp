#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Deslizador;
using expr::Magnitud;
using expr::Valor;

namespace {

// The value's magnitude in its display unit, as a double.
std::optional<double> en_pantalla(const Valor& v) {
  auto m = v.en_presentacion();
  if (!m) return std::nullopt;
  return m->a_f64();
}

// `x` read in `como`'s display unit; a plain number when it has none or the
// conversion fails.
Valor en_unidad_de(double x, const Valor& como) {
  if (como.presentacion) {
    auto v = Valor::con_unidad(Magnitud::flotante(x), *como.presentacion);
    if (v) return std::move(*v);
  }
  return Valor::numero(Magnitud::flotante(x));
}

const Deslizador* perilla_de(const core::doc::DocSorvek& doc, std::uint64_t id) {
  auto n = doc.nodo(id);
  return n ? n->get().cuerpo.como<Deslizador>() : nullptr;
}

}  // namespace

std::string_view nombre_vista(const Vista& v) noexcept {
  struct Nombre {
    std::string_view operator()(const vista::Numero&) const noexcept { return "numero"; }
    std::string_view operator()(const vista::Perilla&) const noexcept { return "perilla"; }
    std::string_view operator()(const vista::Curva&) const noexcept { return "curva"; }
    std::string_view operator()(const vista::Campo&) const noexcept { return "campo"; }
    std::string_view operator()(const vista::Error&) const noexcept { return "error"; }
    std::string_view operator()(const vista::Yupana&) const noexcept { return "yupana"; }
  };
  return std::visit(Nombre{}, v);
}

void Modelo::perilla(std::uint64_t id) {
  if (auto nodo = doc.nodo_mut(id); nodo) {
    if (const auto* s = nodo->get().cuerpo.como<Deslizador>()) {
      registrar(paso_actual(fmt::format("volver constante «{}»", nodo->get().etiqueta())));
      Valor actual = s->valor;
      nodo->get().cuerpo = Constante{std::move(actual)};
      mensaje = "de vuelta a constante";
      doc.podar_cables();
      reevaluar_todo();
      return;
    }
  }

  const core::eval::Resultado* r = estado.valor(id);
  if (r == nullptr || !r->has_value()) {
    mensaje = "eso no vale un número todavía";
    return;
  }
  if (!doc.pines_de(id).empty()) {
    mensaje = "tiene entradas: volverlo perilla tiraría el cálculo";
    return;
  }
  const Valor& valor = r->value();
  const std::optional<double> p = en_pantalla(valor);
  // Beyond half the largest double the range 2P would overflow.
  if (!p || !std::isfinite(*p) || std::fabs(*p) > std::numeric_limits<double>::max() / 2) {
    mensaje = "no se puede hacer una perilla de eso";
    return;
  }
  double lo = 0;
  double hi = 0;
  if (*p == 0) {
    lo = -1, hi = 1;
  } else if (*p > 0) {
    hi = 2 * *p;
  } else {
    lo = 2 * *p;
  }
  const double paso = (hi - lo) / 100;

  auto nodo = doc.nodo_mut(id);
  if (!nodo) return;
  registrar(paso_actual(fmt::format("hacer perilla «{}»", nodo->get().etiqueta())));
  nodo->get().cuerpo = Deslizador{en_unidad_de(lo, valor), en_unidad_de(hi, valor),
                                  en_unidad_de(paso, valor), valor};
  mensaje = "perilla: arrastrala";
  doc.podar_cables();
  reevaluar_todo();
}

std::optional<std::tuple<double, double, double>> Modelo::valor_perilla(std::uint64_t id) const {
  const Deslizador* s = perilla_de(doc, id);
  if (s == nullptr) return std::nullopt;
  const auto v = en_pantalla(s->valor);
  const auto lo = en_pantalla(s->min);
  const auto hi = en_pantalla(s->max);
  if (!v || !lo || !hi) return std::nullopt;
  return std::tuple{*v, *lo, *hi};
}

void Modelo::mover_perilla(std::uint64_t id, double x) {
  auto nodo = doc.nodo_mut(id);
  if (!nodo) return;
  auto* s = nodo->get().cuerpo.como<Deslizador>();
  if (s == nullptr) return;

  const double m = en_pantalla(s->min).value_or(0);
  const double t = en_pantalla(s->max).value_or(0);
  const double paso = en_pantalla(s->paso).value_or(0);
  // A knob with no numeric bound has no range to put the value in, and a
  // request that is no number has no place in one: the knob stays.
  if ((std::isnan(m) && std::isnan(t)) || std::isnan(x)) return;
  const double lo = std::isnan(m) ? t : std::isnan(t) ? m : std::min(m, t);
  const double hi = std::isnan(m) ? t : std::isnan(t) ? m : std::max(m, t);
  double v = std::clamp(x, lo, hi);
  if (paso > 0) {
    const double q = (v - m) / paso;
    const double encajado = std::round(q) * paso + m;
    // A step tiny against the range gives no grid to snap to.
    if (std::isfinite(q) && std::isfinite(encajado)) v = encajado;
  }
  s->valor = en_unidad_de(v, s->min);
  ++generacion;

  if (!escalones.empty()) {
    reevaluar_todo();
    return;
  }
  evaluaciones += doc.agenda_desde(id).size();
  estado.recalcular(doc, {id});
}

std::vector<std::uint64_t> Modelo::perillas_arriba(std::uint64_t id) const {
  return estudios.perillas_arriba(generacion, id, [&] {
    std::vector<std::uint64_t> arriba;
    for (const auto& [k, n] : doc.nodos) {
      if (k == id || !n.cuerpo.es<Deslizador>()) continue;
      const auto agenda = doc.agenda_desde(k);
      if (std::find(agenda.begin(), agenda.end(), id) != agenda.end()) arriba.push_back(k);
    }
    return arriba;
  });
}

std::optional<std::int32_t> Modelo::entero_yupana(std::uint64_t id) const {
  const core::eval::Resultado* r = estado.valor(id);
  if (r == nullptr || !r->has_value()) return std::nullopt;
  const Valor& v = r->value();
  if (!v.dimension.es_adimensional() || !v.magnitud.es_exacto()) return std::nullopt;
  const auto n = v.magnitud.entero_exacto();
  if (!n || *n < 0) return std::nullopt;
  return n;
}

Vista Modelo::vista_de(std::uint64_t id) const {
  if (perilla_de(doc, id) != nullptr) return vista::Perilla{};
  if (const auto* r = estado.valor(id); r != nullptr && !r->has_value()) return vista::Error{};
  if (didactico && entero_yupana(id)) return vista::Yupana{};
  if (seleccion != id) return vista::Numero{};
  const auto arriba = perillas_arriba(id);
  if (arriba.size() == 1) return vista::Curva{arriba[0]};
  if (arriba.size() == 2) return vista::Campo{arriba[0], arriba[1]};
  return vista::Numero{};
}

}  // namespace sorvek::app_mirvane::modelo
