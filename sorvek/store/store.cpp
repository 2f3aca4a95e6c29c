/*
 * Names documents by the hash of their binary record and keeps each record in a file called by
 * that name in hex. Saving encodes, hashes and writes; fetching reads the file, hashes it again,
 * compares the names and only then decodes. `hex` and `desde_hex` are the two directions between a
 * name and its file name, so every object path is built by the first and listing recognises
 * entries by the second. Failures come back as `ErrorStore` values.
 */
#include "sorvek/store/store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/file/file.hpp"
#include "pulte/format/hash.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/store/registro.hpp"
#include "sorvek/store/texto_p.hpp"

namespace sorvek::store {

namespace fs = std::filesystem;

namespace {

error_store::Io io(std::error_code c) { return {c, c.message()}; }

// An unset variable and an empty one both give an empty view. The view points into the environment
// itself, so it must be used before the variable is changed.
std::string_view entorno(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string_view(v) : std::string_view();
}

int digito(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An object is a document's record, bounded as a document's script is.
Resultado<std::string> leer_objeto(const fs::path& ruta, const Nombre& nombre) {
  namespace fallo = platform::file::read_failure;
  auto texto = platform::file::read(ruta, platform::file::kLimit);
  if (texto) return std::move(*texto);
  const auto& e = texto.error();
  std::error_code c;
  if (const auto* s = std::get_if<fallo::System>(&e.failure)) {
    // Absence gets its own error, carrying the name asked for, so that callers can tell it from a
    // disk failure; other system errors keep their number as `Io`.
    if (s->number == ENOENT) return platform::Err(ErrorStore(error_store::NoEncontrado{nombre}));
    c = std::error_code(s->number, std::generic_category());
  } else if (std::holds_alternative<fallo::NotRegular>(e.failure)) {
    c = std::make_error_code(std::errc::invalid_argument);
  } else {
    c = std::make_error_code(std::errc::file_too_large);
  }
  // The text is the reader's own account of the failure, not the message of the code chosen above.
  return platform::Err(ErrorStore(error_store::Io{c, e.texto()}));
}

}  // namespace

std::string ErrorStore::texto() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, error_store::Io>) {
          return e.texto;
        } else if constexpr (std::is_same_v<T, error_store::NoEsDerivacion>) {
          return "los bytes no son una derivación: " + std::string(pulte::format::texto(e.error));
        } else if constexpr (std::is_same_v<T, error_store::HashDistinto>) {
          return "el objeto guardado como " + hex(e.pedido) + " hashea a " + hex(e.hallado);
        } else if constexpr (std::is_same_v<T, error_store::NoEsNombre>) {
          std::string s;
          expr::escribir_citado(s, e.texto);
          return s + " no es un nombre de derivación";
        } else {
          // This branch serves `NoEncontrado`. An alternative added to the variant without a
          // `nombre` member stops the build here until it gets its own branch.
          return "no hay ningún objeto guardado como " + hex(e.nombre);
        }
      },
      v);
}

Resultado<fs::path> biblioteca() {
  fs::path base;
  // An empty XDG_DATA_HOME is treated as unset and falls through to HOME.
  if (const auto xdg = entorno("XDG_DATA_HOME"); !xdg.empty()) {
    base = fs::path(xdg);
  } else if (const char* home = std::getenv("HOME")) {
    base = fs::path(home) / ".local" / "share";
  } else {
    return platform::Err(
        ErrorStore(error_store::Io{std::make_error_code(std::errc::no_such_file_or_directory),
                                   "ni XDG_DATA_HOME ni HOME están definidos"}));
  }
  fs::path dir = base / "lorendai" / "sorvek" / "lib";
  std::error_code c;
  fs::create_directories(dir, c);
  // The error code decides, not the returned bool, which is false when the directory already
  // exists.
  if (c) return platform::Err(ErrorStore(io(c)));
  return dir;
}

std::string hex(const Nombre& nombre) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (const std::uint8_t b : nombre) {
    // The high nibble comes first: 0xA7 gives 10, "a", and then 7, "7".
    s.push_back(kDigitos[b >> 4]);
    s.push_back(kDigitos[b & 0x0F]);
  }
  return s;
}

