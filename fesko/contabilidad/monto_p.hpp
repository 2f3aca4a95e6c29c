// Amount arithmetic: two's-complement wrap through std::uint64_t, so an overflow of i64
// is defined (the books do plain 64-bit sums) and the sanitizers stay quiet.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace fesko::contabilidad::detail {

inline std::int64_t suma(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t resta(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t negar(std::int64_t a) { return resta(0, a); }

__extension__ typedef __int128 i128;

// A 128-bit quotient brought into i64, saturating at its limits.
inline std::int64_t saturar(i128 q) {
  if (q > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (q < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

// Hashing for maps keyed by std::string that are searched with string_view.
struct HashTexto {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace fesko::contabilidad::detail
