/*
 * Checks searching and replacing in a Buffer. A match is a half-open pair of character offsets
 * into the buffer, even when case folding changes the byte length of the text searched. Replacing
 * hands back an EditDelta that can undo and apply the change and moves the cursor to the end of
 * the inserted text. The last test compares replace_all with a slow replacement, one match at a
 * time, over random texts.
 */
#include "mirvane/widgets/text_editor_core/find.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/utf8/utf8.hpp"

namespace {

namespace find = mirvane::widgets::text_editor_core::find;
using find::FindQuery;
using find::Match;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;

Cursor caret_at(std::size_t line, std::size_t col) {
  return Cursor{std::nullopt, Pos{line, col}, col};
}

struct MatchCase {
  const char* name;
  std::string text;
  // The needle, then whether case matters.
  FindQuery query;
  std::vector<Match> matches;
};

// Matches come in ascending order and do not overlap: the search goes on from the end of the last
// one, so "aa" in "aaaa" gives 0 to 2 and 2 to 4, not 1 to 3. An empty needle matches nothing.
TEST(FindTest, AllMatches) {
  const MatchCase cases[] = {
      {"empty needle", "abc", {"", true}, {}},
      {"no overlap", "aaaa", {"aa", true}, {{0, 2}, {2, 4}}},
      {"folded", "xAB ab", {"Ab", false}, {{1, 3}, {4, 6}}},
      {"case kept", "xAB ab", {"Ab", true}, {}},
      {"across a LF", "ab\ncd", {"b\nc", true}, {{1, 4}}},
      {"multi-byte before", "éé x éx", {"x", true}, {{3, 4}, {6, 7}}},
      {"needle longer than the text", "ab", {"abc", true}, {}},
      {"CR LF only", "a\r\nb\r\n", {"\r\n", true}, {{1, 3}, {4, 6}}},
      {"ill-formed needle is its repaired form",
       "a\xEF\xBF\xBD"
       "b",
       {"\xFF", true},
       {{1, 2}}},
      // U+0130 folds to "i" (one byte shorter), U+1E9E to U+00DF: the
      // positions after them stay those of the buffer.
      {"dotted capital I", "\xC4\xB0x ix", {"IX", false}, {{0, 2}, {3, 5}}},
      {"capital sharp s",
       "\xE1\xBA\x9E"
       "a \xC3\x9F"
       "a",
       {"\xC3\x9F"
        "A",
        false},
       {{0, 2}, {3, 5}}},
      {"folded before a later match", "\xC4\xB0\xC4\xB0\xC4\xB0 zz", {"ZZ", false}, {{4, 6}}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Buffer b = Buffer::from_str(c.text);
    const auto m = find::all_matches(b, c.query);
    EXPECT_EQ(m, c.matches);
    for (const Match& x : m) EXPECT_LE(x.second, b.len_chars());
  }
}

TEST(FindTest, NextAndPreviousWrap) {
  const Buffer b = Buffer::from_str("ab ab ab");
  const FindQuery q{"ab", true};
  using P = std::pair<Pos, Pos>;
  // Matches start at 0, 3 and 6. None starts at or after 7, so the search goes on from the top.
  EXPECT_EQ(find::find_next(b, q, caret_at(0, 7)), (P{{0, 0}, {0, 2}}));  // wraps
  EXPECT_EQ(find::find_next(b, q, caret_at(0, 3)), (P{{0, 3}, {0, 5}}));  // at a start
  // The match that ends at the caret is passed over, so pressing on backwards does not find the
  // same one again; with none before it, the last match is taken.
  EXPECT_EQ(find::find_prev(b, q, caret_at(0, 2)), (P{{0, 6}, {0, 8}}));  // ends at caret
  EXPECT_EQ(find::find_prev(b, q, caret_at(0, 6)), (P{{0, 3}, {0, 5}}));
  EXPECT_FALSE(find::find_next(b, FindQuery{"", true}, caret_at(0, 0)));
  EXPECT_FALSE(find::find_prev(b, FindQuery{"zz", true}, caret_at(0, 0)));
}

TEST(FindTest, ReplaceNext) {
  Buffer b = Buffer::from_str("ab ab");
  Cursor c = caret_at(0, 0);
  auto d = find::replace_next(b, FindQuery{"ab", true}, c, "X");
  ASSERT_TRUE(d);
  EXPECT_EQ(b.text(), "X ab");
  // The caret ends up behind the inserted text, where the next search starts, so the replacement
  // itself is not searched again.
  EXPECT_EQ(c.caret, (Pos{0, 1}));
  EXPECT_FALSE(c.anchor);
  // With the caret at a match's end, the following one is replaced.
  b = Buffer::from_str("ab ab");
  c = caret_at(0, 2);
  ASSERT_TRUE(find::replace_next(b, FindQuery{"ab", true}, c, "X"));
  EXPECT_EQ(b.text(), "ab X");
  EXPECT_FALSE(find::replace_next(b, FindQuery{"", true}, c, "X"));
}

TEST(FindTest, ReplaceAllIsOneUndoableChange) {
  Buffer b = Buffer::from_str("a-x-x\nx-b");
  Cursor c = caret_at(0, 0);
  auto r = find::replace_all(b, FindQuery{"X", false}, c, "yy");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, 3u);
  EXPECT_EQ(b.text(), "a-yy-yy\nyy-b");
  // One delta covers everything from the start of the first match to the end of the last, offsets
  // 2 to 7, including the unchanged text between matches. That lets a single undo take back all
  // three replacements.
  EXPECT_EQ(r->first.pos, 2u);
  EXPECT_EQ(r->first.removed, "x-x\nx");
  EXPECT_EQ(r->first.inserted, "yy-yy\nyy");
  EXPECT_EQ(c.caret, (Pos{1, 2}));
  r->first.undo(b, c);
  EXPECT_EQ(b.text(), "a-x-x\nx-b");
  EXPECT_EQ(c.caret, (Pos{0, 0}));
  // With nothing to replace there is no delta, so a caller has no empty change to put on its undo
  // history.
  EXPECT_FALSE(find::replace_all(b, FindQuery{"", true}, c, "y"));
  EXPECT_FALSE(find::replace_all(b, FindQuery{"q", true}, c, "y"));
}

TEST(FindTest, ReplaceAllRecordsTheRepairedReplacement) {
  Buffer b = Buffer::from_str("a a");
  Cursor c = caret_at(0, 0);
  auto r = find::replace_all(b, FindQuery{"a", true}, c, "\xFF\xFE");
  ASSERT_TRUE(r);
  EXPECT_EQ(b.text(), "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
  // The delta must hold what the buffer really contains, one U+FFFD for each bad byte, and not the
  // bytes passed in. The matches are at both ends of the text, so the inserted part is the whole
  // of it.
  EXPECT_EQ(r->first.inserted, b.text());
  r->first.undo(b, c);
  EXPECT_EQ(b.text(), "a a");
}

TEST(FindTest, FoldedReplaceAllKeepsTheTextAroundMultiByteMatches) {
  Buffer b = Buffer::from_str("\xC4\xB0-\xE1\xBA\x9E-i");
  Cursor c = caret_at(0, 0);
  auto r = find::replace_all(b, FindQuery{"I", false}, c, "<>");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, 2u);
  // U+0130 folds to "i" and is replaced, while U+1E9E is not. Offsets taken from the folded text,
  // where both are shorter in bytes, would cut into the text around the second match.
  EXPECT_EQ(b.text(), "<>-\xE1\xBA\x9E-<>");
  r->first.undo(b, c);
  EXPECT_EQ(b.text(), "\xC4\xB0-\xE1\xBA\x9E-i");
}

// Replace-all against the straightforward way: every match of all_matches
// replaced on its own, from the last to the first, over random texts with
// matches spread thin and packed tight, folded and not, across lines and
// around multi-byte characters. The text, the delta, the cursor and the undo
// are all as that way gives them.
TEST(FindTest, ReplaceAllEqualsReplacingEachMatchOnItsOwn) {
  // Pieces are joined at random, so matches also form across their edges, such as "a" followed by
  // "b".
  const std::vector<std::string> pieces = {"ab",
                                           "AB",
                                           "aB",
                                           "a",
                                           "b",
                                           "x",
                                           " ",
                                           "\n",
                                           "\r\n",
                                           "\xC4\xB0",
                                           "i",
                                           "I",
                                           "\xE1\xBA\x9E",
                                           "\xC3\x9F",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xE2\x80\xA8",
                                           "ab\nab",
                                           "zzzzzzzz"};
  const std::vector<std::string> needles = {"ab",       "a",    "B",        "i",
                                            "\xC3\x9F", "b\na", "\xC3\xA9", "zz"};
  // These change the text in different ways: shrinking it, adding lines, needing repair, or
  // bringing the needle back in, which must not be matched again.
  const std::vector<std::string> replacements = {"", "X", "ab", "\xFF", "\n", "\xC3\xA9\xC3\xA9"};
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 60)(rng);
    // Some texts are mostly padding, so the matches span little of them.
    const bool padded = rng() % 3 == 0;
    if (padded) text += std::string(200, '.');
    for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    if (padded) text += std::string(200, '.');
    const FindQuery q{needles[rng() % needles.size()], rng() % 2 == 0};
    const std::string with = replacements[rng() % replacements.size()];

