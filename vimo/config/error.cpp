/*
 * Builds file-system errors and turns a configuration error into display text. ConfigError::texto
 * picks the prefix by the alternative held and leaves the detail to that error, so an IoError from
 * del_sistema(13) reads "io: Permission denied (os error 13)" on Linux.
 */
#include "vimo/config/error.hpp"

#include <cerrno>

namespace vimo::config {

IoError IoError::del_sistema(int errno_value) {
  // The generic category lets no_encontrado match a plain ENOENT against std::errc.
  return IoError{std::error_code(errno_value, std::generic_category()), {}};
}

IoError IoError::propio(std::errc kind, std::string texto) {
  return IoError{std::make_error_code(kind), std::move(texto)};
}

IoError IoError::otro(std::string texto) { return IoError{std::error_code(), std::move(texto)}; }

std::string IoError::texto() const {
  if (!texto_propio.empty()) return texto_propio;
  return codigo.message() + " (os error " + std::to_string(codigo.value()) + ")";
}

std::string ConfigError::texto() const {
  struct Texto {
    std::string operator()(const NoDirs&) const {
      return "esta plataforma no ofrece directorios de proyecto por usuario";
    }
    std::string operator()(const IoError& e) const { return "io: " + e.texto(); }
    std::string operator()(const JsonError& e) const { return "json: " + e.message; }
    std::string operator()(const ErrorVigilancia& e) const { return "watch: " + e.texto; }
  };
  return std::visit(Texto{}, valor_);
}

}  // namespace vimo::config
