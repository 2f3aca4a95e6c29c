// The constant error texts of the shared records: "<record> :: <reason>".
#pragma once

#include <ostream>
#include <string_view>

namespace pulte::format {

struct ErrorRegistro {
  std::string_view texto;

  friend bool operator==(const ErrorRegistro&, const ErrorRegistro&) = default;
  friend std::ostream& operator<<(std::ostream& os, const ErrorRegistro& e) {
    return os << e.texto;
  }
};

}  // namespace pulte::format
