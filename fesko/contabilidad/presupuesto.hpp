// Budgets: lines of an amount for one account in one period (a prefix of entry dates),
// optionally narrowed to movements with certain tags, with a warning threshold; their
// execution against journal entries, deviations, counts per period, simulations, and
// the JSON file form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fesko/contabilidad/registros.hpp"
#include "platform/result/result.hpp"

namespace fesko::contabilidad::presupuesto {

using dimensiones::Dimensiones;
using libro::AsientoLibro;

struct Linea {
  std::string cuenta;
  std::string periodo;  // the empty period covers every date
  std::int64_t monto = 0;
  Dimensiones alcance;        // tags a movement must carry to count
  std::uint8_t aviso_en = 0;  // 0: the budget's threshold applies

  static Linea nueva(std::string cuenta, std::string periodo, std::int64_t monto);
  // With one scope tag added by Dimensiones::con (a blank value adds nothing).
  Linea acotada(std::string clave, std::string valor) &&;
  // Whether every scope tag is among the tags with an equal value.
  bool alcanza(const Dimensiones& etiquetas) const;

  friend bool operator==(const Linea&, const Linea&) = default;
};

enum class Semaforo { Verde, Amarillo, Rojo };

struct Ejecucion {
  std::string cuenta;
  std::string periodo;
  Dimensiones alcance;
  std::int64_t presupuestado = 0;
  std::int64_t ejecutado = 0;   // debits minus credits of the matching movements
  std::int64_t disponible = 0;  // presupuestado - ejecutado
  // Executed percent of the budget, toward zero; negative gives 0, and a quotient of
  // 2^32 or more saturates at 4294967295, as does any execution of a zero budget.
  std::uint32_t porcentaje = 0;
  Semaforo semaforo = Semaforo::Verde;

  friend bool operator==(const Ejecucion&, const Ejecucion&) = default;
};

struct Presupuesto {
  std::vector<Linea> lineas;
  std::uint8_t aviso_en = 80;

  Presupuesto con(Linea linea) &&;

  // The budget from its JSON text (an object, or the positional form), or the reader's
  // message; faults in the text end in " at line L column C" (the column of the last
  // byte the reader took, one past a number).
  static platform::Result<Presupuesto, std::string> desde_json(std::string_view texto);
  // Two-space indented JSON, or the writer's text (invalid UTF-8).
  platform::Result<std::string, std::string> a_json() const;

  std::vector<Ejecucion> ejecucion(const std::vector<AsientoLibro>& asientos) const;
  // Rows not Verde, highest percentage first, stable.
  std::vector<Ejecucion> desvios(const std::vector<AsientoLibro>& asientos) const;
  // Per period, the counts of Verde, Amarillo and Rojo rows.
  std::map<std::string, std::array<std::size_t, 3>> resumen(
      const std::vector<AsientoLibro>& asientos) const;
  // The rows of the account that would be Rojo with one more expense booked.
  std::vector<Ejecucion> simular(const std::vector<AsientoLibro>& asientos, std::string_view cuenta,
                                 std::string_view fecha, std::int64_t monto,
                                 const Dimensiones& alcance) const;

  friend bool operator==(const Presupuesto&, const Presupuesto&) = default;
};

}  // namespace fesko::contabilidad::presupuesto
