/*
 * Splits one list of entries into company books, checks them and consolidates the group.
 * empresa_de decides which company owns an entry, and the books, balances and consolidation all
 * rely on its answer. consolidar nets the entries of the listed companies, subtracts what they
 * posted against each other, and attaches the failures found by cuadre_por_empresa.
 * Consolidado::cuadra then rechecks the finished rows from their own figures.
 */
#include "fesko/contabilidad/grupo.hpp"

#include <fmt/format.h>

#include <set>
#include <unordered_map>
#include <utility>

#include "fesko/contabilidad/dimensiones.hpp"
#include "fesko/contabilidad/monto_p.hpp"
#include "fesko/contabilidad/plan_p.hpp"

namespace fesko::contabilidad::grupo {
namespace {

using detail::resta;
using detail::suma;

// Joins several lambdas into one callable for std::visit. The using-declaration puts their call
// operators in one overload set; without it the call would be ambiguous.
template <class... F>
struct Sobrecarga : F... {
  using F::operator()...;
};
// Lets the lambda types be deduced from the braces, since they cannot be written out.
template <class... F>
Sobrecarga(F...) -> Sobrecarga<F...>;

std::set<std::string, std::less<>> ids_de(const std::vector<Empresa>& empresas) {
  std::set<std::string, std::less<>> ids;
  for (const Empresa& e : empresas) ids.insert(e.id);
  return ids;
}

}  // namespace

Empresa Empresa::nueva(std::string id, std::string nombre, std::string complemento) {
  return {std::move(id), std::move(nombre), {}, std::move(complemento)};
}

std::string FallaDeGrupo::texto() const {
  // The variant's alternatives must all be accepted by some lambda, so adding a kind of failure
  // without a text here does not compile.
  return std::visit(
      Sobrecarga{
          [](const EmpresaDescuadrada& f) {
            return fmt::format("el libro de '{}' no cuadra: debe {} ≠ haber {}", f.empresa, f.debe,
                               f.haber);
          },
          [](const AsientoAcaballo& f) {
            return fmt::format(
                "el asiento {} tiene patas de dos empresas: una operación entre compañías son dos "
                "asientos",
                f.asiento);
          },
          [](const ContraparteAjena& f) {
            return fmt::format("el asiento {} declara contraparte '{}', que no es del grupo",
                               f.asiento, f.contraparte);
          },
          [](const ContraparteEsUnoMismo& f) {
            return fmt::format("el asiento {} se declara contraparte de su propia empresa '{}'",
                               f.asiento, f.empresa);
          },
      },
      v_);
}

std::optional<std::string> empresa_de(const AsientoLibro& asiento) {
  const std::string* comun = nullptr;
  for (const libro::Movimiento& m : asiento.movimientos) {
    const std::string* e = m.dimensiones.buscar(kEmpresa);
    // One untagged movement or a second value settles it: the entry belongs to no company.
    // Comparing with the previous tag is enough, because all earlier ones were equal to it.
    if (!e || (comun && *comun != *e)) return std::nullopt;
    comun = e;
  }
  if (!comun) return std::nullopt;
  // Returns a copy, as `comun` points into the entry's own tags.
  return *comun;
}

std::map<std::string, std::vector<AsientoLibro>> libros_por_empresa(
    const std::vector<AsientoLibro>& asientos) {
  std::map<std::string, std::vector<AsientoLibro>> out;
  for (const AsientoLibro& a : asientos) {
    // Entries of no company share the list of a company literally tagged "(sin asignar)".
    out[empresa_de(a).value_or(std::string(kSinAsignar))].push_back(a);
  }
  return out;
}

std::map<std::string, std::int64_t> neto(const std::vector<AsientoLibro>& asientos) {
  return dimensiones::neto_por_cuenta(asientos);
}

std::map<std::string, std::vector<CuentaSaldo>> saldos_por_empresa(
    const std::vector<CuentaInfo>& plan, const std::vector<AsientoLibro>& asientos,
    const std::vector<Empresa>& empresas) {
  const detail::IndicePlan indice(plan);
  // The owner of each entry is worked out once, at the same position as the entry, rather than
  // again for every company.
  std::vector<std::optional<std::string>> de;
  de.reserve(asientos.size());
  for (const AsientoLibro& a : asientos) de.push_back(empresa_de(a));
  std::map<std::string, std::vector<CuentaSaldo>> out;
  for (const Empresa& e : empresas) {
    std::vector<AsientoLibro> suyos;
    for (std::size_t k = 0; k < asientos.size(); ++k) {
      // An empty optional equals no id, so entries without a common company go to nobody.
      // Companies outside `empresas` get no rows, while a listed company without entries still
      // gets its key.
      if (de[k] == e.id) suyos.push_back(asientos[k]);
    }
    // The nets come in code order already.
    out.insert_or_assign(e.id, indice.filas(neto(suyos)));
  }
  return out;
}

// Works in two passes: the first checks the tags of each entry, the second adds up debits and
// credits per company. Both cover entries of companies outside the group.
std::vector<FallaDeGrupo> cuadre_por_empresa(const std::vector<AsientoLibro>& asientos,
                                             const std::vector<Empresa>& empresas) {
  const auto ids = ids_de(empresas);
  std::vector<FallaDeGrupo> fallas;
  for (const AsientoLibro& a : asientos) {
    // The views point into the tags of the entry, which does not change during the pass.
    std::set<std::string_view> valores;
    for (const libro::Movimiento& m : a.movimientos) {
      if (const std::string* e = m.dimensiones.buscar(kEmpresa)) valores.insert(*e);
    }
    if (valores.size() >= 2) fallas.emplace_back(AsientoAcaballo{a.id});
    // The smallest of the values, byte-wise.
    const std::string_view* propia = valores.empty() ? nullptr : &*valores.begin();
    for (const libro::Movimiento& m : a.movimientos) {
      const std::string* c = m.dimensiones.buscar(kContraparte);
      if (!c) continue;
      // Group membership is tested first, so a company outside the group that names itself is
      // reported as ContraparteAjena. The check runs per movement, so one entry can add several
      // equal failures.
      if (ids.find(*c) == ids.end()) {
        fallas.emplace_back(ContraparteAjena{a.id, *c});
      } else if (propia && *propia == *c) {
        fallas.emplace_back(ContraparteEsUnoMismo{a.id, *c});
      }
    }
  }
  // Every company the entries name, in or out of the group.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> libros;
  for (const AsientoLibro& a : asientos) {
    const std::optional<std::string> e = empresa_de(a);
    if (!e) continue;
    auto& [debe, haber] = libros[*e];
    for (const libro::Movimiento& m : a.movimientos) {
      // Debits and credits are summed apart because the failure shows both. Entries of 500/500 and
      // 300/250 give 800 against 750, and the book is reported.
      debe = suma(debe, m.debe);
      haber = suma(haber, m.haber);
    }
  }
  for (const auto& [empresa, sumas] : libros) {
    // A company literally named "(sin asignar)" is left out with the entries of none.
    if (empresa == kSinAsignar) continue;
    if (sumas.first != sumas.second) {
      fallas.emplace_back(EmpresaDescuadrada{empresa, sumas.first, sumas.second});
    }
  }
  return fallas;
}

// Aggregates the group's entries, then removes the part between its companies. If E1 posts 1000 to
// an account with contraparte E2, and E2 posts -1000 to another with contraparte E1, both amounts
// are aggregated and both eliminated, so neither account keeps a consolidated balance.
Consolidado consolidar(const std::vector<CuentaInfo>& plan,
                       const std::vector<AsientoLibro>& asientos,
                       const std::vector<Empresa>& empresas) {
  const auto ids = ids_de(empresas);
  // Nets hashed while walking the group's entries (by reference), ordered at the end.
  std::unordered_map<std::string_view, std::int64_t> agregado_h;
  std::unordered_map<std::string_view, std::int64_t> eliminado_h;
  for (const AsientoLibro& a : asientos) {
    const std::optional<std::string> e = empresa_de(a);
    // Entries without a single company, or of a company not listed, stay out of both aggregates
    // and eliminations.
    if (!e || ids.find(*e) == ids.end()) continue;
    for (const libro::Movimiento& m : a.movimientos) {
      std::int64_t& x = agregado_h[m.cuenta];
      x = suma(x, resta(m.debe, m.haber));
      const std::string* c = m.dimensiones.buscar(kContraparte);
      // Elimination goes by movement, not by entry: an untagged movement stays in the consolidated
      // balance even when its neighbour is eliminated.
      if (!c || ids.find(*c) == ids.end()) continue;
      std::int64_t& y = eliminado_h[m.cuenta];
      y = suma(y, resta(m.debe, m.haber));
    }
  }
  const std::map<std::string, std::int64_t> agregado(agregado_h.begin(), agregado_h.end());
  const std::map<std::string, std::int64_t> eliminado(eliminado_h.begin(), eliminado_h.end());
  const detail::IndicePlan indice(plan);
  Consolidado c;
  std::map<std::string, std::int64_t> union_ = agregado;
  // try_emplace leaves a net that is already there untouched; assigning 0 would wipe out the
  // aggregate.
  for (const auto& [codigo, x] : eliminado) union_.try_emplace(codigo, 0);
  for (const auto& [codigo, agg] : union_) {
    const auto it = eliminado.find(codigo);
    // An account with 1500 aggregated and 1000 eliminated keeps 500; one with 1000 and 1000 comes
    // to 0 and gets no row.
    const std::int64_t s = resta(agg, it == eliminado.end() ? 0 : it->second);
    if (s != 0) c.saldos.push_back(indice.fila(codigo, s));
  }
  c.eliminaciones = indice.filas(eliminado);
  c.agregados = indice.filas(agregado);
  for (const Empresa& e : empresas) c.empresas.push_back(e.id);
  // Given all the entries, not just those netted above, so an entry skipped for straddling two
  // companies still shows up as a failure.
  c.fallas = cuadre_por_empresa(asientos, empresas);
  return c;
}

std::int64_t Consolidado::saldo(std::string_view codigo) const {
  for (const CuentaSaldo& s : saldos) {
    if (s.codigo == codigo) return s.saldo;
  }
  // A code that netted to 0 has no row, so it cannot be told apart here from an unknown one.
  return 0;
}

// Any failure settles the answer before the rows are compared. If a code is repeated within a
// list, its last row counts, unlike in saldo, which takes the first.
bool Consolidado::cuadra() const {
  if (!fallas.empty()) return false;
  std::map<std::string, std::int64_t> s, a, e, todos;
  for (const CuentaSaldo& x : saldos) s.insert_or_assign(x.codigo, x.saldo);
  for (const CuentaSaldo& x : agregados) a.insert_or_assign(x.codigo, x.saldo);
  for (const CuentaSaldo& x : eliminaciones) e.insert_or_assign(x.codigo, x.saldo);
  auto de = [](const std::map<std::string, std::int64_t>& m, const std::string& k) {
    const auto it = m.find(k);
    return it == m.end() ? std::int64_t{0} : it->second;
  };
  // Collects the codes of all three lists, so a row present in just one of them is also checked.
  for (const auto* m : {&s, &a, &e}) {
    for (const auto& [k, v] : *m) todos.try_emplace(k, 0);
  }
  for (const auto& [k, v] : todos) {
    // A code missing from a list reads as 0. This matches consolidar, which drops zero rows from
    // `saldos` only: 1000 aggregated and 1000 eliminated agree with no row at all.
    if (de(s, k) != resta(de(a, k), de(e, k))) return false;
  }
  return true;
}

}  // namespace fesko::contabilidad::grupo
