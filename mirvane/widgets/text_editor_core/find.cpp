#include "mirvane/widgets/text_editor_core/find.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::find {

namespace {

// A match with its place in bytes of the searched text as well.
struct Found {
  std::size_t start_byte = 0;
  std::size_t end_byte = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

// Lower-cased one code point at a time: the character count stays, the
// byte count may not. Valid UTF-8 in, valid UTF-8 out.
std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++i;
      continue;
    }
    const char32_t one = platform::utf8::decode(s, i).value_or(platform::utf8::kReplacement);
    platform::utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(one))));
  }
  return out;
}

// Matches of the (already folded) needle in the (already folded) text, with
// positions in bytes and in characters of that text.
std::vector<Found> scan(std::string_view hay, std::string_view needle) {
  std::vector<Found> out;
  if (needle.empty() || needle.size() > hay.size()) return out;
  const std::size_t needle_chars = platform::utf8::count(needle);
  std::size_t scan_at = 0;
  std::size_t counted_to = 0;
  std::size_t chars_before = 0;
  while (true) {
    const std::size_t b = hay.find(needle, scan_at);
    if (b == std::string_view::npos) break;
    chars_before += platform::utf8::count(hay.substr(counted_to, b - counted_to));
    counted_to = b;
    out.push_back({b, b + needle.size(), chars_before, chars_before + needle_chars});
    scan_at = b + needle.size();
  }
  return out;
}

std::vector<Found> found(const std::string& text, const FindQuery& q) {
  if (q.needle.empty()) return {};
  const std::string needle = platform::utf8::repair(q.needle);
  if (q.case_sensitive) return scan(text, needle);
  std::vector<Found> f = scan(lower(text), lower(needle));
  if (f.empty()) return f;
  // The folded copy's bytes differ from the text's; walk the text once to
  // put each match's bytes back in the text's own terms.
  std::size_t byte = 0;
  std::size_t chars = 0;
  auto advance_to = [&](std::size_t target) {
    while (chars < target && byte < text.size()) {
      byte = platform::utf8::next_boundary(text, byte);
      ++chars;
    }
    return byte;
  };
  for (Found& m : f) {
    m.start_byte = advance_to(m.start);
    m.end_byte = advance_to(m.end);
  }
  return f;
}

std::optional<std::size_t> next_index(const std::vector<Match>& m, std::size_t caret) {
  if (m.empty()) return std::nullopt;
  const auto it =
      std::find_if(m.begin(), m.end(), [&](const Match& x) { return x.first >= caret; });
  return it == m.end() ? 0 : static_cast<std::size_t>(it - m.begin());
}

}  // namespace

std::vector<Match> all_matches(const Buffer& b, const FindQuery& q) {
  std::vector<Match> out;
  if (q.needle.empty()) return out;
  for (const Found& f : found(b.text(), q)) out.emplace_back(f.start, f.end);
  return out;
}

std::optional<std::pair<Pos, Pos>> find_next(const Buffer& b, const FindQuery& q, const Cursor& c) {
  const std::vector<Match> m = all_matches(b, q);
  const auto i = next_index(m, b.pos_to_offset(c.caret));
  if (!i) return std::nullopt;
  return std::pair{b.offset_to_pos(m[*i].first), b.offset_to_pos(m[*i].second)};
}

std::optional<std::pair<Pos, Pos>> find_prev(const Buffer& b, const FindQuery& q, const Cursor& c) {
  const std::vector<Match> m = all_matches(b, q);
  if (m.empty()) return std::nullopt;
  const std::size_t caret = b.pos_to_offset(c.caret);
  const auto it =
      std::find_if(m.rbegin(), m.rend(), [&](const Match& x) { return x.second < caret; });
  const Match& pick = it == m.rend() ? m.back() : *it;
  return std::pair{b.offset_to_pos(pick.first), b.offset_to_pos(pick.second)};
}

std::optional<EditDelta> replace_next(Buffer& b, const FindQuery& q, Cursor& c,
                                      std::string_view replacement) {
  const auto next = find_next(b, q, c);
  if (!next) return std::nullopt;
  c.anchor = next->first;
  c.caret = next->second;
  return ops::replace_selection(b, c, replacement);
}

std::optional<std::pair<EditDelta, std::size_t>> replace_all(Buffer& b, const FindQuery& q,
                                                             Cursor& c,
                                                             std::string_view replacement) {
  // Every match in the text; none, nothing to replace.
  std::string text = b.text();
  const std::vector<Found> f = found(text, q);
  if (f.empty()) return std::nullopt;
  const std::string with = platform::utf8::repair(replacement);
  // One edit over the region from the first match to the end of the last, the matches replaced in
  // it.
  const std::size_t region_start = f.front().start;
  const std::size_t region_bytes = f.back().end_byte - f.front().start_byte;
  std::string inserted;
  inserted.reserve(region_bytes + f.size() * with.size());
  std::size_t from = f.front().start_byte;
  for (const Found& m : f) {
    inserted.append(text, from, m.start_byte - from);
    inserted += with;
    from = m.end_byte;
  }
  // A span of most of the text is cut out of the copy in place, not copied
  // once more into fresh memory; a smaller one is copied, so that the undo
  // entry does not keep room for the whole text.
  std::string removed;
  if (2 * region_bytes >= text.size()) {
    text.erase(f.back().end_byte);
    text.erase(0, f.front().start_byte);
    removed = std::move(text);
  } else {
    removed = text.substr(f.front().start_byte, region_bytes);
  }
  // The region replaced in the buffer, the caret after it.
  const Cursor before = c;
  b.delete_range(region_start, f.back().end);
  b.insert(region_start, inserted);
  c.caret = b.offset_to_pos(region_start + platform::utf8::count(inserted));
  c.anchor.reset();
  c.preferred_col = c.caret.col;
  // One undo entry for the whole replacement.
  EditDelta d{before, c, std::move(removed), std::move(inserted), region_start};
  return std::pair{std::move(d), f.size()};
}

}  // namespace mirvane::widgets::text_editor_core::find
