/*
 * Turns key and modifier values into text, and the framework's logical keys into Key. One table of
 * names, indexed by NamedKey's ordinal, serves both directions: nombre reads it by position and
 * tecla_de_winit searches it for a match, so its order must follow the enum's. The depuracion
 * functions build a debug string field by field, the optional form wrapping the plain one.
 */
#include "mirvane/entrada/tecla.hpp"

#include <array>

#include "mirvane/entrada/sobrecarga_p.hpp"

namespace mirvane::entrada {

namespace {

// Indexed by ordinal.
constexpr std::array<std::string_view, kNamedKeyCount> kNombres = {
    "Enter",      "Escape", "Backspace", "Tab",      "Space",   "Delete",    "Insert",
    "Home",       "End",    "PageUp",    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft",
    "ArrowRight", "Shift",  "Control",   "Alt",      "Meta",    "CapsLock",  "F1",
    "F2",         "F3",     "F4",        "F5",       "F6",      "F7",        "F8",
    "F9",         "F10",    "F11",       "F12",      "Other",
};

// campo carries its own separator, so the fields after the first are passed with a leading comma.
void anadir_campo(std::string& s, std::string_view campo, bool valor) {
  s += campo;
  s += valor ? ": true" : ": false";
}

}  // namespace

// The index is not checked: key must be a real enumerator, with an ordinal below kNamedKeyCount.
std::string_view nombre(NamedKey key) noexcept { return kNombres[static_cast<std::size_t>(key)]; }

std::string_view nombre(KeyState state) noexcept {
  switch (state) {
    case KeyState::Pressed:
      return "Pressed";
    case KeyState::Released:
      return "Released";
  }
  return "Pressed";  // unreachable for a valid value
}

std::optional<NamedKey> Key::named() const noexcept {
  if (const auto* n = std::get_if<Named>(&v_)) return n->key;
  return std::nullopt;
}

std::string depuracion(const Modifiers& m) {
  std::string s = "Modifiers { ";
  anadir_campo(s, "shift", m.shift);
  anadir_campo(s, ", ctrl", m.ctrl);
  anadir_campo(s, ", alt", m.alt);
  anadir_campo(s, ", meta", m.meta);
  s += " }";
  return s;
}

std::string depuracion(const std::optional<Modifiers>& m) {
  if (!m) return "None";
  return "Some(" + depuracion(*m) + ")";
}

Key tecla_de_winit(const TeclaLogica& tecla) {
  return std::visit(
      detail::Sobrecarga{
          [](const TeclaLogica::Nombrada& n) -> Key {
            // The table's names are exactly the framework's own, but for Other, which
            // is no key of the library's list.
            for (std::size_t i = 0; i + 1 < kNamedKeyCount; ++i)
              if (kNombres[i] == n.nombre) return Key(static_cast<NamedKey>(i));
            // Reached by a name that matches no entry: "F13" comes out as NamedKey::Other, and so
            // does the text "Other" itself.
            return Key(NamedKey::Other);
          },
          [](const TeclaLogica::Caracteres& c) -> Key { return Key(Key::Character{c.texto}); },
          [](const TeclaLogica::NoIdentificada&) -> Key { return Key(NamedKey::Other); },
          [](const TeclaLogica::Muerta&) -> Key { return Key(NamedKey::Other); },
      },
      tecla.variante());
}

}  // namespace mirvane::entrada
