/*
 * Renders a key event as one line of text for the key trace and decides whether the trace is on.
 * trazar reads the clock and hands the time to linea_de_traza, which builds the line without
 * writing it, using depuracion for the logical key and citado_seguro for the text. trazar does not
 * ask traza_activada itself, so the choice to trace is the caller's.
 */
#include "mirvane/ui/teclado/traza.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::ui::teclado {

namespace {

using input::PlatformKey;

// Quoted with the escapes a debug rendering uses; the text is valid UTF-8.
std::string citado(std::string_view s, char comilla) {
  // The quote passed in is the one that gets escaped: between double quotes an apostrophe stays
  // bare.
  std::string r(1, comilla);
  for (const char32_t c : platform::utf8::decode_all(s)) {
    if (c == static_cast<char32_t>(comilla) || c == U'\\') {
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
  r += comilla;
  return r;
}

// citado decodes its input as UTF-8, so invalid bytes are repaired first.
std::string citado_seguro(std::string_view s) {
  return platform::utf8::is_valid(s) ? citado(s, '"') : citado(platform::utf8::repair(s), '"');
}

// Gathers the lambdas' call operators into one overload set for std::visit; an alternative that no
// lambda accepts fails to compile.
template <class... F>
struct Sobrecarga : F... {
  using F::operator()...;
};
template <class... F>
Sobrecarga(F...) -> Sobrecarga<F...>;

}  // namespace

bool traza_por_valor(const char* valor) noexcept {
  // Null must be ruled out first: a string_view cannot be built from it.
  if (valor == nullptr) return false;
  const std::string_view v(valor);
  return v != "0" && platform::utf8::is_valid(v);
}

bool traza_activada() noexcept {
  // Read once, on the first call; later changes of the variable have no effect.
  static const bool on = [] {
    const auto v = platform::entorno::variable("MIRVANE_DEBUG_KEY");
    return traza_por_valor(v ? v->c_str() : nullptr);
  }();
  return on;
}

std::string depuracion(const PlatformKey& logica) {
  return std::visit(Sobrecarga{
                        [](const PlatformKey::Named& n) { return "Named(" + n.name + ")"; },
                        [](const PlatformKey::Characters& c) {
                          return "Character(" + citado_seguro(c.text) + ")";
                        },
                        [](const PlatformKey::Unidentified& u) {
                          return fmt::format("Unidentified({})", u.native_code);
                        },
                        [](const PlatformKey::Dead& d) -> std::string {
                          if (!d.character) return "Dead(None)";
                          std::string s;
                          platform::utf8::append(s, *d.character);
                          return "Dead(Some(" + citado(s, '\'') + "))";
                        },
                    },
                    logica.variant());
}

std::string linea_de_traza(std::uint64_t t_ms, const input::PlatformKeyEvent& t,
                           const input::Modifiers& mods) {
  const std::string texto = t.text ? "Some(" + citado_seguro(*t.text) + ")" : "None";
  return fmt::format(
      "mirvane-key: t={} state={} repeat={} logical={} text={} text_all_mods=None mods={}", t_ms,
      input::name(t.state), t.repeat, depuracion(t.logical), texto,
      input::debug(std::optional<input::Modifiers>(mods)));
}

void trazar(const input::PlatformKeyEvent& t, const input::Modifiers& mods) {
  const auto desde = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(desde).count();
  // A clock set before 1970 gives a negative count, written as 0 instead of wrapping to a huge
  // value.
  platform::aviso::write("{}",
                         linea_de_traza(ms > 0 ? static_cast<std::uint64_t>(ms) : 0, t, mods));
}

}  // namespace mirvane::ui::teclado
