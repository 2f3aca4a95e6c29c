// UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing
// above U+10FFFF. The one place in the tree that reads or writes its bytes.
//
//   if (!platform::utf8::is_valid(bytes)) return error;
//   for (std::size_t i = 0; i < s.size();) {
//     const auto c = platform::utf8::decode(s, i);  // nullopt: an ill-formed part
//   }
//
// Repair follows Unicode's "maximal subpart" practice: each maximal ill-formed
// subpart becomes one U+FFFD, as browsers and ICU do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;
// "\uFFFD" as its three bytes.
inline constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";

// Whether `c` is a Unicode scalar value: not a surrogate, not above U+10FFFF.
constexpr bool is_scalar(char32_t c) noexcept {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The length of the well-formed sequence that starts at s[i]; 0 when none
// does there (or i is past the end).
std::size_t sequence_length(std::string_view s, std::size_t i) noexcept;

// The length of the maximal ill-formed subpart at s[i] (at least 1), to skip
// when sequence_length(s, i) is 0.
std::size_t invalid_length(std::string_view s, std::size_t i) noexcept;

bool is_valid(std::string_view s) noexcept;
bool is_valid(std::span<const std::uint8_t> s) noexcept;
// The number of leading bytes that are well-formed: the offset of the first
// ill-formed subpart, or s.size() for valid text. ASCII runs go eight bytes
// at a time.
std::size_t valid_length(std::string_view s) noexcept;

// The scalar value at s[i], moving i past it; an ill-formed subpart gives
// nullopt and moves i past that subpart. Requires i < s.size().
std::optional<char32_t> decode(std::string_view s, std::size_t& i) noexcept;

// The scalar value that ends just before s[i], moving i back to its start;
// when no well-formed sequence ends there, nullopt and i moves back one byte.
// Requires 0 < i <= s.size().
std::optional<char32_t> decode_before(std::string_view s, std::size_t& i) noexcept;

// Every scalar value; each ill-formed subpart becomes U+FFFD.
std::u32string decode_all(std::string_view s);

// The bytes of `c`; a surrogate or a value above U+10FFFF writes U+FFFD.
void append(std::string& out, char32_t c);
std::string encode(std::u32string_view s);

// The text with each ill-formed subpart replaced by U+FFFD, stopping before
// the output would pass `limit` bytes (a character is never cut).
std::string repair(std::string_view s, std::size_t limit = SIZE_MAX);

// The text with each byte that is not part of a well-formed sequence
// written as "\xNN" (upper-case hex digits): a display text that shows a
// stray byte and is UTF-8 itself. Valid text comes back as it is.
std::string escape_invalid(std::string_view s);

// The number of characters of well-formed text (bytes that are not
// continuation bytes).
std::size_t count(std::string_view s) noexcept;

// Whether i falls between two characters (0 and s.size() do).
bool is_boundary(std::string_view s, std::size_t i) noexcept;
// The nearest boundary at or before i (i past the end gives s.size()).
std::size_t floor_boundary(std::string_view s, std::size_t i) noexcept;
// The boundary after the character at i, the one before it.
std::size_t next_boundary(std::string_view s, std::size_t i) noexcept;
std::size_t previous_boundary(std::string_view s, std::size_t i) noexcept;

// The boundary `n` characters after the boundary i (s.size() when the text
// ends first).
std::size_t advance(std::string_view s, std::size_t i, std::size_t n) noexcept;

// The longest prefix of at most `max_bytes` that does not cut a character.
std::string_view prefix(std::string_view s, std::size_t max_bytes) noexcept;

}  // namespace platform::utf8
