// The styles of one layout being built: defaults for the whole text and
// properties on byte ranges, in the order they were pushed. Where ranges of
// one property overlap, the one pushed later wins.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "mirvane/text/span.hpp"

namespace mirvane::text {

namespace prop {
struct Size {
  float px;
};
struct Weight {
  float value;
};
struct Italic {
  bool on;
};
// A comma-separated family list, or a generic family ("sans-serif",
// "monospace", "emoji").
struct Family {
  std::string list;
};
struct Brush {
  RunBrush brush;
};
struct Underline {
  bool on;
};
struct Strikethrough {
  bool on;
};
struct LetterSpacing {
  float px;
};
// Line height in pixels: the line-height factor times the size in force.
struct LineHeight {
  float px;
};
struct Features {
  std::string text;
};
struct Variations {
  std::string text;
};
// Font width as a fraction of normal (1.0).
struct Width {
  float ratio;
};
}  // namespace prop

using Property = std::variant<prop::Size, prop::Weight, prop::Italic, prop::Family, prop::Brush,
                              prop::Underline, prop::Strikethrough, prop::LetterSpacing,
                              prop::LineHeight, prop::Features, prop::Variations, prop::Width>;

class RichBuilder {
 public:
  explicit RichBuilder(std::size_t text_len) : len_(text_len) {}

  std::size_t text_len() const { return len_; }
  void push_default(Property p) { push(std::move(p), 0, len_); }
  // A range that is empty, reversed or reaches past the text is ignored.
  void push(Property p, std::size_t start, std::size_t end) {
    if (start < end && end <= len_) pushed_.push_back({std::move(p), start, end});
  }

  struct Range {
    Property p;
    std::size_t start, end;
  };
  // Per property kind, disjoint ranges in text order with the value that won
  // there.
  std::vector<Range> resolve() const;

 private:
  std::size_t len_;
  std::vector<Range> pushed_;
};

}  // namespace mirvane::text
