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
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(0x0001F600, false)), car("😀"));
  EXPECT_EQ(tecla_de_winit(logica_de_keycode_sdl(0x0000D800, false)), Key(NamedKey::Other));
}

TEST(Tecla, TextRules) {
  const PlatformKey s = PlatformKey::Characters{"s"};
  const PlatformKey enter = PlatformKey::Named{"Enter"};
  const Modifiers nada, shift{.shift = true}, ctrl{.ctrl = true}, alt{.alt = true},
      meta{.meta = true};
  using O = std::optional<std::string>;
  EXPECT_EQ(texto_del_evento(s, O("s"), nada, KeyState::Pressed), O("s"));
  EXPECT_EQ(texto_del_evento(PlatformKey::Characters{"S"}, O("S"), shift, KeyState::Pressed),
            O("S"));
  // SDL types nothing with Ctrl held; the logical character stands in.
  EXPECT_EQ(texto_del_evento(s, std::nullopt, ctrl, KeyState::Pressed), O("s"));
  EXPECT_EQ(texto_del_evento(s, O("ß"), alt, KeyState::Pressed), O("s"));
  EXPECT_EQ(texto_del_evento(s, std::nullopt, meta, KeyState::Pressed), O("s"));
  EXPECT_EQ(texto_del_evento(enter, std::nullopt, ctrl, KeyState::Pressed), std::nullopt);
  EXPECT_EQ(texto_del_evento(PlatformKey::Named{"Space"}, O(" "), nada, KeyState::Pressed), O(" "));
  EXPECT_EQ(texto_del_evento(s, O("s"), nada, KeyState::Released), std::nullopt);
  EXPECT_EQ(texto_del_evento(s, O("a\xff"), nada, KeyState::Pressed), std::nullopt);
}

TEST(Tecla, NoIllFormedUtf8ReachesAKeyEvent) {
  TeclaPlataforma t;
  t.logica = PlatformKey::Characters{"\xc3"};
  t.texto = "\xc3";
  const auto e = construir_key_event(t, {}, false);
  EXPECT_EQ(e.key, Key(NamedKey::Other));
  EXPECT_EQ(e.text, std::nullopt);
}

// Text that came without a key press becomes the key that types it; text
// that types nothing becomes no key at all.
TEST(Tecla, TextWithoutAKeyPress) {
  struct Caso {
    const char* texto;
    std::optional<std::string> tecleado;
  };
  const Caso casos[] = {
      {"ó", "ó"},
      {"ñ", "ñ"},
      {"日本", "日本"},
      {"€", "€"},
      {"", std::nullopt},
      {"\x01", std::nullopt},
      {"\xc3", std::nullopt},
      {"\x7f", std::nullopt},
  };
  for (const auto& c : casos) {
    const auto t = teclas_de_texto(c.texto, {});
    if (!c.tecleado) {
      EXPECT_FALSE(t) << c.texto;
      continue;
    }
    ASSERT_TRUE(t) << c.texto;
    const auto& [pulsada, soltada] = *t;
    EXPECT_EQ(pulsada, (TeclaPlataforma{PlatformKey::Characters{*c.tecleado}, c.tecleado,
                                        KeyState::Pressed, false, 0}));
    EXPECT_EQ(soltada, (TeclaPlataforma{PlatformKey::Characters{*c.tecleado}, std::nullopt,
                                        KeyState::Released, false, 0}));
    EXPECT_EQ(construir_key_event(pulsada, {}, false).key, car(c.tecleado->c_str()));
  }
  // With Ctrl held the key still names its character, as a key map expects.
  const auto ctrl = teclas_de_texto("ñ", Modifiers{.ctrl = true});
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(ctrl->first.texto, "ñ");
}

TEST(Tecla, BuildsTheEventWithTheCurrentModifiersAndKeepsTheScancode) {
  TeclaPlataforma t{PlatformKey::Characters{"s"}, "s", KeyState::Released, true, 22};
  const auto e = construir_key_event(t, Modifiers{.ctrl = true}, true);
  EXPECT_EQ(e, (mirvane::input::KeyEvent{car("s"), "s", Modifiers{.ctrl = true}, KeyState::Released,
                                         true}));
  EXPECT_EQ(t.scancode, 22u);
}

TEST(Tecla, ModifierStepOnlyWhenTheMaskDiffers) {
  const Modifiers nada;
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_NONE), std::nullopt);
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_NUM | KMOD_CAPS), std::nullopt);
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_RCTRL), (Modifiers{.ctrl = true}));
  EXPECT_EQ(paso_de_modificadores(nada, KMOD_LSHIFT | KMOD_LALT | KMOD_RGUI),
            (Modifiers{.shift = true, .alt = true, .meta = true}));
  EXPECT_EQ(paso_de_modificadores(Modifiers{.ctrl = true}, KMOD_LCTRL), std::nullopt);
}

TEST(Tecla, TabAndCopy) {
  EXPECT_TRUE(es_tab(NamedKey::Tab));
  EXPECT_FALSE(es_tab(car("\t")));
  EXPECT_TRUE(pide_copia(car("c"), Modifiers{.ctrl = true}));
  EXPECT_TRUE(pide_copia(car("C"), Modifiers{.shift = true, .meta = true}));
  EXPECT_FALSE(pide_copia(car("c"), Modifiers{.alt = true}));
  EXPECT_FALSE(pide_copia(car("x"), Modifiers{.ctrl = true}));
  EXPECT_FALSE(pide_copia(car("ç"), Modifiers{.ctrl = true}));
}

TEST(Traza, Line) {
  TeclaPlataforma t{PlatformKey::Characters{"s"}, "s", KeyState::Pressed, false, 22};
  EXPECT_EQ(linea_de_traza(1700000000123, t, Modifiers{.ctrl = true}),
            "mirvane-key: t=1700000000123 state=Pressed repeat=false logical=Character(\"s\") "
            "text=Some(\"s\") text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: "
            "true, alt: false, meta: false })");
  TeclaPlataforma r{PlatformKey::Named{"F13"}, std::nullopt, KeyState::Released, true, 0};
  EXPECT_EQ(linea_de_traza(0, r, {}),
            "mirvane-key: t=0 state=Released repeat=true logical=Named(F13) text=None "
            "text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: false, alt: false, "
            "meta: false })");
  TeclaPlataforma q{PlatformKey::Characters{"\""}, "\\", KeyState::Pressed, false, 0};
  EXPECT_NE(linea_de_traza(0, q, {}).find("logical=Character(\"\\\"\") text=Some(\"\\\\\")"),
            std::string::npos);
}

TEST(Traza, Switch) {
  EXPECT_FALSE(traza_por_valor(nullptr));
  EXPECT_FALSE(traza_por_valor("0"));
  EXPECT_FALSE(traza_por_valor("\xff"));
  EXPECT_TRUE(traza_por_valor(""));
  EXPECT_TRUE(traza_por_valor("1"));
  EXPECT_TRUE(traza_por_valor("00"));
}

}  // namespace