// Upper-case digits are accepted but `hex` writes lower case, so text read here and written again
// may differ in case. A refusal carries the trimmed text.
Resultado<Nombre> desde_hex(std::string_view texto) {
  const std::string_view t = detail::recortar(texto);
  const auto no = [&] {
    return platform::Err(ErrorStore(error_store::NoEsNombre{std::string(t)}));
  };
  // Checked before the loop, whose last index is 2 * 31 + 1 = 63.
  if (t.size() != 64) return no();
  Nombre n{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int alto = digito(t[2 * i]);
    const int bajo = digito(t[2 * i + 1]);
    if (alto < 0 || bajo < 0) return no();
    // Shifting binds tighter than the or: "3f" gives 3 << 4 | 15, which is 63.
    n[i] = static_cast<std::uint8_t>(alto << 4 | bajo);
  }
  return n;
}

Resultado<Nombre> nombre_de(const core::doc::DocSorvek& d) {
  return pulte::format::hash(registro::codificar(d));
}

// Encodes once, so the name and the bytes returned with it belong together; the hash is taken
// before the bytes are moved out.
Resultado<std::pair<Nombre, Bytes>> sellar(const core::doc::DocSorvek& d) {
  Bytes b = registro::codificar(d);
  const Nombre n = pulte::format::hash(b);
  return std::pair<Nombre, Bytes>(n, std::move(b));
}

Resultado<core::doc::DocSorvek> abrir(pulte::format::TramoBytes bytes) {
  auto d = registro::decodificar(bytes);
  if (!d) return platform::Err(ErrorStore(error_store::NoEsDerivacion{d.error()}));
  return std::move(*d);
}

// There is no check for an existing object: the same document gives the same name and bytes, so
// saving it twice replaces the file with equal content.
Resultado<Nombre> Almacen::guardar(const core::doc::DocSorvek& d) const {
  const Bytes b = registro::codificar(d);
  const Nombre n = pulte::format::hash(b);
  // New files get 0666 under the umask, as they always have.
  auto hecho = platform::file::replace_atomically(
      directorio / hex(n), std::string_view(reinterpret_cast<const char*>(b.data()), b.size()),
      {.mode = platform::file::Mode{0666}});
  if (!hecho) {
    const int e = hecho.error().error_number;
    return platform::Err(ErrorStore(io(std::error_code(e, std::generic_category()))));
  }
  return n;
}

Resultado<core::doc::DocSorvek> Almacen::traer(const Nombre& nombre) const {
  PLATFORM_TRY(const std::string texto, leer_objeto(directorio / hex(nombre), nombre));
  // A view over `texto`, which must outlive both the hash and the decoding.
  const pulte::format::TramoBytes bytes(reinterpret_cast<const std::uint8_t*>(texto.data()),
                                        texto.size());
  const Nombre hallado = pulte::format::hash(bytes);
  // The hash covers the whole file, so even extra bytes at its end, which decoding would ignore,
  // are caught here.
  if (hallado != nombre) {
    return platform::Err(ErrorStore(error_store::HashDistinto{nombre, hallado}));
  }
  return abrir(bytes);
}

// Asks only about the directory entry, without following a link or reading the content, so `traer`
// can still fail after a true answer. Any error, not just absence, answers false.
bool Almacen::tiene(const Nombre& nombre) const noexcept {
  std::error_code c;
  (void)fs::symlink_status(directorio / hex(nombre), c);
  return !c;
}

platform::Result<void, ErrorStore> Almacen::borrar(const Nombre& nombre) const {
  std::error_code c;
  const bool quitado = fs::remove(directorio / hex(nombre), c);
  if (c) return platform::Err(ErrorStore(io(c)));
  // `fs::remove` reports a missing file by returning false with no error code, so that case is
  // turned into an error here.
  if (!quitado) return platform::Err(ErrorStore(error_store::NoEncontrado{nombre}));
  return {};
}

Resultado<std::vector<Nombre>> Almacen::listar() const {
  std::error_code c;
  fs::directory_iterator it(directorio, c);
  if (c) return platform::Err(ErrorStore(io(c)));
  std::vector<Nombre> nombres;
  for (const fs::directory_iterator fin; it != fin; it.increment(c)) {
    if (c) return platform::Err(ErrorStore(io(c)));
    // Entry names that are not names (UTF-8 or not) fail `desde_hex`.
    if (auto n = desde_hex(it->path().filename().native())) nombres.push_back(*n);
  }
  // A failed increment makes the iterator equal to the end, which leaves the loop before its inner
  // check can run. Without this check a partial listing would pass for a complete one.
  if (c) return platform::Err(ErrorStore(io(c)));
  // Directory iteration has no set order; comparing the bytes gives the same order as comparing
  // the lower-case hex names.
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

}  // namespace sorvek::store
