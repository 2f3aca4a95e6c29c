// Content names of canvas documents and the content-addressed store: a stored
// document (a derivation) is a file named by the 64 hex digits of the BLAKE3
// digest of its binary record, holding exactly those bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "pulte/format/codificacion.hpp"
#include "sorvek/core/doc.hpp"

namespace sorvek::store {

using Nombre = std::array<std::uint8_t, 32>;
using pulte::format::Bytes;

namespace error_store {
struct Io {
  std::error_code codigo;
  std::string texto;  // the platform's own text of the failure
  friend bool operator==(const Io&, const Io&) = default;
};
struct NoEsDerivacion {
  pulte::format::ErrorDecodificacion error;
  friend bool operator==(const NoEsDerivacion&, const NoEsDerivacion&) = default;
};
struct HashDistinto {
  Nombre pedido{};
  Nombre hallado{};
  friend bool operator==(const HashDistinto&, const HashDistinto&) = default;
};
struct NoEsNombre {
  std::string texto;
  friend bool operator==(const NoEsNombre&, const NoEsNombre&) = default;
};
struct NoEncontrado {
  Nombre nombre{};
  friend bool operator==(const NoEncontrado&, const NoEncontrado&) = default;
};
}  // namespace error_store

struct ErrorStore {
  using Variante =
      std::variant<error_store::Io, error_store::NoEsDerivacion, error_store::HashDistinto,
                   error_store::NoEsNombre, error_store::NoEncontrado>;
  Variante v;
  ErrorStore() = default;
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, ErrorStore>>>
  ErrorStore(V&& x) : v(std::forward<V>(x)) {}  // NOLINT: a variant is an error
  // The Spanish text shown to the user.
  std::string texto() const;
  friend bool operator==(const ErrorStore&, const ErrorStore&) = default;
};

template <class T>
using Resultado = platform::Result<T, ErrorStore>;

// The library directory ("lorendai/sorvek/lib" under XDG_DATA_HOME, or under
// HOME/.local/share), created with its parents.
Resultado<std::filesystem::path> biblioteca();

// 64 lower-case hex digits, most significant nibble first.
std::string hex(const Nombre& nombre);
// The name written by `texto`, trimmed of white space; either case of digits.
Resultado<Nombre> desde_hex(std::string_view texto);

Resultado<Nombre> nombre_de(const core::doc::DocSorvek& d);
// The name together with the record it names.
Resultado<std::pair<Nombre, pulte::format::Bytes>> sellar(const core::doc::DocSorvek& d);
// A document from its record; the bytes are not checked against any name.
Resultado<core::doc::DocSorvek> abrir(pulte::format::TramoBytes bytes);

// A directory of stored documents. Making one touches nothing on disk.
struct Almacen {
  std::filesystem::path directorio;

  // Written to a temporary file beside the object and renamed over it, so an
  // interrupted write never leaves a damaged object under a valid name.
  Resultado<Nombre> guardar(const core::doc::DocSorvek& d) const;
  // Checks the bytes against the name before reading them.
  Resultado<core::doc::DocSorvek> traer(const Nombre& nombre) const;
  bool tiene(const Nombre& nombre) const noexcept;
  platform::Result<void, ErrorStore> borrar(const Nombre& nombre) const;
  // Every entry whose name reads as a name, ascending; other entries are skipped.
  Resultado<std::vector<Nombre>> listar() const;
};

}  // namespace sorvek::store
