// The general ledger (one card per account with its postings and running balance) and
// the journal (entries in chronological order: by `fecha`, then `id`, stable).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::libro {

// The texts that the postings of one entry share, kept once per entry by the ledger.
struct EncabezadoAsiento {
  std::string_view asiento;  // the entry's id
  std::string_view fecha;
  std::string_view descripcion;
};

// The header of a posting built without an entry: every text empty.
inline constexpr EncabezadoAsiento kSinEncabezado{};

// One posting on an account card. Its texts are its entry's, kept once per entry in
// the ledger's memory, which every card of the ledger shares: a copied card keeps them
// alive, and a posting copied out of its cards is read while one of them lives.
struct MovimientoMayor {
  const EncabezadoAsiento* encabezado = &kSinEncabezado;
  std::int64_t debe = 0;
  std::int64_t haber = 0;
  std::int64_t saldo = 0;  // the account's balance after this posting

  std::string_view asiento() const { return encabezado->asiento; }
  std::string_view fecha() const { return encabezado->fecha; }
  std::string_view descripcion() const { return encabezado->descripcion; }

  // By texts and amounts, wherever the texts are kept.
  friend bool operator==(const MovimientoMayor& a, const MovimientoMayor& b);
};

// One account card.
struct CuentaMayor {
  std::string codigo;
  std::string nombre;
  std::string tipo;
  std::int64_t saldo_inicial = 0;
  std::span<const MovimientoMayor> movimientos;  // chronological, in `memoria`
  std::int64_t total_debe = 0;
  std::int64_t total_haber = 0;
  std::int64_t saldo = 0;  // saldo_inicial + total_debe - total_haber
  // Owns the postings and their entries' texts; shared by the cards of one ledger.
  std::shared_ptr<const void> memoria;

  CuentaSaldo a_saldo() const;

  // By the fields above, postings by their texts and amounts; not by where they are kept.
  friend bool operator==(const CuentaMayor& a, const CuentaMayor& b);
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
// Entries with desde <= fecha <= hasta (as texts) and, when given, tag == the tag.
LibroDiario libro_diario_periodo(const std::vector<AsientoLibro>& asientos, std::string_view desde,
                                 std::string_view hasta,
                                 const std::optional<std::string>& etiqueta = std::nullopt);

}  // namespace fesko::contabilidad::libro
