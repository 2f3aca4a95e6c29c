// Random edit sequences applied to the rope and to a code-point string,
// compared after every step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rope/rope.hpp"
#include "rope_model.hpp"

namespace {

using platform::rope::Rope;

// Heavy on line breaks of every kind and on multi-byte characters, so that
// CR LF pairs are formed and torn apart at chunk seams.
const std::u32string kAlphabet = U"ab \r\r\r\n\n\n\v\f\u0085\u2028\u2029\u00F1\u20AC\U0001F600";

// Every entry of the alphabet is equally likely. CR and LF each fill 3 of its 17 places, so about
// 9 in 289 neighbouring pairs form a CR LF by chance.
std::u32string random_text(std::mt19937& rng, std::size_t len) {
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::u32string s;
  for (std::size_t i = 0; i < len; ++i) s.push_back(kAlphabet[pick(rng)]);
  return s;
}

// Takes the expected answers from the model and puts the same questions to the rope. It draws from
// the caller's generator, so changing the number of samples also changes every edit that follows.
// A failed ASSERT returns from this function only; callers that go on must look at HasFatalFailure
// themselves.
void check_against_model(const Rope& rope, const std::u32string& model, std::mt19937& rng,
                         bool full) {
  using namespace rope_model;
  // Comes first because the offsets below are drawn from the model's size, and the rope accepts
  // them only if it has the same length.
  ASSERT_EQ(rope.len_chars(), model.size());
  // Byte offset of every character offset, end included.
  std::vector<std::size_t> bytes(model.size() + 1, 0);
  for (std::size_t i = 0; i < model.size(); ++i) {
    const char32_t c = model[i];
    // A running sum: for a, U+00F1, U+20AC the table becomes 0, 1, 3, 6.
    bytes[i + 1] = bytes[i] + (c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);
  }
  ASSERT_EQ(rope.len_bytes(), bytes.back());
  const auto starts = line_starts(model);
  ASSERT_EQ(rope.len_lines(), starts.size());
  // These checks walk the whole text, so most steps make do with the few random samples below.
  if (full) {
    ASSERT_TRUE(rope.check_invariants());
    ASSERT_EQ(rope.to_string(), encode(model));
  }

  std::uniform_int_distribution<std::size_t> any_char(0, model.size());
  // The upper bound is inclusive: starts.size() is one past the last line, where the rope must
  // answer with the totals.
  std::uniform_int_distribution<std::size_t> any_line(0, starts.size());
  std::uniform_int_distribution<std::size_t> short_len(0, 64);
  const int samples = full ? 32 : 6;
  for (int k = 0; k < samples; ++k) {
    const std::size_t c = any_char(rng);
    ASSERT_EQ(rope.char_to_byte(c), bytes[c]) << c;
    ASSERT_EQ(rope.byte_to_char(bytes[c]), c) << c;
    ASSERT_EQ(rope.char_to_line(c), char_to_line(starts, c)) << c;
    // The end offset is valid for the conversions above, but there is no character to read there.
    if (c < model.size()) {
      ASSERT_EQ(rope.char_at(c), model[c]) << c;
    }
    const std::size_t l = any_line(rng);
    const std::size_t lc = l < starts.size() ? starts[l] : model.size();
    ASSERT_EQ(rope.line_to_char(l), lc) << l;
    ASSERT_EQ(rope.line_to_byte(l), bytes[lc]) << l;
    if (l < starts.size()) {
      const std::size_t end = l + 1 < starts.size() ? starts[l + 1] : model.size();
      // Longer lines are passed over here; a full check still compares them through Lines.
      if (end - lc < 512) {
        ASSERT_EQ(rope.line(l), encode(model.substr(lc, end - lc))) << l;
      }
    }
    // Clamped to the text's end; when c is already there, the slice is empty.
    const std::size_t hi = std::min(model.size(), c + short_len(rng));
    ASSERT_EQ(rope.slice(c, hi), encode(model.substr(c, hi - c)));
  }
  if (full) {
    Rope::Lines lines(rope);
    std::string line;
    std::size_t i = 0;
    while (lines.next(line)) {
      // Stops an iterator that yields too many lines before starts[i] is read out of range; the
      // count after the loop catches one that ends early.
      ASSERT_LT(i, starts.size());
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : model.size();
      ASSERT_EQ(line, encode(model.substr(starts[i], end - starts[i]))) << i;
      ++i;
    }
    ASSERT_EQ(i, starts.size());
  }
}

// Applies each edit to rope and model alike and compares them after it. One generator supplies
// text, edits and queries, so the arguments alone fix the whole run.
void run_sequence(unsigned seed, std::size_t initial, int steps, std::size_t max_len) {
  std::mt19937 rng(seed);
  std::u32string model = random_text(rng, initial);
  Rope rope(rope_model::encode(model));
  std::uniform_int_distribution<int> op(0, 99);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    const int o = op(rng);
    std::uniform_int_distribution<std::size_t> at(0, model.size());
    const std::size_t p = at(rng);
    // Texts under four characters only grow, so a run that starts empty or is cut to nothing gets
    // going again.
    if (o < 30 || model.size() < 4) {
      // Single characters: the typing case, and the way seams get CR or LF.
      std::u32string t = random_text(rng, 1);
      rope.insert(p, rope_model::encode(t));
      model.insert(p, t);
    } else if (o < 50) {
      const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
      std::u32string t = random_text(rng, len);
      rope.insert(p, rope_model::encode(t));
      model.insert(p, t);
    } else if (o < 53) {
      // Bigger than a chunk: splits into several leaves.
      std::u32string t =
          random_text(rng, std::uniform_int_distribution<std::size_t>(500, 3000)(rng));
      rope.insert(p, rope_model::encode(t));
      model.insert(p, t);
    } else if (o < 85) {
      // The draw that chose the branch also gives the length: 53 to 84 modulo 3, plus 1, makes 1
      // to 3. With p at the end this is 0, an empty remove.
      const std::size_t len =
          std::min<std::size_t>(model.size() - p, static_cast<std::size_t>(1 + o % 3));
      rope.remove(p, p + len);
      model.erase(p, len);
    } else if (o < 98) {
      const std::size_t len = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
      const std::size_t e = std::min(model.size(), p + len);
      rope.remove(p, e);
      model.erase(p, e - p);
    } else {
      // Occasionally a large cut across many leaves.
      const std::size_t e = std::uniform_int_distribution<std::size_t>(p, model.size())(rng);
      rope.remove(p, e);
      model.erase(p, e - p);
    }
    // Keeps the text bounded: with max_len 3000, a text of 3001 characters is cut to 1500. It runs
    // before the check, which therefore covers the edit and the cut together.
    if (model.size() > max_len) {
      rope.remove(max_len / 2, model.size());
      model.erase(max_len / 2);
    }
    check_against_model(rope, model, rng, step % 100 == 0);
    // Ends the run at the first mismatch, so the traced step is the one that caused it.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The last step is seldom a multiple of 100, so the final state gets its own full check.
  check_against_model(rope, model, rng, true);
}

TEST(RopeDifferential, SmallTextsManySteps) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    run_sequence(seed, 0, 900, 3000);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RopeDifferential, MediumTexts) {
  for (unsigned seed = 10; seed <= 11; ++seed) {
    SCOPED_TRACE(seed);
    run_sequence(seed, 30000, 100, 60000);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RopeDifferential, ThreeLevelTree) {
  // About 250k characters: more than two levels of sixteen-way nodes.
  run_sequence(99, 250000, 20, 400000);
}

std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Typing at a cursor: characters go in, backspace and delete take them out
// again around one place, and now and then the cursor jumps. Edits then land
// in the leaf of the edit before and where its free room was left; queries
// look around the cursor, where that room sits inside the chunk.
void run_typing(unsigned seed, std::size_t initial, int steps) {
  std::mt19937 rng(seed);
  std::u32string model = random_text(rng, initial);
  Rope rope(rope_model::encode(model));
  std::uniform_int_distribution<int> op(0, 99);
  // Every branch below keeps the cursor between 0 and model.size().
  std::size_t cursor = model.size() / 2;
  std::vector<std::size_t> starts;
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    const int o = op(rng);
    if (o < 55) {
      const std::u32string t = random_text(rng, o < 50 ? 1 : 3);
      rope.insert(cursor, rope_model::encode(t));
      model.insert(cursor, t);
      // Moving past the new text makes the next insert continue where this one ended.
      cursor += t.size();
    } else if (o < 75) {
      if (cursor > 0) {  // backspace
        rope.remove(cursor - 1, cursor);
        model.erase(cursor - 1, 1);
        --cursor;
      }
    } else if (o < 90) {
      const std::size_t len =
          std::min<std::size_t>(model.size() - cursor, static_cast<std::size_t>(1 + o % 2));
      rope.remove(cursor, cursor + len);
      model.erase(cursor, len);
    } else if (o < 97) {
      // Arrow keys: a few characters either way.
      const std::size_t back = std::min<std::size_t>(cursor, 3);
      // Moves by -3 to +3 away from the ends: from 10, a draw of 93 gives 10 - 3 + 2 = 9. Limiting
      // back to the cursor keeps the unsigned subtraction from wrapping near the start.
      cursor = std::min(model.size(), cursor - back + static_cast<std::size_t>(o % 7));
    } else {
      cursor = std::uniform_int_distribution<std::size_t>(0, model.size())(rng);
    }

    rope_model::line_starts_into(model, starts);
    ASSERT_EQ(rope.len_chars(), model.size());
    ASSERT_EQ(rope.len_lines(), starts.size());
    const std::size_t lo = cursor >= 4 ? cursor - 4 : 0;
    const std::size_t hi = std::min(model.size(), cursor + 4);
    std::size_t byte = 0;
    // byte starts as the offset of lo and grows with c in the next loop, so it matches c at each
    // comparison.
    for (std::size_t c = 0; c < lo; ++c) byte += utf8_len(model[c]);
    for (std::size_t c = lo; c <= hi; ++c) {
      ASSERT_EQ(rope.char_to_byte(c), byte) << c;
      ASSERT_EQ(rope.byte_to_char(byte), c) << c;
      const std::size_t line = rope_model::char_to_line(starts, c);
      ASSERT_EQ(rope.char_to_line(c), line) << c;
      ASSERT_EQ(rope.line_to_char(line), starts[line]) << c;
      // Also asks for the line after the last one, which must give the text's length.
      ASSERT_EQ(rope.line_to_char(line + 1),
                line + 1 < starts.size() ? starts[line + 1] : model.size())
          << c;
      if (c < model.size()) {
        ASSERT_EQ(rope.char_at(c), model[c]) << c;
        byte += utf8_len(model[c]);
      }
    }
    ASSERT_EQ(rope.slice(lo, hi), rope_model::encode(model.substr(lo, hi - lo)));
    const std::size_t line = rope_model::char_to_line(starts, cursor);
    std::size_t line_byte = 0;
    for (std::size_t c = 0; c < starts[line]; ++c) line_byte += utf8_len(model[c]);
    ASSERT_EQ(rope.line_to_byte(line), line_byte);
    if (step % 250 == 0) {
      const std::string text = rope_model::encode(model);
      ASSERT_EQ(rope.len_bytes(), text.size());
      ASSERT_TRUE(rope.check_invariants());
      ASSERT_EQ(rope.to_string(), text);
      std::string joined;
      // Joining the chunks shows that none is skipped or repeated and that no free room inside a
      // leaf leaks out as text.
      Rope::Chunks chunks(rope);
      std::string_view chunk;
      while (chunks.next(chunk)) joined.append(chunk);
      ASSERT_EQ(joined, text);
      std::size_t lines = 0;
      Rope::Lines all(rope);
      std::string got;
      while (all.next(got)) {
        const std::size_t end = lines + 1 < starts.size() ? starts[lines + 1] : model.size();
        ASSERT_EQ(got, rope_model::encode(model.substr(starts[lines], end - starts[lines])));
        ++lines;
      }
      ASSERT_EQ(lines, starts.size());
    }
    if (step % 150 == 75) {
      // A copy goes on from the same text; the original is left behind.
      Rope copy = rope;
      // The copy dies at the end of this block, so all later steps depend on the rope having taken
      // over its tree. The remembered edit position is not copied, and the next edit has to find
      // its leaf afresh.
      rope = std::move(copy);
      ASSERT_TRUE(rope.check_invariants());
    }
  }
  ASSERT_TRUE(rope.check_invariants());
  ASSERT_EQ(rope.to_string(), rope_model::encode(model));
}

TEST(RopeDifferential, TypingAtACursor) {
  // From a single chunk, through the first splits, to a two-level tree.
  const std::pair<std::size_t, int> runs[] = {{0, 1200}, {600, 1200}, {5000, 800}, {20000, 300}};
  unsigned seed = 21;
  for (const auto& [size, steps] : runs) {
    SCOPED_TRACE(size);
    run_typing(seed++, size, steps);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
