// The plain texts painted in the last frame, kept with their layouts so the
// next frame draws an unchanged text without asking the typesetter again.
// A canvas paints far more texts per frame than the typesetter's shape cache
// holds; this memo lives in the painter's retained data and keeps exactly the
// texts of the frame before, however many there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "mirvane/text/layout.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::paint {

class TextMemo {
 public:
  // Starts a frame: the texts of the frame before stay findable; older ones
  // are dropped.
  void begin_frame();
  void clear();

  // The layout `paint::layout_node_text` gives for a plain text (no spans,
  // no runs) in a box `box_w` wide: the one of the last two frames when the
  // same text, style and width were painted with the same fonts, else a new
  // one from `ts`.
  text::Layout plain(text::TypesetterParley& ts, const view::TextSpec& t, float box_w);

  std::size_t size() const { return table_.size(); }
  std::uint64_t hits() const { return hits_; }

  // Every input of the layout; floats as their bit patterns, as the shape
  // cache compares them.
  struct Key {
    std::string text, features, variations;
    std::optional<std::string> family;
    std::optional<std::uint32_t> width;
    std::optional<unsigned> max_lines;
    std::uint32_t size = 0, weight = 0, line_height = 0, letter_spacing = 0, word_spacing = 0,
                  font_width = 0;
    bool italic = false, underline = false, strikethrough = false, break_anywhere = false,
         ellipsis = false;
    std::uint8_t align = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

 private:
  struct Hash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    text::Layout layout;
    std::uint64_t frame;  // the last frame that painted it
  };
  // Layouts made by another typesetter, or before its fonts changed, are
  // never served.
  void reset_for(const text::TypesetterParley& ts);

  std::unordered_map<Key, Entry, Hash> table_;
  std::uint64_t frame_ = 0;
  const text::TypesetterParley* typesetter_ = nullptr;
  std::uint64_t font_generation_ = 0;
  std::uint64_t hits_ = 0;
};

}  // namespace mirvane::paint
