#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "mirvane/text/fonts_p.hpp"

namespace mirvane::text::detail {

namespace {

// Rules read before the machine's own: Inter heads the sans-serif list
// (Pango asks for it as "sans"),
// and DejaVu Sans comes weakly after every requested family so symbols and
// punctuation missing from the chosen font still have a glyph. (Fontconfig
// has no fallback per script; a last weak family is the nearest it offers.)
constexpr const char* RULES_BEFORE = R"(<?xml version="1.0"?>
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
constexpr const char* RULES_AFTER = R"(<?xml version="1.0"?>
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
constexpr std::size_t MAX_FILE = std::size_t{256} << 20;

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > MAX_FILE) {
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
  std::map<std::pair<std::string, std::uint32_t>, scene::BlobRef> by_path;
};
Blobs& blobs() {
  static Blobs b;
  return b;
}

}  // namespace

MemoryFile memory_file(std::span<const std::uint8_t> bytes, const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return {};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return {};
    }
    done += static_cast<std::size_t>(n);
  }
  return {fd, "/proc/self/fd/" + std::to_string(fd)};
}

const std::array<std::string, 4>& embedded_paths() {
  static const std::array<std::string, 4> paths = [] {
    std::array<std::string, 4> r;
    const auto fuentes = embedded_fonts();
    // The descriptors stay open for the life of the process: fontconfig and
    // FreeType open the files again by these paths whenever they need them.
    for (std::size_t i = 0; i < fuentes.size(); ++i)
      r[i] =
          memory_file(fuentes[i].bytes, ("mirvane-" + std::string(fuentes[i].name)).c_str()).path;
    return r;
  }();
  return paths;
}

_FcConfig* make_config() {
  FcConfig* c = FcConfigCreate();
  if (!c) return nullptr;
  FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(RULES_BEFORE), FcTrue);
  // The machine's configuration (FONTCONFIG_FILE when set); a machine
  // without one still gets the embedded fonts.
  FcConfigParseAndLoad(c, nullptr, FcFalse);
  FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(RULES_AFTER), FcTrue);
  FcConfigBuildFonts(c);
  for (const std::string& path : embedded_paths())
    if (!path.empty()) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(path.c_str()));
  return c;
}

scene::BlobRef font_blob(const std::string& path, std::uint32_t index) {
  Blobs& b = blobs();
  std::lock_guard<std::mutex> g(b.m);
  auto key = std::make_pair(path, index);
  if (auto it = b.by_path.find(key); it != b.by_path.end()) return it->second;
  std::vector<std::uint8_t> bytes;
  const auto& paths = embedded_paths();
  const auto fuentes = embedded_fonts();
  bool embedded = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!paths[i].empty() && paths[i] == path) {
      bytes.assign(fuentes[i].bytes.begin(), fuentes[i].bytes.end());
      embedded = true;
    }
  }
  if (!embedded) {
    if (!read_file(path, bytes) || bytes.empty()) return nullptr;
  }
  scene::BlobRef blob = scene::make_blob(std::move(bytes));
  b.by_path.emplace(std::move(key), blob);
  return blob;
}

}  // namespace mirvane::text::detail
