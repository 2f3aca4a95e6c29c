/*
 * Trims a text by code point from both ends, returning a view into the caller's bytes, which must
 * outlive it.
 */
#include "platform/json_reading/text.hpp"
#include "platform/utf8/utf8.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config::detail {
using platform::json_reading::is_white_space;

std::string_view recortar(std::string_view s) {
  std::size_t ini = 0;
  while (ini < s.size()) {
    std::size_t j = ini;
    const auto c = platform::utf8::decode(s, j);
    if (!c || !is_white_space(*c)) break;
    ini = j;
  }
  std::size_t fin = s.size();
  // Stopping at ini makes all-space text empty; " a " gives ini 1, fin 2.
  while (fin > ini) {
    std::size_t k = fin;
    const auto c = platform::utf8::decode_before(s, k);
    if (!c || !is_white_space(*c)) break;
    fin = k;
  }
  return s.substr(ini, fin - ini);
}

}  // namespace vimo::config::detail
