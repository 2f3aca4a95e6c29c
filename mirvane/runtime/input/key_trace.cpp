/*
 * Renders a key event as one debug-style line and hands it to the notice writer. write_trace
 * stamps the time and calls trace_line, which uses trace_key for the logical key and quoted for
 * text.
 */
#include "mirvane/runtime/input/key_trace.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::keys {

namespace {

// Quoted with the escapes a debug rendering uses; the text is well-formed
// (the platform's text is checked where it enters).
std::string quoted(std::string_view s, char quote) {
  std::string r(1, quote);
  for (const char32_t c : platform::utf8::decode_all(s)) {
    // Only the quote in use is escaped, so an apostrophe inside double quotes stays as it is.
    if (c == static_cast<char32_t>(quote) || c == U'\\') {
      r += '\\';
      platform::utf8::append(r, c);
    } else if (c == U'\n') {
      r += "\\n";
    } else if (c == U'\r') {
      r += "\\r";
    } else if (c == U'\t') {
      r += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      r += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      platform::utf8::append(r, c);
    }
  }
  r += quote;
  return r;
}

}  // namespace

bool trace_from_value(const char* valor) noexcept {
  if (valor == nullptr) return false;
  const std::string_view v(valor);
  // Only the exact text "0" turns the trace off; "00" or "false" leaves it on.
  return v != "0" && platform::utf8::is_valid(v);
}

bool trace_enabled() noexcept {
  static const bool on = [] {
    const auto v = platform::environment::variable("MIRVANE_DEBUG_KEY");
    // The pointer is valid for this call because v still owns the string.
    return trace_from_value(v ? v->c_str() : nullptr);
  }();
  return on;
}

std::string trace_key(const input::PlatformKeyEvent& k) {
  // The order decides the label: a character hides any platform name, and a name hides a dead key.
  if (const std::string* c = k.key.character()) return "Character(" + quoted(*c, '"') + ")";
  const PlatformName n = platform_name(k.code);
  if (n.name) return "Named(" + *n.name + ")";
  if (n.dead) {
    if (!n.dead_character) return "Dead(None)";
    std::string s;
    platform::utf8::append(s, *n.dead_character);
    return "Dead(Some(" + quoted(s, '\'') + "))";
  }
  // For an X keysym the hardware code is shown instead of the keysym; other code spaces show the
  // code itself.
  return fmt::format("Unidentified({})", k.code.space == kXKeysym ? k.code.hardware : k.code.code);
}

std::string trace_line(std::uint64_t t_ms, const input::PlatformKeyEvent& t,
                       const input::Modifiers& mods) {
  const std::string texto = t.text ? "Some(" + quoted(*t.text, '"') + ")" : "None";
  return fmt::format(
      "mirvane-key: t={} state={} repeat={} logical={} text={} text_all_mods=None mods={}", t_ms,
      input::name(t.state), t.repeat, trace_key(t), texto,
      input::debug(std::optional<input::Modifiers>(mods)));
}

void write_trace(const input::PlatformKeyEvent& t, const input::Modifiers& mods) {
  const auto desde = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(desde).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value, so
  // it becomes 0. The line goes in as an argument because its own braces would otherwise be parsed
  // as format fields.
  platform::aviso::write("{}", trace_line(ms > 0 ? static_cast<std::uint64_t>(ms) : 0, t, mods));
}

}  // namespace mirvane::runtime::keys
