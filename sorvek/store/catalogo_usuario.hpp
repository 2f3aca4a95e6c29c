// The user's own unit definitions: the file "unidades.sorvek" under the
// configuration directory, read at start and seeded into the open document,
// whose own definitions win. Nothing writes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"

namespace sorvek::store::catalogo_usuario {

// One rejected line of the file, or the whole file refused.
struct Aviso {
  std::uint64_t linea = 0;  // from 1; 0 for the whole file
  std::string motivo;
  // "línea N: " and the reason; the reason alone for the whole file.
  std::string texto() const;
  friend bool operator==(const Aviso&, const Aviso&) = default;
};

using Lectura = std::pair<std::vector<core::doc::DefUnidad>, std::vector<Aviso>>;

// 1 MiB: tens of thousands of definitions; a larger file is not read.
inline constexpr std::size_t kLimiteBytes = std::size_t{1} << 20;

// lorendai/sorvek/unidades.sorvek under XDG_CONFIG_HOME (when set and not
// empty) or HOME/.config; none with neither.
std::optional<std::filesystem::path> ruta();
// The file's definitions and warnings; both empty when there is no path or no
// file. A file that cannot be read as UTF-8 text (also one that is not a
// regular file or is larger than `kLimiteBytes`) gives no definitions and one
// warning for the whole file, "no se leyó: " and the reason. A byte-order
// mark at its start is skipped. Never changes the file and never blocks.
Lectura leer();
// A line holding bytes that are not UTF-8 is refused with a warning naming it,
// as the script reader refuses one: outside text is never repaired. A
// byte-order mark at the start is skipped.
Lectura desde_texto(std::string_view texto);
// Adds each definition whose symbol the document does not define yet; one the
// document refuses is dropped.
void sembrar(core::doc::DocSorvek& d, const std::vector<core::doc::DefUnidad>& defs);

}  // namespace sorvek::store::catalogo_usuario
