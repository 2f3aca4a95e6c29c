/*
 * Compares the hash with known BLAKE3 digests, so that a change of algorithm or parameters cannot
 * pass unnoticed.
 */
#include "pulte/format/hash.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Writes the high nibble of each byte first, the usual order for printed digests: 0xaf gives "af".
std::string hex(const pulte::format::Resumen& d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : d) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

pulte::format::Resumen of(std::string_view s) {
  return pulte::format::hash({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(Hash, EmptyInputIsTheBlake3DigestOfNothing) {
  EXPECT_EQ(hex(pulte::format::hash({})),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(Hash, SameBytesSameDigestOneByteChangesIt) {
  EXPECT_EQ(hex(of("abc")), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_EQ(of("abc"), of("abc"));
  EXPECT_NE(of("abc"), of("abd"));
}

}  // namespace
