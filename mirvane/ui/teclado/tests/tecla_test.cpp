/*
 * Checks the step from keysyms, SDL keycodes and modifier masks to framework keys, and the trace
 * text made from them. Keys are compared after tecla_de_winit, which folds many platform keys into
 * NamedKey::Other, so the keysym table also compares depuracion's rendering to tell those apart.
 * The trace tests need no clock or environment variable, since the time and the setting are passed
 * in as arguments.
 */
#include "mirvane/ui/teclado/tecla.hpp"

#include <SDL2/SDL_keycode.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "mirvane/ui/teclado/traza.hpp"

namespace {

using mirvane::input::Key;
using mirvane::input::KeyState;
using mirvane::input::Modifiers;
using mirvane::input::NamedKey;
using mirvane::input::PlatformKey;
using mirvane::input::tecla_de_winit;
using namespace mirvane::ui::teclado;

Key car(const char* s) { return Key(Key::Character{s}); }

TEST(Tecla, KeysymsToKeys) {
  struct Caso {
    std::uint32_t keysym;
    Key esperado;
    std::string traza;
  };
  const Caso casos[] = {
      {XK_s, car("s"), "Character(\"s\")"},
      {XK_S, car("S"), "Character(\"S\")"},
      {XK_ntilde, car("ñ"), "Character(\"ñ\")"},
      {XK_KP_1, car("1"), "Character(\"1\")"},
      {XK_Return, NamedKey::Enter, "Named(Enter)"},
      {XK_ISO_Left_Tab, NamedKey::Tab, "Named(Tab)"},
      {XK_space, NamedKey::Space, "Named(Space)"},
      {XK_KP_Left, NamedKey::ArrowLeft, "Named(ArrowLeft)"},
      {XK_F12, NamedKey::F12, "Named(F12)"},
      {XK_F13, NamedKey::Other, "Named(F13)"},
      {XK_Super_L, NamedKey::Other, "Named(Super)"},
      {XK_ISO_Level3_Shift, NamedKey::Other, "Named(AltGraph)"},
      {0x1008FF14, NamedKey::Other, "Named(MediaPlayPause)"},
      {XK_dead_acute, NamedKey::Other, "Dead(Some('´'))"},
      {XK_dead_belowdot, NamedKey::Other, "Dead(None)"},
      {XK_VoidSymbol, NamedKey::Other, "Unidentified(77)"},
      {0x1000000 + 0x13, NamedKey::Other, "Unidentified(77)"},  // a control character
  };
  for (const Caso& c : casos) {
    // The keycode 77 may show up only in the Unidentified rows; a keysym the table knows must
    // ignore it.
    const PlatformKey l = logica_de_keysym(c.keysym, 77);
    EXPECT_EQ(tecla_de_winit(l), c.esperado) << c.traza;
    EXPECT_EQ(depuracion(l), c.traza);
  }
}

TEST(Tecla, SdlKeycodesWithoutRawEvent) {
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(SDLK_a, false)), car("a"));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(SDLK_a, true)), car("A"));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(SDLK_F13, false)), Key(NamedKey::Other));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(SDLK_LGUI, false)), Key(NamedKey::Other));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(SDLK_BACKSPACE, false)), Key(NamedKey::Backspace));
  // A keycode that is a code point becomes its character, even outside the basic plane; 0xD800 is
  // a surrogate, not a character, and ends as Other.
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(0x0001F600, false)), car("😀"));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(0x0000D800, false)), Key(NamedKey::Other));
}

// NumLock and CapsLock are not tracked modifiers, so they make no step from an empty state. Left
// and right keys fold into one flag: with ctrl already set, KMOD_LCTRL changes nothing.
TEST(Tecla, ModifierStepOnlyWhenTheMaskDiffers) {
  const Modifiers nada;
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_NONE), std::nullopt);
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_NUM | KMOD_CAPS), std::nullopt);
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_RCTRL), (Modifiers{.ctrl = true}));
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_LSHIFT | KMOD_LALT | KMOD_RGUI),
            (Modifiers{.shift = true, .alt = true, .meta = true}));
  EXPECT_EQ(paso_de_modificadores(Modifiers{.ctrl = true}, KMOD_LCTRL), std::nullopt);
}

TEST(Traza, Line) {
  mirvane::input::PlatformKeyEvent t{PlatformKey::Characters{"s"}, "s", KeyState::Pressed, false,
                                     22};
  EXPECT_EQ(linea_de_traza(1700000000123, t, Modifiers{.ctrl = true}),
            "mirvane-key: t=1700000000123 state=Pressed repeat=false logical=Character(\"s\") "
            "text=Some(\"s\") text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: "
            "true, alt: false, meta: false })");
  mirvane::input::PlatformKeyEvent r{PlatformKey::Named{"F13"}, std::nullopt, KeyState::Released,
                                     true, 0};
  EXPECT_EQ(linea_de_traza(0, r, {}),
            "mirvane-key: t=0 state=Released repeat=true logical=Named(F13) text=None "
            "text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: false, alt: false, "
            "meta: false })");
  // A quote and a backslash must come out escaped. Only this part of the line is searched for, as
  // the cases above compare the full line.
  mirvane::input::PlatformKeyEvent q{PlatformKey::Characters{"\""}, "\\", KeyState::Pressed, false,
                                     0};
  EXPECT_NE(linea_de_traza(0, q, {}).find("logical=Character(\"\\\"\") text=Some(\"\\\\\")"),
            std::string::npos);
}

// The value is compared as text, not as a number: "0" turns the trace off but "00" turns it on, as
// does an empty value. Null and bytes that are not UTF-8 leave it off.
TEST(Traza, Switch) {
  EXPECT_FALSE(traza_por_valor(nullptr));
  EXPECT_FALSE(traza_por_valor("0"));
  EXPECT_FALSE(traza_por_valor("\xff"));
  EXPECT_TRUE(traza_por_valor(""));
  EXPECT_TRUE(traza_por_valor("1"));
  EXPECT_TRUE(traza_por_valor("00"));
}

}  // namespace
