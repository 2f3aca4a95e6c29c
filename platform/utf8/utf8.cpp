/*
 * Validates, decodes, encodes and repairs UTF-8, and moves through it by character. The strict
 * half rests on match, which measures how much of a sequence is present at an offset;
 * sequence_length and invalid_length turn that into a step forward for decoding, repair and
 * escaping. The counting and boundary functions look only at whether a byte is a continuation, so
 * they don't check that the text is well formed. Nothing is kept between calls: positions are byte
 * offsets that the caller holds.
 */
#include "platform/utf8/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace platform::utf8 {
namespace {

bool continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// How many bytes starting at s[i] fit the sequence s[i] begins, and how many
// it needs (0 for a byte that begins none). Unicode's table 3-7: the second
// byte's range depends on the first, the rest are plain continuations.
struct Prefix {
  // Zero only when needed is zero; less than needed when the sequence is cut short or broken.
  std::size_t matched;
  std::size_t needed;
};

// Reads s[i] without a check, so i must be below s.size().
Prefix match(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, 1};
  std::size_t needed = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 are left out because they could only encode values below 0x80, which take one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0, 0};
  }
  std::size_t k = 1;
  for (; k < needed && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // E0 9F stops here with k at 1, as 9F is below A0; E2 9C at the end of the text stops on
    // length with k at 2.
    if (k == 1 ? (b < lo || b > hi) : !continuation(b)) break;
  }
  return {k, needed};
}

}  // namespace

std::size_t sequence_length(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return 0;
  const Prefix p = match(s, i);
  return p.needed != 0 && p.matched == p.needed ? p.needed : 0;
}

// At least 1 inside the text, even for a byte that begins nothing, so loops that skip by this
// amount go forward.
std::size_t invalid_length(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return 0;
  const Prefix p = match(s, i);
  return std::max<std::size_t>(p.matched, 1);
}

std::size_t valid_length(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    // memcpy reads the eight bytes at any alignment. If no byte has its top bit set they are all
    // ASCII, whatever the byte order.
    std::uint64_t eight = 0;
    if (s.size() - i >= 8 &&
        (std::memcpy(&eight, s.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(s, i);
    // i is still at the start of the bad sequence, so what comes before it is a well-formed
    // prefix.
    if (n == 0) return i;
    i += n;
  }
  return i;
}

bool is_valid(std::string_view s) noexcept { return valid_length(s) == s.size(); }

bool is_valid(std::span<const std::uint8_t> s) noexcept {
  return is_valid(std::string_view(reinterpret_cast<const char*>(s.data()), s.size()));
}

// Moves i past what it read, or past one ill-formed part when it returns nullopt. At the end of s
// it returns nullopt and leaves i alone, so loops must test i themselves.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) noexcept {
  const std::size_t n = sequence_length(s, i);
  if (n == 0) {
    i += invalid_length(s, i);
    return std::nullopt;
  }
  const auto b0 = static_cast<unsigned char>(s[i]);
  // Indexed by sequence length: the mask keeps the value bits of the lead byte. For E2 82 AC, 2
  // becomes 0x82 and then 0x20AC.
  static constexpr unsigned char kLead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = b0 & kLead[n];
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  i += n;
  return c;
}

// Needs i from 1 to s.size(). On success i moves to the start of the character, on failure back by
// one byte.
std::optional<char32_t> decode_before(std::string_view s, std::size_t& i) noexcept {
  // A sequence is at most four bytes: back over up to three continuations.
  std::size_t k = i - 1;
  while (k > 0 && i - k < 4 && continuation(static_cast<unsigned char>(s[k]))) --k;
  std::size_t j = k;
  // The sequence must end exactly at i: for C3 A9 80 it is two bytes long but three were backed
  // over, so it is refused.
  if (sequence_length(s, k) == i - k) {
    const auto c = decode(s, j);
    i = k;
    return c;
  }
  --i;
  return std::nullopt;
}

std::u32string decode_all(std::string_view s) {
  std::u32string out;
  // Each step consumes at least one byte, so there are never more code points than bytes.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(decode(s, i).value_or(kReplacement));
  return out;
}

void append(std::string& out, char32_t c) {
  if (!is_scalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char32_t c : s) append(out, c);
  return out;
}

// Builds well-formed output of at most limit bytes, with one replacement for each ill-formed part,
// and stops at the first piece that does not fit.
std::string repair(std::string_view s, std::size_t limit) {
  std::string out;
  out.reserve(std::min(s.size(), limit));
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = sequence_length(s, i);
    const std::string_view piece = n != 0 ? s.substr(i, n) : kReplacementBytes;
    // out never grows past limit, so the subtraction cannot wrap; adding the sizes instead could
    // overflow with a limit of SIZE_MAX.
    if (piece.size() > limit - out.size()) break;
    out.append(piece);
    i += n != 0 ? n : invalid_length(s, i);
  }
  return out;
}

