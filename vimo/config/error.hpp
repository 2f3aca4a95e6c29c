// The shared configuration's error type.
#pragma once

#include <string>
#include <system_error>
#include <variant>

#include "vimo/config/forma_json.hpp"

namespace vimo::config {

// A file-system error: the OS error, or a text of this library's own (whose kind
// `codigo` still tells, e.g. not found).
struct IoError {
  std::error_code codigo;
  std::string texto_propio;  // empty for the OS error

  static IoError del_sistema(int errno_value);
  static IoError propio(std::errc kind, std::string texto);
  static IoError otro(std::string texto);  // kind "other"

  bool no_encontrado() const { return codigo == std::errc::no_such_file_or_directory; }
  // "Permission denied (os error 13)", or the own text.
  std::string texto() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

struct ErrorVigilancia {
  std::string texto;
  friend bool operator==(const ErrorVigilancia&, const ErrorVigilancia&) = default;
};

class ConfigError {
 public:
  struct NoDirs {
    friend bool operator==(const NoDirs&, const NoDirs&) = default;
  };
  using Valor = std::variant<NoDirs, IoError, JsonError, ErrorVigilancia>;

  ConfigError(Valor v) : valor_(std::move(v)) {}  // NOLINT: implicit by design

  const Valor& valor() const { return valor_; }
  bool es_no_dirs() const { return std::holds_alternative<NoDirs>(valor_); }
  const IoError* io() const { return std::get_if<IoError>(&valor_); }

  // The display text: a Spanish sentence for NoDirs, "io: ...", "json: ...", "watch: ...".
  std::string texto() const;

  friend bool operator==(const ConfigError&, const ConfigError&) = default;

 private:
  Valor valor_;
};

}  // namespace vimo::config
