// The input records of every accounting operation: the chart of accounts, journal
// entries with their movements, dimension tags and balance rows.
//
// Conventions of the whole library: money is i64 cents, balances are debit-positive,
// texts compare byte by byte (std::string's order), sorts are stable. Sums, differences
// and negations of amounts wrap in two's complement (done through std::uint64_t, so that
// an overflow is a defined wrap, never undefined behaviour); nothing guards against it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.hpp"

namespace fesko::contabilidad {

// The account types that the statements know, compared exactly.
inline constexpr std::string_view kActivo = "activo";
inline constexpr std::string_view kPasivo = "pasivo";
inline constexpr std::string_view kPatrimonio = "patrimonio";
inline constexpr std::string_view kIngreso = "ingreso";
inline constexpr std::string_view kCosto = "costo";
inline constexpr std::string_view kGasto = "gasto";

// Stands for a missing dimension value throughout the library.
inline constexpr std::string_view kSinAsignar = "(sin asignar)";

// The balance of one account.
struct CuentaSaldo {
  std::string codigo;
  std::string nombre;
  std::string tipo;
  std::int64_t saldo = 0;  // cents, debit-positive

  friend bool operator==(const CuentaSaldo&, const CuentaSaldo&) = default;
};

}  // namespace fesko::contabilidad

namespace fesko::contabilidad::dimensiones {

// Tags of a movement, from key to value, ordered by key byte-wise.
class Dimensiones {
 public:
  using Mapa = std::map<std::string, std::string, std::less<>>;

  Dimensiones() = default;

  // The tags with `clave` set to `valor`, unless the value is empty or only Unicode
  // White_Space (then unchanged, an earlier value surviving). Stored untrimmed; bytes
  // that are not UTF-8 count as not blank.
  Dimensiones con(std::string clave, std::string valor) &&;
  Dimensiones con(std::string clave, std::string valor) const&;

  // The value of the key, or "(sin asignar)".
  std::string valor(std::string_view clave) const;
  // The value of the key, or nothing.
  std::optional<std::string> crudo(std::string_view clave) const;
  const std::string* buscar(std::string_view clave) const;

  const Mapa& etiquetas() const { return etiquetas_; }
  bool empty() const { return etiquetas_.empty(); }

  // The JSON object of the tags in key order. Fails with the writer's text on invalid UTF-8.
  platform::Result<std::string, std::string> a_json() const;
  // Any JSON object of string values; a repeated key takes its later value. Values are
  // kept as written.
  static platform::Result<Dimensiones, std::string> desde_json(std::string_view texto);
  static Dimensiones desde_mapa(Mapa m);

  friend bool operator==(const Dimensiones&, const Dimensiones&) = default;

 private:
  Mapa etiquetas_;
};

}  // namespace fesko::contabilidad::dimensiones

namespace fesko::contabilidad::libro {

using dimensiones::Dimensiones;

// One entry of the chart of accounts.
struct CuentaInfo {
  std::string codigo;
  std::string nombre;
  std::string tipo;
  std::int64_t saldo_inicial = 0;

  friend bool operator==(const CuentaInfo&, const CuentaInfo&) = default;
};

// One line of a journal entry. Both sides and negative amounts are accepted.
struct Movimiento {
  std::string cuenta;
  std::int64_t debe = 0;
  std::int64_t haber = 0;
  Dimensiones dimensiones;

  Movimiento con_dimensiones(Dimensiones etiquetas) &&;
  Movimiento con_dimensiones(Dimensiones etiquetas) const&;

  friend bool operator==(const Movimiento&, const Movimiento&) = default;
};

// One journal entry; nothing requires it to balance.
struct AsientoLibro {
  std::string id;
  std::string fecha;
  std::string descripcion;
  std::string etiqueta;
  std::string referencia;
  std::vector<Movimiento> movimientos;

  std::int64_t total_debe() const;
  std::int64_t total_haber() const;
  bool cuadra() const;

  friend bool operator==(const AsientoLibro&, const AsientoLibro&) = default;
};

}  // namespace fesko::contabilidad::libro
