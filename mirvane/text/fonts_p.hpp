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

struct EmbeddedFont {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};
// Inter Regular, DejaVu Sans Book, Liberation Mono Regular and Bold.
std::array<EmbeddedFont, 4> embedded_fonts();

// A sealed-off copy of font bytes in a memfd, named by "/proc/self/fd/N";
// fd -1 and an empty path when it cannot be made.
struct MemoryFile {
  int fd = -1;
  std::string path;
};
MemoryFile memory_file(std::span<const std::uint8_t> bytes, const char* name);

// The "/proc/self/fd/N" path of each embedded font's memfd, made once per
// process and kept open; empty where the file could not be made.
const std::array<std::string, 4>& embedded_paths();

// A new configuration: our rules, the machine's configuration (or
// FONTCONFIG_FILE's), its fonts, and the embedded fonts as application
// fonts. Null only when fontconfig cannot make a configuration at all.
_FcConfig* make_config();

// One blob per font file and face for the whole process, so scenes that
// draw the same font carry the same blob id from frame to frame. Null when
// the file cannot be read.
scene::BlobRef font_blob(const std::string& path, std::uint32_t index);

}  // namespace mirvane::text::detail
