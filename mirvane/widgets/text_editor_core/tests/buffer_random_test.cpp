// Random edits and queries with offsets, lines and columns drawn from the
// whole range, checked against a plain code-point string that applies the
// clamping rules the slow way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "platform/utf8/utf8.hpp"

namespace {

using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Pos;

// Holds one element per code point, so an index into s is the same character offset that Buffer
// takes, and line starts are recomputed from scratch on each use.
struct Model {
  std::u32string s;

  static bool is_break(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
  }
  // CR LF is one break, so the index skips the LF: "a\r\nb" gives {0, 3}. A break at the very end
  // still opens a last, empty line.
  std::vector<std::size_t> starts() const {
    std::vector<std::size_t> out{0};
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (!is_break(s[i])) continue;
      if (s[i] == 0x0D && i + 1 < s.size() && s[i + 1] == 0x0A) ++i;
      out.push_back(i + 1);
    }
    return out;
  }
  std::size_t line_len(const std::vector<std::size_t>& st, std::size_t l) const {
    if (l >= st.size()) return 0;
    const std::size_t end = l + 1 < st.size() ? st[l + 1] : s.size();
    std::size_t n = end - st[l];
    // Only a final LF is discounted, so "ab\r\n" has length 3. The test on n keeps an empty last
    // line from looking at the LF of the line before it, or at index -1 of an empty text.
    if (n > 0 && s[end - 1] == U'\n') --n;
    return n;
  }
};

TEST(BufferRandom, ClampsLikeTheModel) {
  // CR and LF are separate letters, so edits can join them into one break or split them again.
  const std::u32string alphabet = U"ab_ \t\r\n\n\u00F1\u2028\u20AC";
  std::mt19937 rng(17);
  // Both bounds are inclusive, hence the size() - 1 when a letter is picked.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  // Mostly near the text, sometimes absurdly far.
  auto coord = [&](std::size_t scale) -> std::size_t {
    const std::size_t k = pick(19);
    // With offsets this large, adding a column to a line start before clamping would wrap: 3 +
    // SIZE_MAX is 2.
    if (k == 0) return SIZE_MAX;
    if (k == 1) return SIZE_MAX - 1;
    if (k == 2) return std::size_t{1} << 50;
    return pick(scale + 3);
  };
  Buffer b;
  Model m;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // Four values in ten insert and three delete; 9, and 7 while the text is short, leave the text
    // alone and only run the queries.
    const std::size_t op = pick(9);
    if (op < 4) {
      std::u32string t;
      for (std::size_t k = pick(6); k > 0; --k) t.push_back(alphabet[pick(alphabet.size() - 1)]);
      const std::size_t at = coord(m.s.size());
      b.insert(at, platform::utf8::encode(t));
      m.s.insert(std::min(at, m.s.size()), t);
    } else if (op < 7) {
      const std::size_t s = coord(m.s.size());
      // Half of the ends are drawn independently and may lie before the start. The sum may also
      // wrap around to a small number, which again makes a reversed range that deletes nothing.
      const std::size_t e = pick(1) ? coord(m.s.size()) : s + pick(4);
      b.delete_range(s, e);
      const std::size_t end = std::min(e, m.s.size());
      if (s < end) m.s.erase(s, end - s);
    } else if (op == 7 && m.s.size() > 200) {
      b.set_text("");
      m.s.clear();
    } else if (op == 8) {
      // Invalid bytes are repaired on the way in.
      const std::size_t at = coord(m.s.size());
      b.insert(at, "\xFF");
      m.s.insert(std::min(at, m.s.size()), 1, U'\uFFFD');
    }

    const auto st = m.starts();
    ASSERT_EQ(b.len_chars(), m.s.size());
    ASSERT_EQ(b.len_lines(), st.size());
    if (step % 97 == 0) {
      ASSERT_EQ(b.text(), platform::utf8::encode(m.s));
      std::vector<std::size_t> lens;
      for (std::size_t l = 0; l < st.size(); ++l) lens.push_back(m.line_len(st, l));
      ASSERT_EQ(b.line_lens(), lens);
    }
    for (int q = 0; q < 4; ++q) {
      const Pos p{coord(st.size()), coord(8)};
      // The line is clamped first, and the column then against the length of that clamped line.
      const std::size_t l = std::min(p.line, st.size() - 1);
      const std::size_t expect = st[l] + std::min(p.col, m.line_len(st, l));
      ASSERT_EQ(b.pos_to_offset(p), expect);

      const std::size_t o = coord(m.s.size());
      const std::size_t c = std::min(o, m.s.size());
      const std::size_t line =
          static_cast<std::size_t>(std::upper_bound(st.begin(), st.end(), c) - st.begin()) - 1;
      ASSERT_EQ(b.offset_to_pos(o), (Pos{line, c - st[line]}));
      ASSERT_EQ(b.char_to_line(o), line);
      ASSERT_EQ(b.char_to_byte(o), platform::utf8::encode(m.s.substr(0, c)).size());
      ASSERT_EQ(b.char_at(o), o < m.s.size() ? std::optional<char32_t>(m.s[o]) : std::nullopt);

      const std::size_t li = coord(st.size());
      // Unlike a position, a line index may clamp to the line count itself, which stands for the
      // end of the text.
      const std::size_t lb = std::min(li, st.size());
      ASSERT_EQ(b.line_to_byte(li),
                platform::utf8::encode(m.s.substr(0, lb < st.size() ? st[lb] : m.s.size())).size());
      ASSERT_EQ(b.line_len_chars(li), m.line_len(st, li));

      const std::size_t s0 = std::min(coord(m.s.size()), m.s.size());
      const std::size_t e0 = std::max(s0, std::min(coord(m.s.size()), m.s.size()));
      // An empty range is passed with end 0, so most of these calls have their end before their
      // start and must still give an empty string.
      ASSERT_EQ(b.slice(s0, e0 == s0 ? 0 : e0), platform::utf8::encode(m.s.substr(s0, e0 - s0)));
    }
  }
}

}  // namespace
