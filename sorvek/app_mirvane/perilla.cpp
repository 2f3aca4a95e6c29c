#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/core/recablear.hpp"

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

// `x`, a magnitude in `como`'s display unit, as a value of `como`'s
// dimension: in that unit, or in base units when it has none. A magnitude
// the unit cannot take back to base units is tried as a binary64, and last
// kept in base units, so the knob never loses its dimension.
Valor en_unidad_de(const Magnitud& x, const Valor& como) {
  if (como.presentacion) {
    if (auto v = Valor::con_unidad(x, *como.presentacion)) return std::move(*v);
    if (auto v = Valor::con_unidad(Magnitud::flotante(x.a_f64()), *como.presentacion))
      return std::move(*v);
  }
  return Valor{x, como.dimension, std::nullopt};
}

// A knob bound read in the display unit of the knob's value, so that bounds
// written in other units of the same quantity ("0 m..2 km") share one scale;
// a bound of another dimension is read as it shows itself.
std::optional<double> en_pantalla_de(const Valor& cota, const Valor& valor) {
  if (!(cota.dimension == valor.dimension)) return en_pantalla(cota);
  const Valor mismo{cota.magnitud, valor.dimension, valor.presentacion};
  return en_pantalla(mismo);
}

// The same bound as an exact magnitude in the value's display unit, when it
// is one.
std::optional<Magnitud> exacto_de(const Valor& cota, const Valor& valor) {
  auto m = cota.dimension == valor.dimension
               ? Valor{cota.magnitud, valor.dimension, valor.presentacion}.en_presentacion()
               : cota.en_presentacion();
  if (!m || !m->es_exacto()) return std::nullopt;
  return *m;
}

// min + n × paso, when the three are exact and so is the result.
std::optional<Magnitud> encaje_exacto(const std::optional<Magnitud>& min,
                                      const std::optional<Magnitud>& paso, double n) {
  // Beyond 2^53 a double no longer counts whole steps one by one.
  constexpr double kEnteroSeguro = 9007199254740992.0;
  if (!min || !paso || !(std::fabs(n) < kEnteroSeguro)) return std::nullopt;
  auto desde = paso->mult(Magnitud::entero(static_cast<std::int64_t>(n)));
  if (!desde) return std::nullopt;
  auto v = min->suma(*desde);
  if (!v || !v->es_exacto()) return std::nullopt;
  return *v;
}

