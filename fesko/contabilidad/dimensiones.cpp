/*
 * Groups and nets the movements of journal entries by the tags they carry. valores_de lists the
 * values of a key, recortar cuts the entries to one of them and neto_por_cuenta nets the cut;
 * saldos_por chains the three, and cuadre compares its rows with the nets of the uncut entries.
 * The chain holds because valores_de and recortar both treat a missing key as kSinAsignar.
 */
#include "fesko/contabilidad/dimensiones.hpp"

#include <unordered_map>
#include <utility>

#include "fesko/contabilidad/monto_p.hpp"
#include "fesko/contabilidad/plan_p.hpp"

namespace fesko::contabilidad::dimensiones {

using detail::resta;
using detail::suma;

std::vector<std::string> valores_de(const std::vector<AsientoLibro>& asientos,
                                    std::string_view clave) {
  std::set<std::string, std::less<>> vistos;
  bool falta = false;
  for (const AsientoLibro& a : asientos) {
    for (const libro::Movimiento& m : a.movimientos) {
      if (const std::string* v = m.dimensiones.buscar(clave)) {
        if (vistos.find(*v) == vistos.end()) vistos.insert(*v);
      } else {
        falta = true;
      }
    }
  }
  std::vector<std::string> out(vistos.begin(), vistos.end());
  // Appended after the sorted values, so the result as a whole need not be in byte order.
  if (falta) out.emplace_back(kSinAsignar);
  return out;
}

std::vector<AsientoLibro> recortar(const std::vector<AsientoLibro>& asientos,
                                   std::string_view clave, std::string_view valor) {
  std::vector<AsientoLibro> out;
  for (const AsientoLibro& a : asientos) {
    std::vector<libro::Movimiento> elegidos;
    for (const libro::Movimiento& m : a.movimientos) {
      const std::string* v = m.dimensiones.buscar(clave);
      // A movement without the key is compared as if it carried kSinAsignar, so it falls in the
      // same cut as one tagged with that literal text.
      if ((v ? std::string_view(*v) : kSinAsignar) == valor) elegidos.push_back(m);
    }
    if (elegidos.empty()) continue;
    // Built field by field so that the full movement list is not copied just to be replaced by the
    // chosen ones.
    AsientoLibro corte;
    corte.id = a.id;
    corte.fecha = a.fecha;
    corte.descripcion = a.descripcion;
    corte.etiqueta = a.etiqueta;
    corte.referencia = a.referencia;
    corte.movimientos = std::move(elegidos);
    out.push_back(std::move(corte));
  }
  return out;
}

std::map<std::string, std::int64_t> neto_por_cuenta(const std::vector<AsientoLibro>& asientos) {
  // Hashed while walking, ordered once at the end: a tree lookup per movement costs
  // a dozen text comparisons.
  std::unordered_map<std::string_view, std::int64_t> hash;
  for (const AsientoLibro& a : asientos) {
    for (const libro::Movimiento& m : a.movimientos) {
      // A new code starts at 0. The keys are views into the entries, which outlive this table. A
      // debit of 500 and a later credit of 500 leave the code present with net 0.
      std::int64_t& x = hash[m.cuenta];
      x = suma(x, resta(m.debe, m.haber));
    }
  }
  std::map<std::string, std::int64_t> netos;
  for (const auto& [codigo, neto] : hash) netos.emplace(codigo, neto);
  return netos;
}

std::map<std::string, std::vector<CuentaSaldo>> saldos_por(
    const std::vector<CuentaInfo>& plan, const std::vector<AsientoLibro>& asientos,
    std::string_view clave) {
  const detail::IndicePlan indice(plan);
  std::map<std::string, std::vector<CuentaSaldo>> out;
  for (const std::string& valor : valores_de(asientos, clave)) {
    // If valores_de returns "(sin asignar)" twice, both passes compute the same cut and the second
    // overwrites the first, so no movement is counted double. Each value costs one more walk over
    // all entries.
    out.insert_or_assign(valor, indice.filas(neto_por_cuenta(recortar(asientos, clave, valor))));
  }
  return out;
}

// Every movement belongs to exactly one cut, so per account the sums over the values should equal
// the overall net; codes where they differ are reported.
CuadreDimensional cuadre(const std::vector<CuentaInfo>& plan,
                         const std::vector<AsientoLibro>& asientos, std::string_view clave) {
  const std::map<std::string, std::int64_t> total = neto_por_cuenta(asientos);
  const auto por_valor = saldos_por(plan, asientos, clave);
  std::map<std::string, std::int64_t> sumas;
  for (const auto& [valor, filas] : por_valor) {
    for (const CuentaSaldo& f : filas) sumas[f.codigo] = suma(sumas[f.codigo], f.saldo);
  }
  CuadreDimensional c;
  c.dimension = std::string(clave);
  c.valores = por_valor.size();
  // Holds the sum over the values first and the overall net second. A code known to one side only
  // keeps 0 on the other, so it is still compared.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> union_;
  for (const auto& [codigo, s] : sumas) union_[codigo].first = s;
  for (const auto& [codigo, n] : total) union_[codigo].second = n;
  for (const auto& [codigo, par] : union_) {
    if (par.first != par.second) c.diferencias.emplace_back(codigo, par.first, par.second);
  }
  return c;
}

std::map<std::string, std::set<std::string>> catalogo(const std::vector<AsientoLibro>& asientos) {
  std::map<std::string, std::set<std::string>> out;
  for (const AsientoLibro& a : asientos) {
    for (const libro::Movimiento& m : a.movimientos) {
      // Only tags actually carried are collected; a movement lacking a key adds no "(sin asignar)"
      // here.
      for (const auto& [k, v] : m.dimensiones.etiquetas()) out[k].insert(v);
    }
  }
  return out;
}

}  // namespace fesko::contabilidad::dimensiones
