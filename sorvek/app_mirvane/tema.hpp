// The canvas's one colour theme. The sixteen colours follow the order of the
// environment's palette slots; the root view and the node bodies pick them
// by slot number, and the theme is never overridden from configuration.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "mirvane/view/types.hpp"

namespace sorvek::app_mirvane::tema {

using Color = mirvane::view::Color;

// A slot number checked when the program is compiled: every use names a
// fixed slot, so an out-of-range number is a build error, not a crash.
// Implicit, so that a use reads `tema.casilla(9)`.
class Casilla {
 public:
  consteval Casilla(int n) : n_(static_cast<std::size_t>(n)) {
    if (n < 0 || n > 15) throw "a theme has slots 0 to 15";
  }
  constexpr std::size_t numero() const { return n_; }

 private:
  std::size_t n_;
};

// A default-constructed `Tema` is the "Dark" theme.
struct Tema {
  std::string_view nombre = "Dark";
  std::array<Color, 16> colores = {
      Color::rgba8(14, 16, 22),     // 0 bg_app
      Color::rgba8(22, 26, 36),     // 1 bg_panel
      Color::rgba8(18, 22, 30),     // 2 bg_panel_alt
      Color::rgba8(16, 20, 28),     // 3 bg_input
      Color::rgba8(20, 26, 38),     // 4 bg_input_focus
      Color::rgba8(36, 42, 56),     // 5 bg_button
      Color::rgba8(54, 64, 86),     // 6 bg_button_hover
      Color::rgba8(58, 78, 128),    // 7 bg_selected
      Color::rgba8(36, 44, 60),     // 8 bg_row_hover
      Color::rgba8(214, 222, 232),  // 9 fg_text
      Color::rgba8(140, 152, 170),  // 10 fg_muted
      Color::rgba8(95, 105, 122),   // 11 fg_placeholder
      Color::rgba8(220, 110, 110),  // 12 fg_destructive
      Color::rgba8(46, 54, 70),     // 13 border
      Color::rgba8(110, 140, 220),  // 14 border_focus
      Color::rgba8(110, 140, 220),  // 15 accent
  };

  constexpr const Color& casilla(Casilla s) const { return colores[s.numero()]; }

  // The knob's unfilled track. It lies on the node's body (slot 1), so it
  // takes the lighter hover shade: the groove shows where the fill can go.
  constexpr const Color& pista_perilla() const { return casilla(6); }
};

}  // namespace sorvek::app_mirvane::tema
