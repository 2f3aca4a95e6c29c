// A plain code-point string that answers every rope query the slow way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace rope_model {

inline std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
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
  return out;
}

inline bool is_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// Character offsets where lines start: 0 and just after every break. Into
// a vector kept from call to call, for tests that ask after every edit.
inline void line_starts_into(const std::u32string& s, std::vector<std::size_t>& starts) {
  starts.assign(1, 0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!is_break(s[i])) continue;
    if (s[i] == 0x0D && i + 1 < s.size() && s[i + 1] == 0x0A) ++i;
    starts.push_back(i + 1);
  }
}

inline std::vector<std::size_t> line_starts(const std::u32string& s) {
  std::vector<std::size_t> starts;
  line_starts_into(s, starts);
  return starts;
}

inline std::size_t char_to_line(const std::vector<std::size_t>& starts, std::size_t c) {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), c) -
                                  starts.begin()) -
         1;
}

}  // namespace rope_model
