/*
 * Parses the variable with strtod and keeps the number only when nothing trails it, so "12x" falls
 * back to 100.
 */
#include "mirvane/ui/diag.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace mirvane::ui::diag {

double umbral_ms() {
  static const double valor = [] {
    const char* v = std::getenv("MIRVANE_UI_SLOW_MS");
    if (v == nullptr || *v == '\0') return 100.0;
    char* fin = nullptr;
    const double d = std::strtod(v, &fin);
    return *fin == '\0' ? d : 100.0;
  }();
  return valor;
}

}  // namespace mirvane::ui::diag
