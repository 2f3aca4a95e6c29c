#include "vimo/config/internal/texto.hpp"

#include "platform/lectura_json/texto.hpp"

namespace vimo::config::detail {
using platform::lectura_json::decodificar_utf8;
using platform::lectura_json::es_espacio_blanco;

std::string_view trim(std::string_view s) {
  std::size_t ini = 0;
  while (ini < s.size()) {
    char32_t c = 0;
    const std::size_t n = decodificar_utf8(s, ini, c);
    if (n == 0 || !es_espacio_blanco(c)) break;
    ini += n;
  }
  std::size_t fin = s.size();
  while (fin > ini) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t k = fin - 1;
    while (k > ini && fin - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0u) == 0x80u) --k;
    char32_t c = 0;
    const std::size_t n = decodificar_utf8(s, k, c);
    if (n == 0 || k + n != fin || !es_espacio_blanco(c)) break;
    fin = k;
  }
  return s.substr(ini, fin - ini);
}

}  // namespace vimo::config::detail
