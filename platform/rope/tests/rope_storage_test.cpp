// Texts of several megabytes keep their nodes in storage of their own, and
// move them back to the heap when they shrink: edits, copies and moves across
// those moves, compared with a plain string.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "platform/rope/rope.hpp"

namespace {

using platform::rope::Rope;

// The rope takes its own storage from 4 MiB of text on and gives it up below
// 1 MiB; the sizes below sit on either side.
constexpr std::size_t kMiB = std::size_t{1} << 20;

std::string ascii_text(std::mt19937& rng, std::size_t len) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz \r\n.,\n";
  std::string s(len, ' ');
  for (char& c : s) c = kChars[rng() % 32];
  return s;
}

// Breaks in s[0, end): every CR and every LF, less the CR LF pairs (found
// with the library's searches: a loop over megabytes is slow under the
// sanitizers).
std::size_t breaks_before(const std::string& s, std::size_t end) {
  const std::string_view t = std::string_view(s).substr(0, end);
  std::size_t n = 0;
  for (const std::string_view what : {"\r", "\n", "\r\n"}) {
    std::size_t k = 0;
    for (std::size_t at = t.find(what); at != std::string_view::npos; at = t.find(what, at + 1)) {
      ++k;
    }
    n = what.size() == 2 ? n - k : n + k;
  }
  return n;
}

void expect_same(const Rope& rope, const std::string& model) {
  ASSERT_EQ(rope.len_bytes(), model.size());
  ASSERT_EQ(rope.len_chars(), model.size());
  ASSERT_EQ(rope.len_breaks(), breaks_before(model, model.size()));
  ASSERT_TRUE(rope.check_invariants());
  ASSERT_EQ(rope.to_string(), model);
}

// Random small edits, each checked where it went.
void edit(Rope& rope, std::string& model, std::mt19937& rng, int steps) {
  for (int step = 0; step < steps; ++step) {
    std::uniform_int_distribution<std::size_t> at(0, model.size());
    const std::size_t p = at(rng);
    if (step % 3 != 2) {
      const std::string t = ascii_text(rng, step % 7 == 0 ? 1500 : 1);
      rope.insert(p, t);
      model.insert(p, t);
    } else {
      const std::size_t e = std::min(model.size(), p + 1 + static_cast<std::size_t>(step % 5));
      rope.remove(p, e);
      model.erase(p, e - p);
    }
    const std::size_t lo = p >= 8 ? p - 8 : 0;
    const std::size_t hi = std::min(model.size(), p + 8);
    ASSERT_EQ(rope.slice(lo, hi), model.substr(lo, hi - lo)) << step;
    ASSERT_EQ(rope.char_to_byte(p), p);
  }
}

TEST(RopeStorage, GrowingPastSeveralMegabytesAndBack) {
  std::mt19937 rng(5);
  std::string model = ascii_text(rng, 4 * kMiB - 3000);
  Rope rope(model);
  edit(rope, model, rng, 40);  // past 4 MiB: the nodes move
  ASSERT_GT(model.size(), 4 * kMiB);
  expect_same(rope, model);
  ASSERT_EQ(rope.char_to_line(model.size() / 2), breaks_before(model, model.size() / 2));

  // A copy has storage of its own: edits to either leave the other alone.
  Rope copy = rope;
  std::string copy_model = model;
  edit(copy, copy_model, rng, 12);
  edit(rope, model, rng, 12);
  expect_same(copy, copy_model);
  expect_same(rope, model);

  // A move takes the storage; the rope left behind is empty and works.
  Rope moved = std::move(rope);
  expect_same(rope, "");
  rope.insert(0, "left\r\n");
  expect_same(rope, "left\r\n");
  edit(moved, model, rng, 12);
  expect_same(moved, model);

  // Assignments between a small rope and a large one, both ways.
  Rope small("tiny");
  small = moved;
  moved = Rope("short");
  expect_same(small, model);
  expect_same(moved, "short");
  std::swap(small, moved);
  expect_same(moved, model);

  // Most of the text goes: the nodes stay in their own storage above 1 MiB
  // and go back to the heap below.
  moved.remove(kMiB, model.size() - kMiB / 2);
  model.erase(kMiB, model.size() - kMiB / 2 - kMiB);
  expect_same(moved, model);
  edit(moved, model, rng, 12);
  moved.remove(100, kMiB);
  model.erase(100, kMiB - 100);
  expect_same(moved, model);
  edit(moved, model, rng, 12);
  expect_same(moved, model);
}

TEST(RopeStorage, BuiltLargeFromText) {
  std::mt19937 rng(8);
  std::string model = ascii_text(rng, 5 * kMiB);
  Rope rope(model);
  expect_same(rope, model);
  edit(rope, model, rng, 20);
  Rope other("x");
  other = rope;
  rope.remove(0, model.size());
  expect_same(rope, "");
  expect_same(other, model);
  edit(other, model, rng, 12);
  expect_same(other, model);

  // Three quarters of the storage fall free, the text still above 1 MiB:
  // the nodes are packed into smaller storage.
  other.remove(kMiB / 4, model.size() - kMiB);
  model.erase(kMiB / 4, model.size() - kMiB - kMiB / 4);
  expect_same(other, model);
  edit(other, model, rng, 12);
  expect_same(other, model);
}

}  // namespace
