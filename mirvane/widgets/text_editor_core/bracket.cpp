#include "mirvane/widgets/text_editor_core/bracket.hpp"

#include <cstddef>

namespace mirvane::widgets::text_editor_core::bracket {

namespace {

struct Kind {
  char32_t open;
  char32_t close;
};

constexpr Kind kKinds[] = {{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}};

// The bracket's kind and whether it opens.
std::optional<std::pair<Kind, bool>> classify(std::optional<char32_t> c) {
  if (!c) return std::nullopt;
  for (const Kind& k : kKinds) {
    if (*c == k.open) return std::pair{k, true};
    if (*c == k.close) return std::pair{k, false};
  }
  return std::nullopt;
}

// The partner at depth 1: forward from `from` to the end for a closing
// bracket, or backward from `from` down to offset 0 for an opening one.
// Only brackets of the same kind count.
std::optional<std::size_t> scan(const buffer::Buffer& b, Kind k, std::size_t from, bool forward) {
  const char32_t same = forward ? k.open : k.close;
  const char32_t partner = forward ? k.close : k.open;
  const std::size_t n = b.len_chars();
  std::size_t depth = 1;
  for (std::size_t i = from; forward ? i < n : i != static_cast<std::size_t>(-1);
       forward ? ++i : --i) {
    const char32_t c = *b.char_at(i);
    if (c == same) {
      ++depth;
    } else if (c == partner) {
      if (depth == 1) return i;
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<cursor::Pos, cursor::Pos>> find_bracket_pair(const buffer::Buffer& b,
                                                                     const cursor::Cursor& c) {
  const std::size_t off = b.pos_to_offset(c.caret);
  auto pair_of = [&](std::size_t at, std::size_t partner) {
    return std::pair{b.offset_to_pos(at), b.offset_to_pos(partner)};
  };

  // 1. The bracket at the caret.
  if (const auto at = classify(b.char_at(off))) {
    const auto [kind, opens] = *at;
    std::optional<std::size_t> partner;
    if (opens) {
      partner = scan(b, kind, off + 1, true);
    } else if (off > 0) {
      partner = scan(b, kind, off - 1, false);
    }
    if (partner) return pair_of(off, *partner);
  }
  // 2. The bracket just before it; a closing one at offset 0 has nothing
  // before it to scan.
  if (off == 0) return std::nullopt;
  const auto before = classify(b.char_at(off - 1));
  if (!before) return std::nullopt;
  const auto [kind, opens] = *before;
  std::optional<std::size_t> partner;
  if (opens) {
    partner = scan(b, kind, off, true);
  } else if (off >= 2) {
    partner = scan(b, kind, off - 2, false);
  }
  if (!partner) return std::nullopt;
  return pair_of(off - 1, *partner);
}

}  // namespace mirvane::widgets::text_editor_core::bracket
