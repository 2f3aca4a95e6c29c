#include "sorvek/app_mirvane/recuperar.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>

#include "platform/file/file.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"

namespace sorvek::app_mirvane {

namespace recuperar {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSufijo = ".sin-guardar.sorvek";

fs::path nombre_para(const std::optional<fs::path>& archivo) {
  const std::string n =
      archivo && !archivo->stem().empty() ? archivo->stem().native() : "sin-nombre";
  return platform::file::name_beside(n, "", kSufijo);
}

// The state folder as the XDG rules give it: a relative value counts as unset.
std::optional<fs::path> carpeta_estado() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg) / "lorendai" / "sorvek";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return fs::path(home) / ".local" / "state" / "lorendai" / "sorvek";
  return std::nullopt;
}

std::optional<fs::file_time_type> cuando(const fs::path& p) {
  std::error_code e;
  const auto t = fs::last_write_time(p, e);
  if (e) return std::nullopt;
  return t;
}

// A copy is only one this user wrote: a regular file of their own, never a
// link or a file another user put under the name.
bool propia(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// A copy is as private as its document: the bits of the file the window
// read or last wrote, 0600 when it has no file. Never those of whatever is
// at the name now: in a shared folder another user may have put a file
// anyone reads there. Only when the window knows nothing of its file (one
// it could not read) do the bits of a file of this user's own there count.
mode_t modo_de(const modelo::Modelo& m) {
  if (!m.archivo) return 0600;
  if (m.en_disco) return m.en_disco->existe ? static_cast<mode_t>(m.en_disco->modo & 0777) : 0600;
  const auto destino = modelo::detail::destino_de(*m.archivo, m.enlace);
  struct stat st {};
  if (!destino || ::stat(destino->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid())
    return 0600;
  return st.st_mode & 0777;
}

// The copy at `p`, after the temporaries of copies that were cut short there.
platform::Result<void, std::string> poner(const fs::path& p, std::string_view texto, mode_t modo,
                                          std::string (*nombrar)(const fs::path&)) {
  (void)platform::file::remove_dead_temporaries(p);
  auto hecho = modelo::detail::reemplazar(p, texto, {}, platform::file::Mode{modo, true});
  if (!hecho) return platform::Err(hecho.error().texto(nombrar));
  return {};
}

}  // namespace

platform::blake3::Digest huella_de(std::string_view texto) {
  platform::blake3::Hasher h;
  h.update(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
  return h.finalize();
}

platform::blake3::Digest huella(const modelo::Modelo& m) {
  // Hashed as it is written: the text of a large document is never held.
  platform::blake3::Hasher h;
  modelo::detail::texto_a_guardar_por_trozos(m, [&h](std::string_view t) {
    h.update(std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
  });
  return h.finalize();
}

fs::path junto_a(const fs::path& archivo) { return archivo.parent_path() / nombre_para(archivo); }

std::optional<fs::path> en_estado(const std::optional<fs::path>& archivo) {
  auto dir = carpeta_estado();
  if (!dir) return std::nullopt;
  return *dir / nombre_para(archivo);
}

platform::Result<fs::path, std::string> escribir(const modelo::Modelo& m,
                                                 std::string (*nombrar)(const fs::path&)) {
  const std::string texto = modelo::detail::texto_a_guardar(m);
  const mode_t modo = modo_de(m);
  std::string falla;
  if (m.archivo) {
    const fs::path p = junto_a(*m.archivo);
    auto hecho = poner(p, texto, modo, nombrar);
    if (hecho) return p;
    falla = std::move(hecho.error());
  }
  const auto p = en_estado(m.archivo);
  if (!p) {
    if (falla.empty()) falla = "ni XDG_STATE_HOME ni HOME están definidos";
    return platform::Err(std::move(falla));
  }
  if (auto hecha = platform::file::make_private_directories(p->parent_path()); !hecha) {
    const modelo::detail::ErrorGuardar e{hecha.error().error_number, hecha.error().in_the_way};
    return platform::Err(e.texto(nombrar));
  }
  auto hecho = poner(*p, texto, modo, nombrar);
  if (!hecho) return platform::Err(std::move(hecho.error()));
  return *p;
}

std::optional<fs::path> mas_nueva(const fs::path& archivo) {
  const auto doc = cuando(archivo);
  std::optional<std::pair<fs::file_time_type, fs::path>> mejor;
  const auto mirar = [&](fs::path p) {
    if (!propia(p)) return;
    const auto t = cuando(p);
    if (!t || (doc && *t <= *doc)) return;
    if (!mejor || *t > mejor->first) mejor = std::pair{*t, std::move(p)};
  };
  mirar(junto_a(archivo));
  if (auto p = en_estado(archivo)) mirar(std::move(*p));
  if (!mejor) return std::nullopt;
  return std::move(mejor->second);
}

}  // namespace recuperar

bool modelo::Modelo::sin_guardar() const { return recuperar::huella(*this) != guardado; }

}  // namespace sorvek::app_mirvane
