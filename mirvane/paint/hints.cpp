#include "mirvane/paint/hints.hpp"

#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/utf8/utf8.hpp"

namespace mirvane::paint::hints {

namespace detail {
std::size_t SubtreeRangeHash::operator()(const SubtreeRange& r) const {
  const std::uint64_t k[2] = {r.start, r.end};
  return static_cast<std::size_t>(XXH3_64bits_withSeed(k, sizeof k, seed));
}

std::uint64_t fresh_seed() {
  std::random_device rd;
  return (std::uint64_t{rd()} << 32) ^ rd();
}
}  // namespace detail

namespace {
// The first `n` characters of UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n) {
  return s.substr(0, platform::utf8::advance(s, 0, n));
}

std::string whole(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", double{v});
  return buf;
}
}  // namespace

std::string describir(const SugerenciaBoundary& s) {
  std::string out = "  nodo " + std::to_string(s.indice) + " \u00b7 " + std::to_string(s.nodos) +
                    " nodos \u00b7 (" + whole(s.rect.x) + "," + whole(s.rect.y) + " " +
                    whole(s.rect.w) + "\u00d7" + whole(s.rect.h) + ") \u00b7 " +
                    std::to_string(s.cuadros_quieto) + " cuadros quieto";
  if (s.etiqueta) out += " \u00ab" + first_chars(*s.etiqueta, 28) + "\u00bb";
  return out;
}

}  // namespace mirvane::paint::hints
