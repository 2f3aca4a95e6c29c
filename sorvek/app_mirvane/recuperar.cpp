#include "sorvek/app_mirvane/recuperar.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>

#include "sorvek/app_mirvane/guardar_p.hpp"

namespace sorvek::app_mirvane {

namespace recuperar {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSufijo = ".sin-guardar.sorvek";

fs::path nombre_para(const std::optional<fs::path>& archivo) {
  std::string n = archivo && !archivo->stem().empty() ? archivo->stem().native() : "sin-nombre";
  n += kSufijo;
  return n;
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

}  // namespace

platform::blake3::Digest huella_de(std::string_view texto) {
  platform::blake3::Hasher h;
  h.update(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
  return h.finalize();
}

platform::blake3::Digest huella(const modelo::Modelo& m) {
  return huella_de(modelo::detail::texto_a_guardar(m));
}

fs::path junto_a(const fs::path& archivo) { return archivo.parent_path() / nombre_para(archivo); }

std::optional<fs::path> en_estado(const std::optional<fs::path>& archivo) {
  auto dir = carpeta_estado();
  if (!dir) return std::nullopt;
  return *dir / nombre_para(archivo);
}

platform::Result<fs::path, std::string> escribir(const modelo::Modelo& m) {
  const std::string texto = modelo::detail::texto_a_guardar(m);
  std::string falla;
  if (m.archivo) {
    const fs::path p = junto_a(*m.archivo);
    auto hecho = modelo::detail::reemplazar(p, texto);
    if (hecho) return p;
    falla = hecho.error().texto();
  }
  const auto p = en_estado(m.archivo);
  if (!p) {
    if (falla.empty()) falla = "ni XDG_STATE_HOME ni HOME están definidos";
    return platform::Err(std::move(falla));
  }
  std::error_code e;
  fs::create_directories(p->parent_path(), e);
  if (e) return platform::Err(e.message());
  auto hecho = modelo::detail::reemplazar(*p, texto);
  if (!hecho) return platform::Err(hecho.error().texto());
  return *p;
}

std::optional<fs::path> mas_nueva(const fs::path& archivo) {
  const auto doc = cuando(archivo);
  std::optional<std::pair<fs::file_time_type, fs::path>> mejor;
  const auto mirar = [&](fs::path p) {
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
