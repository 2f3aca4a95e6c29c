// The tree changes shape at a few sizes: one leaf, one parent of up to
// sixteen leaves, then levels above it. These tests walk a rope across each
// of those steps and back, with full leaves, multi-byte text and CR LF pairs
// at the seams, and check it against a code-point string after every step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/rope/rope.hpp"
#include "rope_model.hpp"

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace rope_levels_cases {

using platform::rope::Rope;
using rope_model::encode;

// The leaf size and fan-out the rope is built with.
constexpr std::size_t kLeaf = 1024;
constexpr std::size_t kFan = 16;

std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void expect_same(const Rope& rope, const std::u32string& model) {
  using namespace rope_model;
  ASSERT_TRUE(rope.check_invariants());
  const std::string text = encode(model);
  ASSERT_EQ(rope.to_string(), text);
  ASSERT_EQ(rope.len_chars(), model.size());
  ASSERT_EQ(rope.len_bytes(), text.size());
  const auto starts = line_starts(model);
  ASSERT_EQ(rope.len_lines(), starts.size());
  // Every 97th offset and both ends: each leaf of the tree gets a few.
  std::size_t byte = 0;
  for (std::size_t c = 0; c <= model.size(); ++c) {
    if (c % 97 == 0 || c == model.size()) {
      ASSERT_EQ(rope.char_to_byte(c), byte) << c;
      ASSERT_EQ(rope.byte_to_char(byte), c) << c;
      ASSERT_EQ(rope.char_to_line(c), char_to_line(starts, c)) << c;
      if (c < model.size()) {
        ASSERT_EQ(rope.char_at(c), model[c]) << c;
      }
    }
    if (c < model.size()) byte += utf8_len(model[c]);
  }
  for (std::size_t l = 0; l < starts.size(); l += 7) {
    ASSERT_EQ(rope.line_to_char(l), starts[l]) << l;
  }
  std::string chunks;
  Rope::Chunks it(rope);
  for (std::string_view chunk; it.next(chunk);) chunks.append(chunk);
  ASSERT_EQ(chunks, text);
}

void insert(Rope& rope, std::u32string& model, std::size_t at, const std::u32string& t) {
  rope.insert(at, encode(t));
  model.insert(at, t);
}

void remove(Rope& rope, std::u32string& model, std::size_t from, std::size_t to) {
  rope.remove(from, to);
  model.erase(from, to - from);
}

// Grows one character at a time from nothing to four levels' worth of
// leaves, then shrinks the same way, so that every change of root (leaf,
// parent of leaves, higher node) happens on the way up and down.
TEST(RopeLevels, GrowingOneCharacterAtATimeAndBack) {
  const std::u32string kChars = U"ab\r\ncd\n\u00F1\r\u20AC";
  std::mt19937 rng(3);
  Rope rope;
  std::u32string model;
  // Sizes where the shape changes: past one leaf, past one parent's
  // sixteen leaves, and a few parents more.
  const std::size_t target = kLeaf * kFan * 3;
  std::size_t next_check = 0;
  while (model.size() < target) {
    const std::size_t at = model.size() % 3 == 0
                               ? model.size()
                               : std::uniform_int_distribution<std::size_t>(0, model.size())(rng);
    insert(rope, model, at, std::u32string(1, kChars[model.size() % kChars.size()]));
    if (model.size() >= next_check) {
      expect_same(rope, model);
      if (::testing::Test::HasFatalFailure()) return;
      next_check = model.size() < 2 * kLeaf ? model.size() + 61 : model.size() * 5 / 4;
    }
  }
  expect_same(rope, model);
  while (!model.empty()) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng);
    const std::size_t len = std::min<std::size_t>(model.size() - at, 1 + model.size() % 3);
    remove(rope, model, at, at + len);
    if (model.size() <= next_check) {
      expect_same(rope, model);
      if (::testing::Test::HasFatalFailure()) return;
      next_check = model.size() * 4 / 5;
    }
  }
  expect_same(rope, model);
}

