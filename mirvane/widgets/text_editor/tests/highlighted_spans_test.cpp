/*
 * Checks that highlighting kept up to date from recorded edits equals highlighting done from
 * nothing. An edit made by replace_selection changes the buffer, registrar_edicion queues it, and
 * highlighted_spans uses up the queue and stores its result in a cache for one language. An edit
 * has to be registered before the next request, or the trees would no longer match the text. The
 * syntax trees belong to the thread, so the editors in a test share them.
 */
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <vector>

#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
namespace ops = mirvane::widgets::text_editor_core::ops;
namespace h = mirvane::widgets::text_editor_core::highlight;
using h::Language;
using h::SpanKind;
using st::EditorState;
using Lines = h::LineSpans;

// A fresh highlight on a thread of its own, whose trees start empty.
Lines fresh(Language language, const std::string& text) {
  // The async policy forces a new thread; a deferred call would run on the caller's thread and
  // reuse its trees. Waiting for the result keeps the captured references valid.
  return std::async(std::launch::async, [&] { return h::Highlighter{language}.highlight(text); })
      .get();
}

TEST(HighlightedSpans, TextGivesNothingAndTouchesNothing) {
  EditorState s;
  s.set_text("a\nb");
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "x"));
  EXPECT_TRUE(s.highlighted_spans(Language::Text).empty());
  // Plain text leaves the edit in the queue, where a later request for a real language still finds
  // it.
  EXPECT_EQ(s.pending_edits()->edits.size(), 1U);
  EXPECT_FALSE(s.highlight_cache()->has_value());
  EXPECT_EQ(h::Highlighter{Language::Text}.highlight("a\nb"), h::plain_lines("a\nb"));
}

TEST(HighlightedSpans, CachedUntilAnEditOrAnotherLanguage) {
  EditorState s;
  s.set_text("fn main() {}\n");
  const Lines first = s.highlighted_spans(Language::Rust);
  EXPECT_EQ(first, fresh(Language::Rust, s.text()));
  ASSERT_TRUE(s.highlight_cache()->has_value());
  // A hit shares the cache: tamper with it to see that nothing recomputes.
  auto tampered = first.to_vectors();
  tampered[0][0].kind = SpanKind::Constant;
  (*s.highlight_cache())->spans = Lines::from_vectors(tampered);
  EXPECT_EQ(s.highlighted_spans(Language::Rust).spans_of(0).front().kind, SpanKind::Constant);
  // The cache holds one language at a time, so Python replaces the Rust entry, and "fn" is a mere
  // identifier there. Going back to Rust computes again, which also removes the altered span.
  EXPECT_EQ(s.highlighted_spans(Language::Python).spans_of(0).front().kind, SpanKind::Identifier);
  EXPECT_EQ((*s.highlight_cache())->language, Language::Python);
  EXPECT_EQ(s.highlighted_spans(Language::Rust), first);
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "x"));
  EXPECT_EQ(s.highlighted_spans(Language::Rust), fresh(Language::Rust, s.text()));
  EXPECT_TRUE(s.pending_edits()->edits.empty());
}

TEST(HighlightedSpansDeathTest, NestedCallAborts) {
  EditorState s;
  s.set_text("x");
  // The value returned by highlight_cache keeps hold of the cache while it lives. Asking for spans
  // in that time must abort with a message; release it first.
  EXPECT_DEATH(
      {
        auto held = s.highlight_cache();
        (void)s.highlighted_spans(Language::Json);
      },
      "taken twice");
}

// Random edits, highlighting now and then: the incremental result always
// equals a fresh one, also with a second editor sharing the thread's trees.
TEST(HighlightedSpans, IncrementalEqualsFresh) {
  std::mt19937 rng(31);
  // The pieces open and close comments, strings and brackets and split or join CR LF, so a small
  // edit can change spans far away.
  const std::vector<std::string> pieces = {
      "fn ",  "x", "(",   ")", "{", "}", "\n", "\r\n", "\"", "/*", "*/",   "// c",   " ",
      "let ", "é", "Foo", "1", ";", "'", "\r", "def ", ":",  "#",  "    ", "\"\"\"", "\f"};
  for (const Language language : {Language::Rust, Language::Python}) {
    EditorState a;
    EditorState b;
    a.set_text("fn main() {\n    let x = 1;\n}\n");
    b.set_text("def f(x):\n    return x\n");
    for (int round = 0; round < 60; ++round) {
      EditorState& s = (rng() % 3 == 0) ? b : a;
      const std::size_t lines = s.buffer.len_lines();
      const std::size_t line = rng() % lines;
      s.set_caret_at(line, rng() % (s.buffer.line_len_chars(line) + 1));
      if (rng() % 4 == 0) {
        // An anchor on a random line turns the caret into a selection, so the edit may remove
        // several lines.
        const std::size_t l2 = rng() % lines;
        s.cursor.anchor = mirvane::widgets::text_editor_core::cursor::Pos{l2, 0};
      }
      s.registrar_edicion(
          ops::replace_selection(s.buffer, s.cursor, pieces[rng() % pieces.size()]));
      // Skipping about half of the rounds lets several edits pile up before one request.
      if (rng() % 2 == 0) {
        const Language other = rng() % 3 == 0 ? Language::Json : language;
        ASSERT_EQ(s.highlighted_spans(other), fresh(other, s.text())) << round;
      }
    }
    EXPECT_EQ(a.highlighted_spans(language), fresh(language, a.text()));
    EXPECT_EQ(b.highlighted_spans(language), fresh(language, b.text()));
  }
}

TEST(HighlightedSpans, CopiesDoNotShareTrees) {
  EditorState a;
  a.set_text("fn f() {}\n");
  (void)a.highlighted_spans(Language::Rust);
  // The copy is taken after highlighting, when trees already exist, and then both editors change
  // in different ways.
  EditorState copy = a;
  copy.registrar_edicion(ops::replace_selection(copy.buffer, copy.cursor, "/* x"));
  EXPECT_EQ(copy.highlighted_spans(Language::Rust), fresh(Language::Rust, copy.text()));
  a.registrar_edicion(ops::replace_selection(a.buffer, a.cursor, "fn g() {}"));
  EXPECT_EQ(a.highlighted_spans(Language::Rust), fresh(Language::Rust, a.text()));
}

TEST(HighlightedSpans, DroppedQueueParsesAfresh) {
  EditorState s;
  s.set_text("fn f() {}\n");
  (void)s.highlighted_spans(Language::Rust);
  // The loop runs one time more than the queue's limit, so the queue overflows and the next
  // request must parse the whole text.
  for (std::size_t i = 0; i <= st::EditQueue::kMaxEdits; ++i) {
    s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, i % 7 == 0 ? "\n" : "a"));
  }
  EXPECT_TRUE(s.pending_edits()->tree_stale);
  EXPECT_EQ(s.highlighted_spans(Language::Rust), fresh(Language::Rust, s.text()));
  EXPECT_FALSE(s.pending_edits()->tree_stale);
}

}  // namespace
