/*
 * Interprets three kinds of settings text against fixed tables: accents, palette slots and themes.
 * An accent is trimmed, then tried as a word without a colour of its own, as a name in kAcentos
 * and as hex digits. accent_hex formats what accent_rgb finds, while validate_accent accepts the
 * same values but answers with a message. Nothing here keeps state.
 */
#include "vimo/config/accent.hpp"

#include <array>
#include <cstdio>

#include "vimo/config/texto_p.hpp"

namespace vimo::config {
namespace {

struct AcentoNombrado {
  std::string_view nombre;
  Rgb color;
};

constexpr std::array<AcentoNombrado, 5> kAcentos{{
    {"lorendai", {110, 140, 220}},
    {"pelotrin", {185, 201, 232}},
    {"dusaro", {232, 201, 122}},
    {"mestu", {232, 155, 110}},
    {"ombraliv", {143, 181, 140}},
}};

constexpr std::array<std::string_view, 16> kRanuras{
    "bg_app",         "bg_panel",  "bg_panel_alt",    "bg_input",
    "bg_input_focus", "bg_button", "bg_button_hover", "bg_selected",
    "bg_row_hover",   "fg_text",   "fg_muted",        "fg_placeholder",
    "fg_destructive", "border",    "border_focus",    "accent"};

// `clave` must be lower case and at most 16 bytes long, or canonical_theme_name can never match
// it.
struct Tema {
  std::string_view clave;
  std::string_view canonico;
};

constexpr std::array<Tema, 7> kTemas{{
    {"dark", "Dark"},
    {"light", "Light"},
    {"aurora", "Aurora"},
    {"sunset", "Sunset"},
    {"quessa", "Quessa"},
    {"brelith", "Brelith"},
    {"brelith-light", "Brelith Light"},
}};

int digito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both characters must already have passed digito: its -1 would silently give a wrong byte.
// 'F','F' gives 15 * 16 + 15 = 255.
std::uint8_t par(char alto, char bajo) {
  return static_cast<std::uint8_t>(digito(alto) * 16 + digito(bajo));
}

}  // namespace

std::optional<Rgb> parse_hex_rgb(std::string_view text) {
  std::string_view s = detail::recortar(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  for (char c : s) {
    if (digito(c) < 0) return std::nullopt;
  }
  if (s.size() == 6) return Rgb{par(s[0], s[1]), par(s[2], s[3]), par(s[4], s[5])};
  // Each short digit is doubled: "#8cf" gives 0x88, 0xCC, 0xFF, that is 136, 204, 255.
  if (s.size() == 3) return Rgb{par(s[0], s[0]), par(s[1], s[1]), par(s[2], s[2])};
  return std::nullopt;
}

std::optional<Rgb> accent_rgb(std::string_view accent) {
  const std::string_view s = detail::recortar(accent);
  if (s == "default" || s == "gradient") return std::nullopt;
  for (const auto& a : kAcentos) {
    if (a.nombre == s) return a.color;
  }
  return parse_hex_rgb(s);
}

std::optional<std::string> accent_hex(std::string_view accent) {
  const auto c = accent_rgb(accent);
  if (!c) return std::nullopt;
  // Exactly '#', six digits and the terminating zero. {110, 140, 220} becomes "#6E8CDC".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c->r, c->g, c->b);
  return std::string(buf);
}

bool accent_is_gradient(std::string_view accent) { return detail::recortar(accent) == "gradient"; }

platform::Result<void, std::string> validate_accent(std::string_view accent) {
  const std::string_view s = detail::recortar(accent);
  // accent_rgb cannot decide this alone: it returns nothing both for these two words and for
  // unknown text.
  if (s == "default" || s == "gradient" || parse_hex_rgb(s)) return {};
  for (const auto& a : kAcentos) {
    if (a.nombre == s) return {};
  }
  // Built from kAcentos, so a new accent appears in the message without further edits.
  std::string palabras = "default";
  for (const auto& a : kAcentos) {
    palabras += '|';
    palabras += a.nombre;
  }
  palabras += "|gradient";
  return platform::Err("accent inválido: " + std::string(s) + " (usar " + palabras +
                       " o un hex #RRGGBB)");
}

bool is_palette_slot(std::string_view text) {
  const std::string_view s = detail::recortar(text);
  for (std::string_view r : kRanuras) {
    if (r == s) return true;
  }
  return false;
}

std::optional<std::string_view> canonical_theme_name(std::string_view text) {
  // Themes are few and short; anything longer than the longest name is no theme.
  if (text.size() > 16) return std::nullopt;
  std::string bajo(text);
  for (char& c : bajo) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& t : kTemas) {
    // The view points into the constant table, not into the local copy, so it stays valid after
    // the return.
    if (t.clave == bajo) return t.canonico;
  }
  return std::nullopt;
}

}  // namespace vimo::config