// The range a new knob gets from the value it shows, in that value's display
// unit: 0 to twice the value (or twice the value to 0), and -1 to 1 for zero;
// the step is a hundredth of the range. Exact when the value is.
struct Rango {
  Magnitud lo, hi, paso;
};
Rango rango_de(const Magnitud& p, double pd) {
  const auto flotante = [pd] {
    double lo = 0, hi = 0;
    if (pd == 0) {
      lo = -1, hi = 1;
    } else if (pd > 0) {
      hi = 2 * pd;
    } else {
      lo = 2 * pd;
    }
    return Rango{Magnitud::flotante(lo), Magnitud::flotante(hi),
                 Magnitud::flotante((hi - lo) / 100)};
  };
  if (!p.es_exacto()) return flotante();
  Magnitud lo = Magnitud::entero(0), hi = Magnitud::entero(0);
  if (pd == 0) {
    lo = Magnitud::entero(-1);
    hi = Magnitud::entero(1);
  } else {
    auto doble = p.mult(Magnitud::entero(2));
    if (!doble) return flotante();
    (pd > 0 ? hi : lo) = *doble;
  }
  auto ancho = hi.resta(lo);
  if (!ancho) return flotante();
  auto paso = ancho->div(Magnitud::entero(100));
  if (!paso) return flotante();
  return Rango{lo, hi, *paso};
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

bool Modelo::poner_cuerpo(std::uint64_t id, core::doc::Cuerpo cuerpo, std::string que) {
  std::optional<PasoNodo> paso = paso_de(id, std::move(que));
  if (!paso) return false;
  // The count the limits check takes, kept along from here.
  seguir_si_hace_falta();
  const bool seguido_al_dia = seguido && seguido->generacion == generacion;
  std::optional<Seguimiento> s;
  if (seguido_al_dia) s = std::move(seguido);
  seguido.reset();
  // Neither a knob nor a constant has input pins, and a node made a knob
  // had none: no cable loses its pin here, and pruning takes only those
  // that had lost it before, which the record of names rules out and a look
  // over the cables tells. Pruned first, so that the step holds it.
  if (!seguido_al_dia && !core::doc::poda_al_dia(doc)) {
    const core::doc::ListaAristas antes = doc.aristas;
    doc.podar_cables();
    paso->cables = core::doc::cables_entre(antes, doc.aristas);
  }
  const std::uint64_t registrados = historia.registrados();
  try {
    registrar(std::move(*paso));
  } catch (...) {
    // Not kept, the step is whole and takes its cables back; kept, it is
    // the way back.
    if (historia.registrados() == registrados) paso->cables.deshacer(doc.aristas);
    throw;
  }
  // Kept: from here the step is the way back.
  core::doc::Nodo& n = doc.nodos.at(id);
  const auto escribir = [&](core::doc::Nodo& x) { x.cuerpo = std::move(cuerpo); };
  if (!s) {
    escribir(n);
  } else if (s->en_su_lugar(n, doc, escribir)) {
    seguido = std::move(s);
  }
  // A knob's line is longer than its number's: one the file could not hold
  // is taken back.
  if (const auto no_cabe = no_cabria_ahora()) {
    seguido.reset();
    historia.retirar_en(doc, seleccion);
    mensaje = fmt::format("{} · no se hizo la perilla", *no_cabe);
    return false;
  }
  reevaluar(core::eval::Cambios{.nodos = {id},
                                .cables = historia.nodo_atras()->cables_movidos(doc.aristas)});
  if (seguido) seguido->generacion = generacion;
  return true;
}

void Modelo::perilla(std::uint64_t id) {
  if (auto nodo = doc.nodo_mut(id); nodo) {
    if (const auto* s = nodo->get().cuerpo.como<Deslizador>()) {
      Valor actual = s->valor;
      if (poner_cuerpo(id, Constante{std::move(actual)},
                       fmt::format("volver constante «{}»", nodo->get().etiqueta())))
        mensaje = "de vuelta a constante";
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
  const auto mostrada = valor.en_presentacion();
  const std::optional<double> p =
      mostrada ? std::optional<double>(mostrada->a_f64()) : std::nullopt;
  // Beyond half the largest double the range 2P would overflow.
  if (!p || !std::isfinite(*p) || std::fabs(*p) > std::numeric_limits<double>::max() / 2) {
    mensaje = "no se puede hacer una perilla de eso";
    return;
  }
  const Rango rango = rango_de(*mostrada, *p);

  auto nodo = doc.nodo_mut(id);
  if (!nodo) return;
  if (poner_cuerpo(id,
                   Deslizador{en_unidad_de(rango.lo, valor), en_unidad_de(rango.hi, valor),
                              en_unidad_de(rango.paso, valor), valor},
                   fmt::format("hacer perilla «{}»", nodo->get().etiqueta())))
    mensaje = "perilla: arrastrala";
}

std::optional<std::tuple<double, double, double>> Modelo::valor_perilla(std::uint64_t id) const {
  const Deslizador* s = perilla_de(doc, id);
  if (s == nullptr) return std::nullopt;
  const auto v = en_pantalla(s->valor);
  const auto lo = en_pantalla_de(s->min, s->valor);
  const auto hi = en_pantalla_de(s->max, s->valor);
  if (!v || !lo || !hi) return std::nullopt;
  return std::tuple{*v, *lo, *hi};
}

std::optional<double> Modelo::paso_perilla(std::uint64_t id) const {
  const Deslizador* s = perilla_de(doc, id);
  const auto v = valor_perilla(id);
  if (s == nullptr || !v) return std::nullopt;
  const auto [actual, lo, hi] = *v;
  const double paso = en_pantalla_de(s->paso, s->valor).value_or(0);
  if (paso > 0 && std::isfinite(paso)) return paso;
  const double ancho = std::fabs(hi - lo) / 100;
  if (!(ancho > 0) || !std::isfinite(ancho)) return std::nullopt;
  return ancho;
}

std::optional<mirvane::view::ValueRange> Modelo::rango_accesible(std::uint64_t id) const {
  const auto v = valor_perilla(id);
  const auto paso = paso_perilla(id);
  if (!v || !paso) return std::nullopt;
  const auto [actual, lo, hi] = *v;
  return mirvane::view::ValueRange{std::min(lo, hi), std::max(lo, hi), *paso, actual};
}

bool Modelo::mover_perilla(std::uint64_t id, double x) {
  auto nodo = doc.nodo_mut(id);
  if (!nodo) return false;
  auto* s = nodo->get().cuerpo.como<Deslizador>();
  if (s == nullptr) return false;

  const double m = en_pantalla_de(s->min, s->valor).value_or(0);
  const double t = en_pantalla_de(s->max, s->valor).value_or(0);
  const double paso = en_pantalla_de(s->paso, s->valor).value_or(0);
  // A knob with no numeric bound has no range to put the value in, and a
  // request that is no number has no place in one: the knob stays.
  if ((std::isnan(m) && std::isnan(t)) || std::isnan(x)) return false;
  const double lo = std::isnan(m) ? t : std::isnan(t) ? m : std::min(m, t);
  const double hi = std::isnan(m) ? t : std::isnan(t) ? m : std::max(m, t);
  double v = std::clamp(x, lo, hi);
  std::optional<Magnitud> exacto;
  if (paso > 0) {
    const double q = (v - m) / paso;
    const double n = std::round(q);
    const double encajado = n * paso + m;
    // A step tiny against the range gives no grid to snap to.
    if (std::isfinite(q) && std::isfinite(encajado)) {
      v = encajado;
      // On the grid of an exact minimum and step the value is an exact
      // decimal too: "2.8 kg", never "≈2.8 kg".
      exacto = encaje_exacto(exacto_de(s->min, s->valor), exacto_de(s->paso, s->valor), n);
    }
  }
  // The value keeps its own unit and dimension, whatever the bounds hold.
  Valor nuevo = en_unidad_de(exacto.value_or(Magnitud::flotante(v)), s->valor);
  // A longer value makes a longer line: counted as it goes, with the count
  // kept along from one move to the next.
  seguir_si_hace_falta();
  const auto poner_valor = [&] {
    escribir_nodo(nodo->get(), [&](core::doc::Nodo&) { std::swap(s->valor, nuevo); });
  };
  poner_valor();
  if (const auto no_cabe = no_cabria_ahora()) {
    poner_valor();
    mensaje = fmt::format("{} · la perilla no se movió", *no_cabe);
    return false;
  }

  if (!escalones.empty()) {
    reevaluar_todo();
    return true;
  }
  // A knob's value moves no cable.
  evaluaciones += evaluador.evaluar(
      estado, doc, core::eval::Cambios{.nodos = {id}, .cables = core::eval::Cambios::Cables{}});
  return true;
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
