// The general ledger (one card per account with its postings and running balance) and
// the journal (entries in chronological order: by `fecha`, then `id`, stable).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::libro {

// One posting on an account card.
struct MovimientoMayor {
  std::string asiento;
  std::string fecha;
  std::string descripcion;
  std::int64_t debe = 0;
  std::int64_t haber = 0;
  std::int64_t saldo = 0;  // the account's balance after this posting

  friend bool operator==(const MovimientoMayor&, const MovimientoMayor&) = default;
};

// One account card.
struct CuentaMayor {
  std::string codigo;
  std::string nombre;
  std::string tipo;
  std::int64_t saldo_inicial = 0;
  std::vector<MovimientoMayor> movimientos;  // chronological
  std::int64_t total_debe = 0;
  std::int64_t total_haber = 0;
  std::int64_t saldo = 0;  // saldo_inicial + total_debe - total_haber

  CuentaSaldo a_saldo() const;

  friend bool operator==(const CuentaMayor&, const CuentaMayor&) = default;
};

struct LibroMayor {
  std::vector<CuentaMayor> cuentas;  // by codigo, stable
  std::int64_t total_debe = 0;       // opening balances excluded
  std::int64_t total_haber = 0;

  std::vector<CuentaSaldo> saldos_finales() const;
  // The first card of the code, or nothing.
  const CuentaMayor* cuenta(std::string_view codigo) const;
};

struct LibroDiario {
  std::vector<AsientoLibro> asientos;  // chronological copies
  std::int64_t total_debe = 0;
  std::int64_t total_haber = 0;
};

// The entries in chronological order, as references into `asientos`.
std::vector<const AsientoLibro*> cronologico(const std::vector<AsientoLibro>& asientos);

// One card per chart entry (a code listed twice gets two cards, postings on the later),
// plus a card per unknown code, named by the code, with an empty type.
LibroMayor libro_mayor(const std::vector<CuentaInfo>& plan,
                       const std::vector<AsientoLibro>& asientos);
std::vector<CuentaSaldo> saldos_finales(const std::vector<CuentaInfo>& plan,
                                        const std::vector<AsientoLibro>& asientos);
LibroDiario libro_diario(const std::vector<AsientoLibro>& asientos);
// Entries with desde <= fecha <= hasta (as texts) and, when given, etiqueta == the tag.
LibroDiario libro_diario_periodo(const std::vector<AsientoLibro>& asientos, std::string_view desde,
                                 std::string_view hasta,
                                 const std::optional<std::string>& etiqueta = std::nullopt);

}  // namespace fesko::contabilidad::libro
