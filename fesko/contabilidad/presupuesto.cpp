/*
 * Measures a budget against the books: each budget line gets the net debit of the movements it
 * covers, a percentage of its amount and a traffic light. Movements are first grouped by account,
 * then each line sums those of its own account that match its period and scope. The deviation list
 * and the per-period summary are both derived from that one calculation, while the simulation runs
 * it with one extra movement added to the groups. The groups hold views and pointers into the
 * entries, so the entries must stay alive and unmoved until the rows are built. Budgets are also
 * read from and written to JSON here.
 */
#include "fesko/contabilidad/presupuesto.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "fesko/contabilidad/json_p.hpp"
#include "fesko/contabilidad/monto_p.hpp"

namespace fesko::contabilidad::detail {

// The keys listed here must match those a_json writes, or a written budget no longer reads back.
template <>
struct Registro<presupuesto::Linea> {
  using L = presupuesto::Linea;
  static constexpr std::string_view name = "Linea";
  static constexpr auto fields = std::make_tuple(
      lj::required_field("cuenta", &L::cuenta), lj::required_field("periodo", &L::periodo),
      lj::required_field("monto", &L::monto), lj::field("alcance", &L::alcance),
      lj::field("aviso_en", &L::aviso_en));
  static L missing() { return {}; }
};

template <>
struct Registro<presupuesto::Presupuesto> {
  using P = presupuesto::Presupuesto;
  static constexpr std::string_view name = "Presupuesto";
  static constexpr auto fields = std::make_tuple(lj::required_field("lineas", &P::lineas),
                                                 lj::field("aviso_en", &P::aviso_en));
  static P missing() { return {}; }
};

}  // namespace fesko::contabilidad::detail

