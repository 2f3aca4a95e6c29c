#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "mirvane/text/fuentes_p.hpp"

namespace mirvane::text::detail {

namespace {

// Rules read before the machine's own: Inter heads the sans-serif list
// (Pango asks for it as "sans"),
// and DejaVu Sans comes weakly after every requested family so symbols and
// punctuation missing from the chosen font still have a glyph. (Fontconfig
// has no fallback per script; a last weak family is the nearest it offers.)
constexpr const char* REGLAS_PREVIAS = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same">
    <family>sans-serif</family>
    <prefer><family>Inter</family></prefer>
  </alias>
  <alias binding="same">
    <family>sans</family>
    <prefer><family>Inter</family></prefer>
  </alias>
  <match target="pattern">
    <edit name="family" mode="append_last" binding="weak"><string>DejaVu Sans</string></edit>
  </match>
</fontconfig>
)";

// Rules read after the machine's: unhinted outlines and metrics, so layouts
// do not depend on the desktop's hinting, and synthetic slant and bold for
// families that lack the face (Inter ships one face here). Both assign, so
// a machine rule that did the same first is not applied twice.
constexpr const char* REGLAS_FINALES = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="font">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
  </match>
  <match target="font">
    <test name="slant" compare="eq"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";

// Font files are bounded: a larger file is not a font we draw from.
constexpr std::size_t MAX_ARCHIVO = std::size_t{256} << 20;

bool leer_archivo(const std::string& ruta, std::vector<std::uint8_t>& out) {
  const int fd = open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > MAX_ARCHIVO) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  close(fd);
  return true;
}

struct Blobs {
  std::mutex m;
  std::map<std::pair<std::string, std::uint32_t>, scene::BlobRef> por_ruta;
};
Blobs& blobs() {
  static Blobs b;
  return b;
}

}  // namespace

ArchivoEnMemoria archivo_en_memoria(std::span<const std::uint8_t> datos, const char* nombre) {
  const int fd = memfd_create(nombre, MFD_CLOEXEC);
  if (fd < 0) return {};
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    const ssize_t n = write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n <= 0) {
      close(fd);
      return {};
    }
    hecho += static_cast<std::size_t>(n);
  }
  return {fd, "/proc/self/fd/" + std::to_string(fd)};
}

const std::array<std::string, 4>& rutas_embebidas() {
  static const std::array<std::string, 4> rutas = [] {
    std::array<std::string, 4> r;
    const auto fuentes = fuentes_embebidas();
    // The descriptors stay open for the life of the process: fontconfig and
    // FreeType open the files again by these paths whenever they need them.
    for (std::size_t i = 0; i < fuentes.size(); ++i)
      r[i] = archivo_en_memoria(fuentes[i].datos,
                                ("mirvane-" + std::string(fuentes[i].nombre)).c_str())
                 .ruta;
    return r;
  }();
  return rutas;
}

_FcConfig* crear_configuracion() {
  FcConfig* c = FcConfigCreate();
  if (!c) return nullptr;
  FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(REGLAS_PREVIAS), FcTrue);
  // The machine's configuration (FONTCONFIG_FILE when set); a machine
  // without one still gets the embedded fonts.
  FcConfigParseAndLoad(c, nullptr, FcFalse);
  FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(REGLAS_FINALES), FcTrue);
  FcConfigBuildFonts(c);
  for (const std::string& ruta : rutas_embebidas())
    if (!ruta.empty()) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(ruta.c_str()));
  return c;
}

scene::BlobRef blob_de_fuente(const std::string& ruta, std::uint32_t index) {
  Blobs& b = blobs();
  std::lock_guard<std::mutex> g(b.m);
  auto clave = std::make_pair(ruta, index);
  if (auto it = b.por_ruta.find(clave); it != b.por_ruta.end()) return it->second;
  std::vector<std::uint8_t> datos;
  const auto& rutas = rutas_embebidas();
  const auto fuentes = fuentes_embebidas();
  bool embebida = false;
  for (std::size_t i = 0; i < rutas.size(); ++i) {
    if (!rutas[i].empty() && rutas[i] == ruta) {
      datos.assign(fuentes[i].datos.begin(), fuentes[i].datos.end());
      embebida = true;
    }
  }
  if (!embebida) {
    if (!leer_archivo(ruta, datos) || datos.empty()) return nullptr;
  }
  scene::BlobRef blob = scene::make_blob(std::move(datos));
  b.por_ruta.emplace(std::move(clave), blob);
  return blob;
}

}  // namespace mirvane::text::detail
