#include "fesko/contabilidad/libro.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "fesko/contabilidad/monto_p.hpp"

namespace fesko::contabilidad::libro {

using detail::resta;
using detail::suma;

CuentaSaldo CuentaMayor::a_saldo() const { return {codigo, nombre, tipo, saldo}; }

std::vector<CuentaSaldo> LibroMayor::saldos_finales() const {
  std::vector<CuentaSaldo> out;
  out.reserve(cuentas.size());
  for (const CuentaMayor& c : cuentas) out.push_back(c.a_saldo());
  return out;
}

const CuentaMayor* LibroMayor::cuenta(std::string_view codigo) const {
  for (const CuentaMayor& c : cuentas) {
    if (c.codigo == codigo) return &c;
  }
  return nullptr;
}

namespace {

void ordenar(std::vector<const AsientoLibro*>& orden) {
  std::stable_sort(orden.begin(), orden.end(), [](const AsientoLibro* a, const AsientoLibro* b) {
    if (const int c = a->fecha.compare(b->fecha); c != 0) return c < 0;
    return a->id < b->id;
  });
}

}  // namespace

std::vector<const AsientoLibro*> cronologico(const std::vector<AsientoLibro>& asientos) {
  std::vector<const AsientoLibro*> orden;
  orden.reserve(asientos.size());
  for (const AsientoLibro& a : asientos) orden.push_back(&a);
  ordenar(orden);
  return orden;
}

LibroMayor libro_mayor(const std::vector<CuentaInfo>& plan,
                       const std::vector<AsientoLibro>& asientos) {
  LibroMayor mayor;
  mayor.cuentas.reserve(plan.size());
  // Card positions, not pointers: unknown codes append cards.
  std::unordered_map<std::string, std::size_t, detail::HashTexto, std::equal_to<>> indice;
  indice.reserve(plan.size());
  for (const CuentaInfo& c : plan) {
    CuentaMayor card;
    card.codigo = c.codigo;
    card.nombre = c.nombre;
    card.tipo = c.tipo;
    card.saldo_inicial = c.saldo_inicial;
    card.saldo = c.saldo_inicial;
    indice.insert_or_assign(c.codigo, mayor.cuentas.size());
    mayor.cuentas.push_back(std::move(card));
  }
  // First the cards of unknown codes and the size of every card, so that each card's
  // postings are allocated once.
  std::vector<std::size_t> por_asiento;
  por_asiento.reserve(asientos.size() * 4);
  std::vector<std::size_t> cuantos(mayor.cuentas.size(), 0);
  for (const AsientoLibro& a : asientos) {
    for (const Movimiento& m : a.movimientos) {
      auto it = indice.find(std::string_view(m.cuenta));
      if (it == indice.end()) {
        CuentaMayor card;
        card.codigo = m.cuenta;
        card.nombre = m.cuenta;
        it = indice.emplace(m.cuenta, mayor.cuentas.size()).first;
        mayor.cuentas.push_back(std::move(card));
        cuantos.push_back(0);
      }
      ++cuantos[it->second];
      por_asiento.push_back(it->second);
    }
  }
  for (std::size_t k = 0; k < cuantos.size(); ++k) mayor.cuentas[k].movimientos.reserve(cuantos[k]);
  // Where each entry's card positions start in `por_asiento`.
  std::vector<std::size_t> inicio(asientos.size() + 1, 0);
  for (std::size_t k = 0; k < asientos.size(); ++k) {
    inicio[k + 1] = inicio[k] + asientos[k].movimientos.size();
  }
  for (const AsientoLibro* a : cronologico(asientos)) {
    const std::size_t* card_de =
        por_asiento.data() + inicio[static_cast<std::size_t>(a - asientos.data())];
    for (const Movimiento& m : a->movimientos) {
      CuentaMayor& card = mayor.cuentas[*card_de++];
      card.total_debe = suma(card.total_debe, m.debe);
      card.total_haber = suma(card.total_haber, m.haber);
      card.saldo = suma(card.saldo, resta(m.debe, m.haber));
      card.movimientos.push_back({a->id, a->fecha, a->descripcion, m.debe, m.haber, card.saldo});
    }
  }
  std::stable_sort(mayor.cuentas.begin(), mayor.cuentas.end(),
                   [](const CuentaMayor& a, const CuentaMayor& b) { return a.codigo < b.codigo; });
  for (const CuentaMayor& c : mayor.cuentas) {
    mayor.total_debe = suma(mayor.total_debe, c.total_debe);
    mayor.total_haber = suma(mayor.total_haber, c.total_haber);
  }
  return mayor;
}

std::vector<CuentaSaldo> saldos_finales(const std::vector<CuentaInfo>& plan,
                                        const std::vector<AsientoLibro>& asientos) {
  return libro_mayor(plan, asientos).saldos_finales();
}

namespace {

LibroDiario diario_de(const std::vector<const AsientoLibro*>& orden) {
  LibroDiario d;
  d.asientos.reserve(orden.size());
  for (const AsientoLibro* a : orden) {
    d.total_debe = suma(d.total_debe, a->total_debe());
    d.total_haber = suma(d.total_haber, a->total_haber());
    d.asientos.push_back(*a);
  }
  return d;
}

}  // namespace

LibroDiario libro_diario(const std::vector<AsientoLibro>& asientos) {
  return diario_de(cronologico(asientos));
}

LibroDiario libro_diario_periodo(const std::vector<AsientoLibro>& asientos, std::string_view desde,
                                 std::string_view hasta,
                                 const std::optional<std::string>& etiqueta) {
  std::vector<const AsientoLibro*> orden;
  for (const AsientoLibro& a : asientos) {
    if (a.fecha < desde || a.fecha > hasta) continue;
    if (etiqueta && a.etiqueta != *etiqueta) continue;
    orden.push_back(&a);
  }
  ordenar(orden);
  return diario_de(orden);
}

}  // namespace fesko::contabilidad::libro
