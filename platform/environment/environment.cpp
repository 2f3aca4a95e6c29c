/*
 * Turns the raw bytes of an environment variable into a typed setting. Apart from variable, the
 * readers take the raw value as an argument and first pass it through text, which folds unset and
 * invalid UTF-8 into one nullopt, so neither reaches the parsing. From there threshold and period
 * answer malformed input with the caller's fallback, while enabled compares exact spellings and
 * normalized trims and lower-cases.
 */
#include "platform/environment/environment.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/utf8/utf8.hpp"

namespace platform::environment {
namespace {

// `lower` must already be lower-case, since only `a` is folded: "INF" matches "inf", but nothing
// would match "Inf".
bool equal_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

// Digits, an optional fraction and an optional exponent, with at least one
// digit in the mantissa; the whole text.
bool is_decimal(std::string_view s) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::optional<std::string> variable(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// The result views the caller's bytes, so they must outlive it.
std::optional<std::string_view> text(std::optional<std::string_view> raw) noexcept {
  if (!raw || !utf8::is_valid(*raw)) return std::nullopt;
  return raw;
}

bool present(std::optional<std::string_view> raw) noexcept { return text(raw).has_value(); }

std::optional<std::string> normalized(std::optional<std::string_view> raw) {
  const auto t = text(raw);
  if (!t) return std::nullopt;
  const std::string_view s = *t;
  // The characters' starts, to trim at character boundaries.
  struct Char {
    std::size_t at;
    std::size_t end;
    char32_t c;
  };
  std::vector<Char> chars;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = utf8::decode(s, i).value_or(utf8::kReplacement);
    chars.push_back({at, i, c});
  }
  std::size_t a = 0;
  std::size_t b = chars.size();
  while (a < b && is_white_space(chars[a].c)) ++a;
  while (b > a && is_white_space(chars[b - 1].c)) --b;
  if (a == b) return std::string();
  // Offsets are in bytes: for a no-break space, "vk" and an ideographic space the characters span
  // 0-2, 2-3, 3-4 and 4-7, so a is 1, b is 3 and the cut takes 2 bytes from offset 2.
  std::string out(s.substr(chars[a].at, chars[b - 1].end - chars[a].at));
  // The bytes of multi-byte UTF-8 characters are all 0x80 or above, so this leaves them whole.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

double threshold(std::optional<std::string_view> raw, double fallback) noexcept {
  const auto t = text(raw);
  if (!t || t->empty()) return fallback;
  std::string_view s = *t;
  bool negative = false;
  // from_chars takes no leading "+", so the sign is removed here and reapplied at the end; a
  // second one, as in "+-1", fails is_decimal.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (equal_ignoring_case(s, "inf") || equal_ignoring_case(s, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equal_ignoring_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Checked by hand first: from_chars alone would take "nan(…)" and hex-like
  // prefixes it stops inside of.
  if (!is_decimal(s)) return fallback;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // For an out-of-range number from_chars still sets end past its last digit, so "1e400" gets
  // through to the next branch.
  if (end != s.data() + s.size()) return fallback;
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity and too small zero, as decimal parsing rounds.
    const std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return fallback;
  }
  return negative ? -v : v;
}

std::optional<std::uint64_t> period(std::optional<std::string_view> raw,
                                    std::uint64_t fallback) noexcept {
  const auto t = text(raw);
  // Only the bare "0" switches off; "+0" and "00" go on, come out as 0 and fail the minimum of 2.
  if (!t || t->empty() || *t == "0") return std::nullopt;
  std::string_view s = *t;
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return fallback;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return fallback;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying so that v never wraps: with v at 1844674407370955161, a last digit
    // of 5 gives that same bound and is accepted, while 6 lowers the bound by one and is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return fallback;
    v = v * 10 + d;
  }
  return v >= 2 ? v : fallback;
}

bool enabled(std::optional<std::string_view> raw) noexcept {
  const auto t = text(raw);
  if (!t) return true;
  return !(*t == "0" || *t == "no" || *t == "off");
}

}  // namespace platform::environment