std::string escape_invalid(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Well-formed text is returned as it is; the loop runs only when something needs escaping.
  if (valid_length(s) == s.size()) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = sequence_length(s, i); n != 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    const std::size_t bad = invalid_length(s, i);
    for (std::size_t k = 0; k < bad; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      out += "\\x";
      // High four bits first: the byte E2 becomes a backslash, x, E and 2.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    i += bad;
  }
  return out;
}

std::size_t count(std::string_view s) noexcept {
  // Eight bytes at a time (a few times faster on long text): a byte starts
  // a character unless its top bits are 10; a multiply adds up the flags.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t n = 0;
  std::size_t i = 0;
  // i never passes s.size(), so the unsigned difference cannot wrap.
  for (; s.size() - i >= 8; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    // The shift brings bit 6 of each byte up to bit 7, so a flag survives only where bit 7 is set
    // and bit 6 clear. Bits that cross into the next byte land in its bit 0 and are masked off.
    const std::uint64_t continuations = w & ~(w << 1) & kHigh;
    // With each flag moved to the bottom of its byte, the multiply gathers their sum in the top
    // byte; it is at most 8, so it fits.
    n += 8 - static_cast<std::size_t>(((continuations >> 7) * kOnes) >> 56);
  }
  for (; i < s.size(); ++i) n += continuation(static_cast<unsigned char>(s[i])) ? 0u : 1u;
  return n;
}

// Both ends count as boundaries, and so does an offset past the end.
bool is_boundary(std::string_view s, std::size_t i) noexcept {
  return i == 0 || i >= s.size() || !continuation(static_cast<unsigned char>(s[i]));
}

std::size_t floor_boundary(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return s.size();
  while (i > 0 && !is_boundary(s, i)) --i;
  return i;
}

std::size_t next_boundary(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return s.size();
  // Steps once before testing, so a call made on a boundary moves to the next one.
  ++i;
  while (i < s.size() && !is_boundary(s, i)) ++i;
  return i;
}

std::size_t previous_boundary(std::string_view s, std::size_t i) noexcept {
  if (i == 0) return 0;
  // Clamping first makes an offset past the end act like the end: for a text of 8 bytes the search
  // starts at 7.
  return floor_boundary(s, std::min(i, s.size()) - 1);
}

std::size_t advance(std::string_view s, std::size_t i, std::size_t n) noexcept {
  for (; n > 0 && i < s.size(); --n) i = next_boundary(s, i);
  // The loop leaves an i that starts past the end untouched; min brings it back to the size.
  return std::min(i, s.size());
}

// The result is a view into the bytes of s, and is empty when the first character is longer than
// max_bytes.
std::string_view prefix(std::string_view s, std::size_t max_bytes) noexcept {
  if (max_bytes >= s.size()) return s;
  return s.substr(0, floor_boundary(s, max_bytes));
}

}  // namespace platform::utf8
