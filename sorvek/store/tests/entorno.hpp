// Test helpers: a fresh temporary directory, and an environment variable set
// for one scope and restored after it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvek::store::prueba {

class DirTemporal {
 public:
  DirTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "sorvek-XXXXXX").string();
    ruta_ = ::mkdtemp(plantilla.data());
  }
  ~DirTemporal() {
    std::error_code c;
    std::filesystem::remove_all(ruta_, c);
  }
  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

// Sets (or with none, unsets) a variable; the old state comes back at the end.
class Variable {
 public:
  Variable(const char* nombre, std::optional<std::string> valor) : nombre_(nombre) {
    if (const char* v = std::getenv(nombre)) antes_ = v;
    if (valor) {
      ::setenv(nombre, valor->c_str(), 1);
    } else {
      ::unsetenv(nombre);
    }
  }
  ~Variable() {
    if (antes_) {
      ::setenv(nombre_, antes_->c_str(), 1);
    } else {
      ::unsetenv(nombre_);
    }
  }

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

}  // namespace sorvek::store::prueba
