// The books of several companies in one list of entries: every movement of a company's
// entry carries the tag "empresa" with its id, and one dealing with another company of
// the group the tag "contraparte" with that company's id. An operation between two
// companies is two entries, one in each book.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::grupo {

using libro::AsientoLibro;
using libro::CuentaInfo;

inline constexpr std::string_view kEmpresa = "empresa";
inline constexpr std::string_view kContraparte = "contraparte";

struct Empresa {
  std::string id;  // matched against the tags "empresa" and "contraparte"
  std::string nombre;
  std::string adicional;
  std::string complemento;

  // id, name and complemento; adicional left empty.
  static Empresa nueva(std::string id, std::string nombre, std::string complemento);

  friend bool operator==(const Empresa&, const Empresa&) = default;
};

struct EmpresaDescuadrada {
  std::string empresa;
  std::int64_t debe = 0;
  std::int64_t haber = 0;
  friend bool operator==(const EmpresaDescuadrada&, const EmpresaDescuadrada&) = default;
};
struct AsientoAcaballo {
  std::string asiento;
  friend bool operator==(const AsientoAcaballo&, const AsientoAcaballo&) = default;
};
struct ContraparteAjena {
  std::string asiento;
  std::string contraparte;
  friend bool operator==(const ContraparteAjena&, const ContraparteAjena&) = default;
};
struct ContraparteEsUnoMismo {
  std::string asiento;
  std::string empresa;
  friend bool operator==(const ContraparteEsUnoMismo&, const ContraparteEsUnoMismo&) = default;
};

// A failure of the group's bookkeeping.
class FallaDeGrupo {
 public:
  using Variante =
      std::variant<EmpresaDescuadrada, AsientoAcaballo, ContraparteAjena, ContraparteEsUnoMismo>;

  template <class T>
  FallaDeGrupo(T falla) : v_(std::move(falla)) {}  // NOLINT: each variant is a failure

  const Variante& variante() const { return v_; }
  template <class T>
  const T* como() const {
    return std::get_if<T>(&v_);
  }
  // The user's text, in Spanish.
  std::string texto() const;

  friend bool operator==(const FallaDeGrupo&, const FallaDeGrupo&) = default;

 private:
  Variante v_;
};

struct Consolidado {
  std::vector<std::string> empresas;       // ids as passed, duplicates included
  std::vector<CuentaSaldo> saldos;         // aggregated minus eliminated, no zeros, by code
  std::vector<CuentaSaldo> eliminaciones;  // by code, zeros included
  std::vector<CuentaSaldo> agregados;      // by code, zeros included
  std::vector<FallaDeGrupo> fallas;        // over every entry passed in

  // The first consolidated row of the code, or 0.
  std::int64_t saldo(std::string_view codigo) const;
  // No failures, and saldos = agregados - eliminaciones for every code.
  bool cuadra() const;
};

// The common value of "empresa" over all movements, or nothing (no movements, one
// without the tag, two values).
std::optional<std::string> empresa_de(const AsientoLibro& asiento);
// Company id to its entries (copies, input order); entries without one under "(sin asignar)".
std::map<std::string, std::vector<AsientoLibro>> libros_por_empresa(
    const std::vector<AsientoLibro>& asientos);
std::map<std::string, std::int64_t> neto(const std::vector<AsientoLibro>& asientos);
std::map<std::string, std::vector<CuentaSaldo>> saldos_por_empresa(
    const std::vector<CuentaInfo>& plan, const std::vector<AsientoLibro>& asientos,
    const std::vector<Empresa>& empresas);
// Entry failures in entry order, then unbalanced books in company order.
std::vector<FallaDeGrupo> cuadre_por_empresa(const std::vector<AsientoLibro>& asientos,
                                             const std::vector<Empresa>& empresas);
Consolidado consolidar(const std::vector<CuentaInfo>& plan,
                       const std::vector<AsientoLibro>& asientos,
                       const std::vector<Empresa>& empresas);

}  // namespace fesko::contabilidad::grupo