    Buffer b = Buffer::from_str(text);
    const std::size_t line = rng() % b.len_lines();
    // The + 1 lets the caret also stand at the end of the line.
    Cursor c = caret_at(line, rng() % (b.line_len_chars(line) + 1));
    const Cursor before = c;
    // Taken before replace_all changes b, since the offsets hold only for the original text.
    const std::vector<Match> m = find::all_matches(b, q);
    const auto r = find::replace_all(b, q, c, with);
    ASSERT_EQ(r.has_value(), !m.empty()) << text;
    if (!r) {
      EXPECT_EQ(b.text(), text);
      EXPECT_EQ(c, before);
      continue;
    }

    Buffer want = Buffer::from_str(text);
    // Going backwards keeps the offsets of the matches still to come valid. In "ab ab", replacing
    // the first match with "X" would move the second from 3 to 2.
    for (auto it = m.rbegin(); it != m.rend(); ++it) {
      want.delete_range(it->first, it->second);
      want.insert(it->first, with);
    }
    ASSERT_EQ(b.text(), want.text()) << "round " << round;
    const std::size_t start = m.front().first;
    // The length of the new text less the characters outside the replaced span. For "a-x-x\nx-b"
    // with "yy" that is 12 - (9 - 5) = 8, the length of "yy-yy\nyy".
    const std::size_t inserted_chars =
        want.len_chars() - (Buffer::from_str(text).len_chars() - (m.back().second - start));
    const find::EditDelta& d = r->first;
    EXPECT_EQ(r->second, m.size());
    EXPECT_EQ(d.pos, start);
    EXPECT_EQ(d.removed, Buffer::from_str(text).slice(start, m.back().second));
    EXPECT_EQ(d.inserted, want.slice(start, start + inserted_chars));
    EXPECT_EQ(d.cursor_before, before);
    const Pos end = want.offset_to_pos(start + inserted_chars);
    EXPECT_EQ(c, (Cursor{std::nullopt, end, end.col}));
    EXPECT_EQ(d.cursor_after, c);

    d.undo(b, c);
    EXPECT_EQ(b.text(), text) << "round " << round;
    EXPECT_EQ(c, before);
    // The same delta must also redo the change after an undo.
    d.apply(b, c);
    EXPECT_EQ(b.text(), want.text());
  }
}

}  // namespace
