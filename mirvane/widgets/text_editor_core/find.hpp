// Plain-text search over the buffer: every match, the next or previous one
// from a cursor with wrap-around, and replacing one match or all of them.
// Matches are (start, end) character offsets, in text order, never
// overlapping; a needle matches across line breaks too.
//
// A case-insensitive search lower-cases the text and the needle one code
// point at a time (the simple Unicode mapping), so every character keeps its
// place and positions found in the lower-cased copy are positions in the
// buffer: U+0130 matches "i" and U+1E9E matches U+00DF, one character each.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace mirvane::widgets::text_editor_core::find {

using buffer::Buffer;
using cursor::Cursor;
using cursor::Pos;
using ops::EditDelta;

struct FindQuery {
  std::string needle;  // ill-formed UTF-8 is searched as its repaired form
  bool case_sensitive = true;

  friend bool operator==(const FindQuery&, const FindQuery&) = default;
};

using Match = std::pair<std::size_t, std::size_t>;

// Empty for an empty needle.
std::vector<Match> all_matches(const Buffer& b, const FindQuery& q);
// The first match starting at or after the caret, else the first one.
std::optional<std::pair<Pos, Pos>> find_next(const Buffer& b, const FindQuery& q, const Cursor& c);
// The last match ending strictly before the caret, else the last one.
std::optional<std::pair<Pos, Pos>> find_prev(const Buffer& b, const FindQuery& q, const Cursor& c);
// Selects the next match and replaces it; the caret ends after the
// replacement.
std::optional<EditDelta> replace_next(Buffer& b, const FindQuery& q, Cursor& c,
                                      std::string_view replacement);
// Every match replaced in one change of the span from the first match to the
// last, so one undo restores them all; with the number of matches. The delta
// records the replacement as the buffer holds it (ill-formed UTF-8 repaired).
std::optional<std::pair<EditDelta, std::size_t>> replace_all(Buffer& b, const FindQuery& q,
                                                             Cursor& c,
                                                             std::string_view replacement);

}  // namespace mirvane::widgets::text_editor_core::find
