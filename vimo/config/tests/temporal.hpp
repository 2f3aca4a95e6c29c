// Test helpers: a fresh directory per test and a time zone set for one test.
#pragma once

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace vimo::config::prueba {

// Owns one directory on disk and deletes it at the end of its life, so copying is off: two owners
// would remove the same tree.
class DirTemporal {
 public:
  DirTemporal() {
    // mkdtemp writes the chosen name over the X's in this buffer; ruta_ takes it only on success
    // and otherwise stays empty.
    std::string plantilla =
        (std::filesystem::temp_directory_path() / "vimo-prueba-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) != nullptr) ruta_ = plantilla;
  }
  ~DirTemporal() {
    std::error_code ec;
    // A test may have taken away the owner's rights on the directory, and without them remove_all
    // could not list or unlink its entries. The error_code overloads report failure without
    // throwing from a destructor.
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  DirTemporal(const DirTemporal&) = delete;
  DirTemporal& operator=(const DirTemporal&) = delete;
  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

inline void escribir(const std::filesystem::path& p, const std::string& texto) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
}

// An empty file gives an empty string; nullopt means it could not be opened.
inline std::optional<std::string> leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Permission bits alone: st_mode 0100600 gives 0600. A failed stat also gives 0.
inline unsigned modo(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return static_cast<unsigned>(st.st_mode & 0777);
}

// Sets TZ for the life of the object and puts back what was there.
class ZonaHoraria {
 public:
  explicit ZonaHoraria(const char* tz) {
    // Copied, since setenv may invalidate getenv's pointer.
    if (const char* v = std::getenv("TZ")) antes_ = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZonaHoraria() {
    // Unset and empty TZ differ, hence the optional.
    if (antes_) {
      ::setenv("TZ", antes_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZonaHoraria(const ZonaHoraria&) = delete;
  ZonaHoraria& operator=(const ZonaHoraria&) = delete;

 private:
  std::optional<std::string> antes_;
};

}  // namespace vimo::config::prueba
