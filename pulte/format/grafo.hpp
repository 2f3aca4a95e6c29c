// Records of the content-addressed object graph: trees, conflicts (unresolved
// merges kept as an odd number of terms) and cells, with the object form of a
// tree or conflict. The signing messages are in grafo_mensajes.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/format/arreglos.hpp"
#include "pulte/format/error_registro.hpp"
#include "pulte/format/grafo_mensajes.hpp"

namespace pulte::format::grafo {

// Written as its index, 0 to 4.
enum class ModoEntrada : std::uint8_t {
  Archivo = 0,
  Ejecutable = 1,
  Enlace = 2,
  Arbol = 3,
  Conflicto = 4
};

struct TerminoConflicto {
  ModoEntrada modo = ModoEntrada::Archivo;
  Bytes32 hash{};
  friend bool operator==(const TerminoConflicto&, const TerminoConflicto&) = default;
};

// Object form: a record's bytes and the hashes it references.
struct ObjetoGrafo {
  ByteVec bytes;
  std::vector<Bytes32> referencias;
  friend bool operator==(const ObjetoGrafo&, const ObjetoGrafo&) = default;
};

struct ValorConflictuado {
  std::uint32_t version = 1;
  std::vector<std::optional<TerminoConflicto>> lados;
  std::vector<std::optional<TerminoConflicto>> bases;  // always one fewer than lados

  static ValorConflictuado de_tres(std::optional<TerminoConflicto> base,
                                   std::optional<TerminoConflicto> primero,
                                   std::optional<TerminoConflicto> segundo);
  // Written as it is; the invariant is not checked.
  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  // Version before invariant.
  static platform::Result<ValorConflictuado, ErrorRegistro> deserializar(
      std::span<const std::uint8_t> bytes);
  friend bool operator==(const ValorConflictuado&, const ValorConflictuado&) = default;
};

struct EntradaArbol {
  std::string nombre;
  ModoEntrada modo = ModoEntrada::Archivo;
  Bytes32 hash{};
  friend bool operator==(const EntradaArbol&, const EntradaArbol&) = default;
};

struct Arbol {
  std::uint32_t version = 1;
  std::vector<EntradaArbol> entradas;

  platform::Result<ByteVec, ErrorRegistro> serializar() const;
  static platform::Result<Arbol, ErrorRegistro> deserializar(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Arbol&, const Arbol&) = default;
};

struct CeldaVimo {
  std::uint32_t numero = 0;
  Bytes32 hash{};
  std::optional<Bytes32> hash_extra;
  std::optional<std::int32_t> entero;
  bool marca = false;
  friend bool operator==(const CeldaVimo&, const CeldaVimo&) = default;
};

// A list of cells: count then cells, no version.
platform::Result<ByteVec, ErrorRegistro> serializar_celdas(const std::vector<CeldaVimo>& celdas);
platform::Result<std::vector<CeldaVimo>, ErrorRegistro> deserializar_celdas(
    std::span<const std::uint8_t> bytes);

// Entries sorted stably by name bytes; duplicates kept in their given order.
platform::Result<ObjetoGrafo, ErrorRegistro> objeto_arbol(std::vector<EntradaArbol> entradas);
// Refuses a conflict that breaks the invariant; absent terms reference nothing.
platform::Result<ObjetoGrafo, ErrorRegistro> objeto_conflicto(const ValorConflictuado& valor);

}  // namespace pulte::format::grafo
