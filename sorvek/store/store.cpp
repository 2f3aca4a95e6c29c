#include "sorvek/store/store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "pulte/format/hash.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/store/registro.hpp"
#include "sorvek/store/texto.hpp"

namespace sorvek::store {

namespace fs = std::filesystem;

namespace {

error_store::Io io(std::error_code c) { return {c, c.message()}; }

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

// The whole file, or the platform's error.
platform::Result<Bytes, std::error_code> leer_archivo(const fs::path& ruta) {
  std::FILE* f = std::fopen(ruta.c_str(), "rb");
  if (!f) return platform::Err(std::error_code(errno, std::generic_category()));
  Bytes out;
  std::uint8_t trozo[65536];
  for (;;) {
    const std::size_t n = std::fread(trozo, 1, sizeof trozo, f);
    out.insert(out.end(), trozo, trozo + n);
    if (n < sizeof trozo) break;
  }
  const bool fallo = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (fallo) return platform::Err(std::error_code(err ? err : EIO, std::generic_category()));
  return out;
}

}  // namespace

std::string ErrorStore::texto() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, error_store::Io>) {
          return e.texto;
        } else if constexpr (std::is_same_v<T, error_store::NoEsDerivacion>) {
          return "los bytes no son una derivación: " + std::string(pulte::format::message(e.error));
        } else if constexpr (std::is_same_v<T, error_store::HashDistinto>) {
          return "el objeto guardado como " + hex(e.pedido) + " hashea a " + hex(e.hallado);
        } else if constexpr (std::is_same_v<T, error_store::NoEsNombre>) {
          std::string s;
          expr::escribir_citado(s, e.texto);
          return s + " no es un nombre de derivación";
        } else {
          return "no hay ningún objeto guardado como " + hex(e.nombre);
        }
      },
      v);
}

Resultado<fs::path> biblioteca() {
  fs::path base;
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
  if (c) return platform::Err(ErrorStore(io(c)));
  return dir;
}

std::string hex(const Nombre& nombre) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string s;
  s.reserve(64);
  for (const std::uint8_t b : nombre) {
    s.push_back(kDigitos[b >> 4]);
    s.push_back(kDigitos[b & 0x0F]);
  }
  return s;
}

Resultado<Nombre> desde_hex(std::string_view texto) {
  const std::string_view t = detalle::recortar(texto);
  const auto no = [&] {
    return platform::Err(ErrorStore(error_store::NoEsNombre{std::string(t)}));
  };
  if (t.size() != 64) return no();
  Nombre n{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int alto = digito(t[2 * i]);
    const int bajo = digito(t[2 * i + 1]);
    if (alto < 0 || bajo < 0) return no();
    n[i] = static_cast<std::uint8_t>(alto << 4 | bajo);
  }
  return n;
}

Resultado<Nombre> nombre_de(const core::doc::DocSorvek& d) {
  return pulte::format::hash(registro::codificar(d));
}

Resultado<std::pair<Nombre, Bytes>> sellar(const core::doc::DocSorvek& d) {
  Bytes b = registro::codificar(d);
  const Nombre n = pulte::format::hash(b);
  return std::pair<Nombre, Bytes>(n, std::move(b));
}

Resultado<core::doc::DocSorvek> abrir(pulte::format::ByteSpan bytes) {
  auto d = registro::decodificar(bytes);
  if (!d) return platform::Err(ErrorStore(error_store::NoEsDerivacion{d.error()}));
  return std::move(*d);
}

Resultado<Nombre> Almacen::guardar(const core::doc::DocSorvek& d) const {
  const Bytes b = registro::codificar(d);
  const Nombre n = pulte::format::hash(b);
  const fs::path destino = directorio / hex(n);
  // The temporary name is unique per process, so two writers never share one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  const fs::path temporal =
      directorio / ("." + hex(n) + ".tmp." + std::to_string(static_cast<long>(::getpid())));
#pragma GCC diagnostic pop
  std::FILE* f = std::fopen(temporal.c_str(), "wb");
  if (!f) return platform::Err(ErrorStore(io(std::error_code(errno, std::generic_category()))));
  const bool escrito = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  const bool volcado = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const int err = errno;
  const bool cerrado = std::fclose(f) == 0;
  if (!escrito || !volcado || !cerrado) {
    std::error_code ignorado;
    fs::remove(temporal, ignorado);
    return platform::Err(ErrorStore(io(std::error_code(err ? err : EIO, std::generic_category()))));
  }
  std::error_code c;
  fs::rename(temporal, destino, c);
  if (c) {
    std::error_code ignorado;
    fs::remove(temporal, ignorado);
    return platform::Err(ErrorStore(io(c)));
  }
  return n;
}

Resultado<core::doc::DocSorvek> Almacen::traer(const Nombre& nombre) const {
  auto bytes = leer_archivo(directorio / hex(nombre));
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) {
      return platform::Err(ErrorStore(error_store::NoEncontrado{nombre}));
    }
    return platform::Err(ErrorStore(io(bytes.error())));
  }
  const Nombre hallado = pulte::format::hash(*bytes);
  if (hallado != nombre) {
    return platform::Err(ErrorStore(error_store::HashDistinto{nombre, hallado}));
  }
  return abrir(*bytes);
}

bool Almacen::tiene(const Nombre& nombre) const noexcept {
  std::error_code c;
  (void)fs::symlink_status(directorio / hex(nombre), c);
  return !c;
}

platform::Result<void, ErrorStore> Almacen::borrar(const Nombre& nombre) const {
  std::error_code c;
  const bool quitado = fs::remove(directorio / hex(nombre), c);
  if (c) return platform::Err(ErrorStore(io(c)));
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
  if (c) return platform::Err(ErrorStore(io(c)));
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

}  // namespace sorvek::store
