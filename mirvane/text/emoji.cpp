#include "mirvane/text/emoji.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/utf8/utf8.hpp"

namespace mirvane::text {

namespace emoji {
namespace {
struct CodeRange {
  char32_t lo, hi;
};
constexpr std::array<CodeRange, 81> PRESENTATION = {{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9AF}, {0x1F9B4, 0x1F9FF}, {0x1FA70, 0x1FA7C},
    {0x1FA80, 0x1FA89}, {0x1FA8F, 0x1FAC6}, {0x1FACE, 0x1FADC}, {0x1FADF, 0x1FAE9},
    {0x1FAF0, 0x1FAF8},
}};
}  // namespace

bool presentacion_emoji(char32_t c) {
  const auto* it = std::upper_bound(PRESENTATION.begin(), PRESENTATION.end(), c,
                                    [](char32_t v, const CodeRange& r) { return v < r.lo; });
  return it != PRESENTATION.begin() && c <= (it - 1)->hi;
}
}  // namespace emoji

namespace {

// Every emoji character, and both presentation selectors, take three or four
// bytes in UTF-8 with a lead byte of 0xE2 or more.
bool may_have_emoji(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0xE2) return true;
  return false;
}

enum class Presentation { None, Default, Text, Emoji };

struct Close {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

}  // namespace

EmojiRanges rangos_emoji(std::string_view text) {
  EmojiRanges out;
  if (!may_have_emoji(text)) return out;
  // ICU takes the length as a 64-bit count; texts are bounded by the caller
  // to what fits.
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
  if (U_FAILURE(err)) return out;
  std::unique_ptr<UBreakIterator, Close> bi(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err));
  if (U_FAILURE(err) || !bi) {
    utext_close(ut);
    return out;
  }
  ubrk_setUText(bi.get(), ut, &err);
  if (U_FAILURE(err)) {
    utext_close(ut);
    return out;
  }
  int32_t inicio = ubrk_first(bi.get());
  for (int32_t fin = ubrk_next(bi.get()); fin != UBRK_DONE;
       inicio = fin, fin = ubrk_next(bi.get())) {
    const auto a = static_cast<std::size_t>(inicio), b = static_cast<std::size_t>(fin);
    // A cluster off the character grid (invalid input) is passed over.
    if (b <= a || b > text.size() || !platform::utf8::is_boundary(text, a) ||
        !platform::utf8::is_boundary(text, b))
      continue;
    // Clusters of one byte are ASCII: never emoji.
    if (b - a == 1) continue;
    // The cluster's emoji status: its first character's, then what a
    // variation selector asks for.
    Presentation presentation = Presentation::None;
    bool any_default = false;
    std::size_t i = a;
    bool first = true;
    while (i < b) {
      const auto read = platform::utf8::decode(text, i);
      if (!read) continue;
      const auto c = static_cast<UChar32>(*read);
      if (first) {
        first = false;
        if (u_hasBinaryProperty(c, UCHAR_EMOJI)) presentation = Presentation::Default;
      }
      if (c == 0xFE0F)
        presentation = Presentation::Emoji;
      else if (c == 0xFE0E && presentation != Presentation::Emoji)
        presentation = Presentation::Text;
      if (emoji::presentacion_emoji(static_cast<char32_t>(c))) any_default = true;
    }
    // An emoji range: emoji presentation asked for, or the default one of a
    // character shown as emoji by default.
    const bool es_emoji = presentation == Presentation::Emoji ||
                          (presentation == Presentation::Default && any_default);
    if (!es_emoji) continue;
    // Adjacent ranges merge.
    if (!out.empty() && out.back().second == a)
      out.back().second = b;
    else
      out.emplace_back(a, b);
  }
  utext_close(ut);
  return out;
}

void empujar_familia_emoji(RichBuilder& builder, std::string_view text) {
  for (const auto& [a, b] : rangos_emoji(text)) builder.push(prop::Family{EMOJI_FAMILY}, a, b);
}

}  // namespace mirvane::text