namespace fesko::contabilidad::presupuesto {
namespace {

using detail::resta;
using detail::suma;

constexpr std::uint32_t kSinLimite = std::numeric_limits<std::uint32_t>::max();

// Widening to 128 bits keeps the product by 100 from overflowing. The division drops the fraction:
// 1009 spent of 1000 gives 100, not 101. A zero amount has no ratio, so any net other than zero
// counts as the maximum. Opposite signs give 0, while -50 of -100 gives 50.
std::uint32_t porcentaje(std::int64_t ejecutado, std::int64_t monto) {
  if (monto == 0) return ejecutado == 0 ? 0 : kSinLimite;
  const detail::i128 q = detail::i128{ejecutado} * 100 / monto;
  if (q < 0) return 0;
  // Keeping the low 32 bits would show a huge overrun as a small figure, even Verde.
  return q > kSinLimite ? kSinLimite : static_cast<std::uint32_t>(q);
}

// A movement as the lines see it.
struct Pata {
  const std::string* fecha;
  const Dimensiones* etiquetas;
  std::int64_t neto;
};

// The movements of each account, in input order: every line then walks only its own.
using PorCuenta =
    std::unordered_map<std::string_view, std::vector<Pata>, detail::HashTexto, std::equal_to<>>;

PorCuenta agrupar(const std::vector<AsientoLibro>& asientos) {
  PorCuenta por;
  for (const AsientoLibro& a : asientos) {
    for (const libro::Movimiento& m : a.movimientos) {
      por[m.cuenta].push_back({&a.fecha, &m.dimensiones, resta(m.debe, m.haber)});
    }
  }
  return por;
}

// Gives one row per line, in budget order, even when the account has no movements. Lines that
// overlap each count the same movement.
std::vector<Ejecucion> ejecutar(const Presupuesto& p, const PorCuenta& por) {
  std::vector<Ejecucion> out;
  out.reserve(p.lineas.size());
  for (const Linea& l : p.lineas) {
    std::int64_t ejecutado = 0;
    if (const auto it = por.find(std::string_view(l.cuenta)); it != por.end()) {
      for (const Pata& m : it->second) {
        // The period is a text prefix of the date: "2024-05" takes "2024-05-17", and an empty
        // period takes every date.
        if (!std::string_view(*m.fecha).starts_with(l.periodo)) continue;
        if (!l.alcanza(*m.etiquetas)) continue;
        ejecutado = suma(ejecutado, m.neto);
      }
    }
    // Zero on the line means it has no threshold of its own, so the budget's applies.
    const std::uint8_t umbral = l.aviso_en != 0 ? l.aviso_en : p.aviso_en;
    const std::uint32_t pct = porcentaje(ejecutado, l.monto);
    // Red is tested first, so a threshold above 101 never delays it. With a threshold of 80, 79 is
    // Verde, 80 to 100 Amarillo and 101 Rojo.
    const Semaforo s = pct >= 101      ? Semaforo::Rojo
                       : pct >= umbral ? Semaforo::Amarillo
                                       : Semaforo::Verde;
    out.push_back(
        {l.cuenta, l.periodo, l.alcance, l.monto, ejecutado, resta(l.monto, ejecutado), pct, s});
  }
  return out;
}

}  // namespace

Linea Linea::nueva(std::string cuenta, std::string periodo, std::int64_t monto) {
  Linea l;
  l.cuenta = std::move(cuenta);
  l.periodo = std::move(periodo);
  l.monto = monto;
  return l;
}

Linea Linea::acotada(std::string clave, std::string valor) && {
  alcance = std::move(alcance).con(std::move(clave), std::move(valor));
  return std::move(*this);
}

// Every tag of the scope must be present with the same value; extra tags on the movement don't
// matter, and an empty scope reaches everything.
bool Linea::alcanza(const Dimensiones& etiquetas) const {
  for (const auto& [k, v] : alcance.etiquetas()) {
    const std::string* t = etiquetas.buscar(k);
    if (!t || *t != v) return false;
  }
  return true;
}

Presupuesto Presupuesto::con(Linea linea) && {
  lineas.push_back(std::move(linea));
  return std::move(*this);
}

platform::Result<Presupuesto, std::string> Presupuesto::desde_json(std::string_view texto) {
  return detail::leer_texto<Presupuesto>(texto);
}

platform::Result<std::string, std::string> Presupuesto::a_json() const {
  using J = nlohmann::ordered_json;
  J lineas_j = J::array();
  for (const Linea& l : lineas) {
    J o = J::object();
    o["cuenta"] = l.cuenta;
    o["periodo"] = l.periodo;
    o["monto"] = l.monto;
    if (!l.alcance.empty()) o["alcance"] = detail::a_objeto(l.alcance);
    o["aviso_en"] = l.aviso_en;
    lineas_j.push_back(std::move(o));
  }
  J p = J::object();
  p["lineas"] = std::move(lineas_j);
  p["aviso_en"] = aviso_en;
  return detail::escribir(p);
}

std::vector<Ejecucion> Presupuesto::ejecucion(const std::vector<AsientoLibro>& asientos) const {
  return ejecutar(*this, agrupar(asientos));
}

// Worst percentage first; the stable sort leaves ties in budget order.
std::vector<Ejecucion> Presupuesto::desvios(const std::vector<AsientoLibro>& asientos) const {
  std::vector<Ejecucion> filas = ejecucion(asientos);
  std::erase_if(filas, [](const Ejecucion& e) { return e.semaforo == Semaforo::Verde; });
  std::stable_sort(filas.begin(), filas.end(), [](const Ejecucion& a, const Ejecucion& b) {
    return a.porcentaje > b.porcentaje;
  });
  return filas;
}

// Counts lines per period text, as Verde, Amarillo, Rojo. "2024" and "2024-05" are separate keys.
std::map<std::string, std::array<std::size_t, 3>> Presupuesto::resumen(
    const std::vector<AsientoLibro>& asientos) const {
  std::map<std::string, std::array<std::size_t, 3>> out;
  for (const Ejecucion& e : ejecucion(asientos)) {
    auto& cuentas = out.try_emplace(e.periodo, std::array<std::size_t, 3>{}).first->second;
    switch (e.semaforo) {
      case Semaforo::Verde:
        ++cuentas[0];
        break;
      case Semaforo::Amarillo:
        ++cuentas[1];
        break;
      case Semaforo::Rojo:
        ++cuentas[2];
        break;
    }
  }
  return out;
}

// Returns the account's red lines after the addition, including those already red without it. With
// 900 spent of 1000, adding 110 gives 101 and the line is returned; adding 100 does not.
std::vector<Ejecucion> Presupuesto::simular(const std::vector<AsientoLibro>& asientos,
                                            std::string_view cuenta, std::string_view fecha,
                                            std::int64_t monto, const Dimensiones& alcance) const {
  // The movements of the books plus the synthetic entry, without copying the books.
  AsientoLibro simulado;
  simulado.id = "(simulado)";
  simulado.fecha = std::string(fecha);
  simulado.descripcion = "simulación";
  simulado.etiqueta = "simulacion";
  // The amount goes in as a debit, so a negative one lowers the spending.
  simulado.movimientos.push_back({std::string(cuenta), monto, 0, alcance});
  PorCuenta por = agrupar(asientos);
  // The key and pointers refer to this stored movement, so it must outlive the groups.
  const libro::Movimiento& m = simulado.movimientos.front();
  por[m.cuenta].push_back({&simulado.fecha, &m.dimensiones, resta(m.debe, m.haber)});
  std::vector<Ejecucion> filas = ejecutar(*this, por);
  std::erase_if(filas, [&](const Ejecucion& e) {
    return e.cuenta != cuenta || e.semaforo != Semaforo::Rojo;
  });
  return filas;
}

}  // namespace fesko::contabilidad::presupuesto
