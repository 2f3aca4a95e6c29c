// Account codes to positions, by open addressing over views that outlive the table.
// A code of up to 16 bytes is held as its length and two words that cover all its
// bytes, so a probe compares three integers and never reaches the text; a node map
// would chase a chain and compare through memcmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace fesko::contabilidad::detail {

class IndiceCodigos {
 public:
  static constexpr std::size_t kNinguna = static_cast<std::size_t>(-1);

  explicit IndiceCodigos(std::size_t previstas) {
    std::size_t n = 16;
    while (n < 2 * previstas) n *= 2;
    ranuras_.assign(n, Ranura{});
  }

  // The position of the code, or kNinguna after storing `nueva` for it.
  std::size_t buscar_o_poner(std::string_view codigo, std::size_t nueva) {
    Ranura& r = ranura(codigo);
    if (r.valor != kNinguna) return r.valor;
    r.valor = nueva;
    crecer_si_lleno();
    return kNinguna;
  }
  // Stores `valor` for the code, over an earlier one.
  void poner(std::string_view codigo, std::size_t valor) {
    Ranura& r = ranura(codigo);
    const bool nueva = r.valor == kNinguna;
    r.valor = valor;
    if (nueva) crecer_si_lleno();
  }

 private:
  struct Ranura {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    const char* datos = nullptr;
    std::size_t largo = 0;
    std::size_t valor = kNinguna;
  };

  static std::uint64_t leer8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t leer4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }

  // Two words that, with the length, tell apart any two texts of up to 16 bytes: the
  // first and last eight bytes (or four, or the first, middle and last byte), which
  // overlap to cover the whole text.
  static void palabras(std::string_view s, std::uint64_t& a, std::uint64_t& b) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n >= 8) {
      a = leer8(p);
      b = leer8(p + n - 8);
    } else if (n >= 4) {
      a = leer4(p);
      b = leer4(p + n - 4);
    } else if (n > 0) {
      a = static_cast<unsigned char>(p[0]) | std::uint64_t{static_cast<unsigned char>(p[n / 2])}
                                                 << 8;
      b = static_cast<unsigned char>(p[n - 1]);
    } else {
      a = b = 0;
    }
  }

  static std::uint64_t mezclar(std::uint64_t a, std::uint64_t b) {
    __extension__ typedef unsigned __int128 u128;
    const u128 m = u128{a ^ 0x9E37'79B9'7F4A'7C15} * u128{b ^ 0xC2B2'AE3D'27D4'EB4F};
    return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  }

  static std::uint64_t hash(std::string_view s, std::uint64_t a, std::uint64_t b) {
    std::uint64_t h = mezclar(a, b ^ s.size());
    // Longer codes: every byte counts, not only both ends.
    for (std::size_t k = 8; k + 8 < s.size(); k += 8) h = mezclar(h, leer8(s.data() + k));
    return h;
  }

  // The code's slot, or the empty one where it goes (its code set, no value yet).
  Ranura& ranura(std::string_view codigo) {
    std::uint64_t a, b;
    palabras(codigo, a, b);
    const std::size_t mascara = ranuras_.size() - 1;
    for (std::size_t i = hash(codigo, a, b) & mascara;; i = (i + 1) & mascara) {
      Ranura& r = ranuras_[i];
      if (r.valor == kNinguna) {
        r = {a, b, codigo.data(), codigo.size(), kNinguna};
        return r;
      }
      if (r.a == a && r.b == b && r.largo == codigo.size() &&
          (codigo.size() <= 16 || std::string_view(r.datos, r.largo) == codigo)) {
        return r;
      }
    }
  }

  void crecer_si_lleno() {
    if (2 * ++usadas_ <= ranuras_.size()) return;
    std::vector<Ranura> viejas(ranuras_.size() * 2);
    viejas.swap(ranuras_);
    const std::size_t mascara = ranuras_.size() - 1;
    for (const Ranura& r : viejas) {
      if (r.valor == kNinguna) continue;
      std::size_t i = hash(std::string_view(r.datos, r.largo), r.a, r.b) & mascara;
      while (ranuras_[i].valor != kNinguna) i = (i + 1) & mascara;
      ranuras_[i] = r;
    }
  }

  std::vector<Ranura> ranuras_;
  std::size_t usadas_ = 0;
};

}  // namespace fesko::contabilidad::detail
