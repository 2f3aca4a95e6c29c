/*
 * Finds a plain text's layout by the exact bits of its inputs and calls layout_node_text only on a
 * miss. Each entry carries the number of the last frame that used it, and begin_frame advances the
 * counter and drops the entries left behind. A lookup first compares typesetter and font
 * generation, so stale layouts are gone before the table is searched.
 */
#include "mirvane/paint/text_memo.hpp"

#include <xxhash.h>

#include <bit>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mirvane/paint/paint.hpp"

namespace mirvane::paint {

namespace {
// Bits keep equality and hash in step: 0.0 and -0.0 are different keys, and a NaN matches itself,
// which a float comparison would deny.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
}  // namespace

std::size_t TextMemo::Hash::operator()(const Key& k) const {
  // The texts beside the main one are nearly always empty.
  std::uint64_t h = XXH3_64bits(k.text.data(), k.text.size());
  if (!k.features.empty()) h = XXH3_64bits_withSeed(k.features.data(), k.features.size(), h);
  if (!k.variations.empty()) h = XXH3_64bits_withSeed(k.variations.data(), k.variations.size(), h);
  if (k.family) h = XXH3_64bits_withSeed(k.family->data(), k.family->size(), h);
  // Lengths and presence flags separate keys whose chained hash agrees, such as the same string in
  // features or in variations. An empty family counts as 1, an absent one as 0.
  const std::uint32_t words[] = {
      static_cast<std::uint32_t>(k.text.size()),
      static_cast<std::uint32_t>(k.features.size()),
      static_cast<std::uint32_t>(k.variations.size()),
      k.family ? static_cast<std::uint32_t>(k.family->size()) + 1u : 0u,
      k.width.has_value() ? 1u : 0u,
      k.width.value_or(0),
      k.max_lines.has_value() ? 1u : 0u,
      k.max_lines.value_or(0),
      k.size,
      k.weight,
      k.line_height,
      k.letter_spacing,
      k.word_spacing,
      k.font_width,
      static_cast<std::uint32_t>(k.italic | k.underline << 1 | k.strikethrough << 2 |
                                 k.break_anywhere << 3 | k.ellipsis << 4 | k.align << 8)};
  return static_cast<std::size_t>(XXH3_64bits_withSeed(words, sizeof words, h));
}

void TextMemo::begin_frame() {
  // Texts the frame before did not paint have been gone for a whole frame.
  ++frame_;
  // In frame 5 an entry used in frame 4 stays (4 + 1 < 5 is false) and one from frame 3 goes.
  std::erase_if(table_, [&](const auto& e) { return e.second.frame + 1 < frame_; });
}

void TextMemo::clear() { table_.clear(); }

void TextMemo::reset_for(const text::TypesetterParley& ts) {
  // Both must match, since two typesetters can have equal generations.
  if (typesetter_ == &ts && font_generation_ == ts.font_generation()) return;
  clear();
  typesetter_ = &ts;
  font_generation_ = ts.font_generation();
}

text::Layout TextMemo::plain(text::TypesetterParley& ts, const view::TextSpec& t, float box_w) {
  reset_for(ts);
  Key k;
  k.text = t.text;
  k.features = t.features;
  k.variations = t.variations;
  k.family = t.family;
  // Without wrapping the width stays unset, so boxes of different widths share one entry.
  if (!t.no_wrap) k.width = bits(paint::text_layout_width(box_w));
  k.max_lines = t.max_lines;
  k.size = bits(t.size);
  k.weight = bits(t.weight);
  k.line_height = bits(t.line_height);
  k.letter_spacing = bits(t.letter_spacing);
  k.word_spacing = bits(t.word_spacing);
  k.font_width = bits(t.font_width);
  k.italic = t.italic;
  k.underline = t.underline;
  k.strikethrough = t.strikethrough;
  k.break_anywhere = t.break_anywhere;
  k.ellipsis = t.ellipsis;
  k.align = t.align;
  if (auto it = table_.find(k); it != table_.end()) {
    ++hits_;
    // Renewing the stamp carries the entry through the next begin_frame.
    it->second.frame = frame_;
    return it->second.layout;
  }
  text::Layout l = paint::layout_node_text(ts, t, box_w);
  table_.emplace(std::move(k), Entry{l, frame_});
  return l;
}

}  // namespace mirvane::paint
