// The embedded fonts, their memfd files, the font configuration each
// typesetter builds, and the process-wide blobs of font files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mirvane/scene/scene.hpp"

struct _FcConfig;

namespace mirvane::text::detail {

struct FuenteEmbebida {
  std::string_view nombre;
  std::span<const std::uint8_t> datos;
};
// Inter Regular, DejaVu Sans Book, Liberation Mono Regular and Bold.
std::array<FuenteEmbebida, 4> fuentes_embebidas();

// A sealed-off copy of font bytes in a memfd, named by "/proc/self/fd/N";
// fd -1 and an empty path when it cannot be made.
struct ArchivoEnMemoria {
  int fd = -1;
  std::string ruta;
};
ArchivoEnMemoria archivo_en_memoria(std::span<const std::uint8_t> datos, const char* nombre);

// The "/proc/self/fd/N" path of each embedded font's memfd, made once per
// process and kept open; empty where the file could not be made.
const std::array<std::string, 4>& rutas_embebidas();

// A new configuration: our rules, the machine's configuration (or
// FONTCONFIG_FILE's), its fonts, and the embedded fonts as application
// fonts. Null only when fontconfig cannot make a configuration at all.
_FcConfig* crear_configuracion();

// One blob per font file and face for the whole process, so scenes that
// draw the same font carry the same blob id from frame to frame. Null when
// the file cannot be read.
scene::BlobRef blob_de_fuente(const std::string& ruta, std::uint32_t index);

}  // namespace mirvane::text::detail