// Every leaf filled to its last byte, so that a parent holds sixteen full
// leaves; then one more character splits a leaf and the parent with it.
TEST(RopeLevels, FullLeavesUnderOneParentThenASplit) {
  // Built from text, leaves hold about three quarters of their room.
  std::u32string model(kLeaf * 3 / 4 * kFan, U'x');
  for (std::size_t i = 0; i < model.size(); i += 37) model[i] = U'\n';
  Rope rope(encode(model));
  expect_same(rope, model);
  // Text is cut into leaves of three quarters of their room; fill each up
  // where it ends. Leaf k then ends at 1024 k + 768, and an insert there
  // goes to its end (an offset at a seam belongs to the leaf on the left).
  const std::size_t cut = kLeaf * 3 / 4;
  for (std::size_t leaf = 0; leaf < kFan; ++leaf) {
    for (std::size_t k = 0; k < kLeaf - cut; ++k) {
      insert(rope, model, kLeaf * leaf + cut + k, k % 50 == 49 ? U"\r" : U"y");
    }
    ASSERT_TRUE(rope.check_invariants()) << leaf;
  }
  expect_same(rope, model);
  // A CR at a leaf's end meets a LF at the next one's start.
  insert(rope, model, model.size() / 2, U"\u20AC\r\n\u00F1");
  expect_same(rope, model);
  for (std::size_t at = 0; at < model.size(); at += model.size() / 5) {
    insert(rope, model, at, U"\r\n\U0001F600");
    expect_same(rope, model);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // And back down: a remove across leaves, then whole parents at once.
  remove(rope, model, 100, 100 + kLeaf * 2 + 5);
  expect_same(rope, model);
  remove(rope, model, 10, model.size() - 10);
  expect_same(rope, model);
}

// Cuts that empty some parents and leave others underfull, so that siblings
// of each level join or share their children.
TEST(RopeLevels, RemovalsJoinAndShareSiblings) {
  std::mt19937 rng(8);
  const std::u32string kChars = U"ab\r\n\u00F1\u2028";
  for (const std::size_t size : {kLeaf * kFan + 500, kLeaf * kFan * kFan / 2}) {
    SCOPED_TRACE(size);
    std::u32string model;
    for (std::size_t i = 0; i < size; ++i) model.push_back(kChars[rng() % kChars.size()]);
    Rope rope(encode(model));
    for (int step = 0; step < 24 && model.size() > 64; ++step) {
      const std::size_t len = std::uniform_int_distribution<std::size_t>(
          1, step % 4 == 3 ? model.size() / 3 : 3 * kLeaf)(rng);
      const std::size_t at = std::uniform_int_distribution<std::size_t>(
          0, model.size() - std::min(len, model.size()))(rng);
      remove(rope, model, at, std::min(model.size(), at + len));
      ASSERT_TRUE(rope.check_invariants()) << step;
      if (step % 6 == 5) {
        expect_same(rope, model);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    expect_same(rope, model);
  }
}

// Copies and moves at each shape: one leaf, one parent, several levels.
TEST(RopeLevels, CopiesAndMovesAtEveryShape) {
  for (const std::size_t size : {std::size_t{300}, kLeaf * 8, kLeaf * kFan * 6}) {
    SCOPED_TRACE(size);
    std::u32string model;
    for (std::size_t i = 0; i < size; ++i) model.push_back(i % 41 == 0 ? U'\r' : U'\u00E9');
    Rope rope(encode(model));
    insert(rope, model, size / 2, U"typed");  // leaves a gap in one leaf
    Rope copy(rope);
    std::u32string copy_model = model;
    insert(copy, copy_model, 1, U"\n");
    remove(rope, model, 0, 2);
    expect_same(rope, model);
    expect_same(copy, copy_model);
    Rope moved(std::move(copy));
    expect_same(moved, copy_model);
    copy = rope;  // the moved-from rope takes a copy
    expect_same(copy, model);
    Rope small("tiny");
    small = std::move(moved);
    expect_same(small, copy_model);
    insert(small, copy_model, copy_model.size(), U"\n");
    expect_same(small, copy_model);
  }
}

}  // namespace rope_levels_cases
}  // namespace
