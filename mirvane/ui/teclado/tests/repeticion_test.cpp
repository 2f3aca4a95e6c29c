// The keyboard road over a fake clock: one row per event sequence, with what
// the application's on_key sees.
#include "mirvane/ui/teclado/repeticion.hpp"

#include <SDL2/SDL_keycode.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane/ui/teclado/traza.hpp"

namespace {

using mirvane::input::KeyEvent;
using mirvane::input::KeyState;
using namespace mirvane::ui::teclado;
using std::chrono::milliseconds;

// The kinds of step in a sequence. Pulsa, Suelta and RepitePlataforma become key events, Pasada is
// one call to disparar, Mods changes the modifiers with no key event, and PierdeFoco only cancels
// the repeat.
enum class Que { Pulsa, Suelta, RepitePlataforma, Pasada, Mods, PierdeFoco };

// One step, t_ms after the clock's start. The time is passed in, so no test sleeps; Pasada and
// PierdeFoco leave the key fields at zero.
struct Paso {
  int t_ms;
  Que que;
  std::uint32_t keysym = 0;
  std::uint32_t scancode = 0;
  std::uint16_t mod = 0;  // the event's modifier mask
};

// Pulsa/suelta a key: its platform event as the SDL layer builds it.
mirvane::input::PlatformKeyEvent tecla(const Paso& p, KeyState estado, bool repeticion) {
  mirvane::input::PlatformKeyEvent t;
  t.logical = logica_de_keysym(p.keysym, p.scancode);
  t.state = estado;
  t.repeat = repeticion;
  t.scancode = p.scancode;
  const auto mods = modificadores_de_sdl(p.mod);
  std::optional<std::string> tecleado;
  // Typed text is modelled only for character keys with neither Ctrl, Alt nor the logo key held;
  // for Ctrl+S or ArrowLeft, event_text gets none.
  if (const auto* c = std::get_if<mirvane::input::PlatformKey::Characters>(&t.logical.variant()))
    if (!mods.ctrl && !mods.alt && !mods.meta) tecleado = c->text;
  t.text = mirvane::input::event_text(t.logical, tecleado, mods, estado);
  return t;
}

// Renders state, key, then flags in a fixed order, such as "P A r shift". Alt and the logo key are
// not rendered, so a row cannot check them.
std::string resumen(const KeyEvent& e) {
  std::string s = e.state == KeyState::Pressed ? "P " : "R ";
  if (const auto* c = e.key.character())
    s += *c;
  else
    s += std::string(mirvane::input::name(*e.key.named()));
  if (e.repeat) s += " r";
  if (e.modifiers.ctrl) s += " ctrl";
  if (e.modifiers.shift) s += " shift";
  return s;
}

// Runs the road as the runtime would, returning what reaches on_key.
std::vector<std::string> correr(const std::vector<Paso>& pasos) {
  Teclado tec(false);
  const Instante t0{};
  std::vector<std::string> vistos;
  for (const Paso& p : pasos) {
    const Instante ahora = t0 + milliseconds(p.t_ms);
    switch (p.que) {
      case Que::Pulsa:
      case Que::Suelta:
      case Que::RepitePlataforma: {
        // The modifiers go in first because the event built by tecla carries no mask: the Ctrl
        // press itself must already read "P Control ctrl".
        tec.al_modificadores(p.mod);
        const KeyState st = p.que == Que::Suelta ? KeyState::Released : KeyState::Pressed;
        vistos.push_back(
            resumen(tec.al_evento(tecla(p, st, p.que == Que::RepitePlataforma), ahora)));
        break;
      }
      case Que::Pasada: {
        // A pass can give an event, a request to poll, or neither. The poll gets its own entry, so
        // the rows also pin down which pass asks for it.
        const auto d = tec.disparar(ahora);
        if (d.evento) vistos.push_back(resumen(*d.evento));
        if (d.sondear) vistos.push_back("poll");
        break;
      }
      case Que::Mods:
        tec.al_modificadores(p.mod);
        break;
      case Que::PierdeFoco:
        tec.cancelar_repeticion();
        break;
    }
  }
  return vistos;
}

// Scancodes. The press of XK_A and the release of XK_a share kA although their keysyms differ,
// which is what the row with Shift released first relies on.
constexpr std::uint32_t kIzq = 80, kA = 4, kShift = 225, kCtrl = 224, kB = 5, kTab = 43;

// esperado is the whole list correr must return, so an extra repeat or poll fails the row just as
// a missing one does.
struct Fila {
  const char* nombre;
  std::vector<Paso> pasos;
  std::vector<std::string> esperado;
};

// The first row in numbers: the press at 0 is due at 600, so the pass at 599 gives nothing, 600
// only polls and 601 fires. The next is due 40 ms after that firing, at 641: 620 gives nothing,
// 641 polls, 642 fires. The release at 650 disarms it, so 700 gives nothing.
TEST(RepeticionPropia, EdgeTable) {
  using Q = Que;
  // Firing one pass after polling leaves room for a release already queued: in the second row 610
  // polls, 611 releases and 612 stays silent. Many rows therefore end in two passes, such as 700
  // and 701, since a single one could show only the poll.
  const Fila filas[] = {
      {"an arrow repeats at 600 ms on the pass after the due one, then every 40 ms",
       {{0, Q::Pulsa, XK_Left, kIzq},
        {599, Q::Pasada},
        {600, Q::Pasada},
        {601, Q::Pasada},
        {620, Q::Pasada},
        {641, Q::Pasada},
        {642, Q::Pasada},
        {650, Q::Suelta, XK_Left, kIzq},
        {700, Q::Pasada}},
       {"P ArrowLeft", "poll", "P ArrowLeft r", "poll", "P ArrowLeft r", "R ArrowLeft"}},
      {"a release queued before the ready pass fires nothing",
       {{0, Q::Pulsa, XK_BackSpace, 42},
        {610, Q::Pasada},
        {611, Q::Suelta, XK_BackSpace, 42},
        {612, Q::Pasada}},
       {"P Backspace", "poll", "R Backspace"}},
      {"the first platform repeat turns the own repeat off for good",
       {{0, Q::Pulsa, XK_Left, kIzq},
        {500, Q::RepitePlataforma, XK_Left, kIzq},
        {1200, Q::Pasada},
        {1300, Q::Suelta, XK_Left, kIzq},
        {2000, Q::Pulsa, XK_Right, 79},
        {2700, Q::Pasada},
        {2701, Q::Pasada}},
       {"P ArrowLeft", "P ArrowLeft r", "R ArrowLeft", "P ArrowRight"}},
      {"a letter with Ctrl held arms nothing",
       {{0, Q::Pulsa, XK_Control_L, kCtrl, KMOD_LCTRL},
        {10, Q::Pulsa, XK_s, 22, KMOD_LCTRL},
        {700, Q::Pasada},
        {701, Q::Pasada}},
       {"P Control ctrl", "P s ctrl"}},
      {"a letter with Shift held repeats",
       {{0, Q::Pulsa, XK_Shift_L, kShift, KMOD_LSHIFT},
        {10, Q::Pulsa, XK_A, kA, KMOD_LSHIFT},
        {700, Q::Pasada},
        {701, Q::Pasada}},
       {"P Shift shift", "P A shift", "poll", "P A r shift"}},
      {"pressing Shift while an arrow repeats stops it",
       {{0, Q::Pulsa, XK_Left, kIzq},
        {300, Q::Pulsa, XK_Shift_L, kShift, KMOD_LSHIFT},
        {900, Q::Pasada},
        {901, Q::Pasada}},
       {"P ArrowLeft", "P Shift shift"}},
      {"releasing another key leaves the arrow repeating",
       {{0, Q::Pulsa, XK_Left, kIzq},
        {100, Q::Suelta, XK_b, kB},
        {600, Q::Pasada},
        {601, Q::Pasada}},
       {"P ArrowLeft", "R b", "poll", "P ArrowLeft r"}},
      {"Shift up before the letter: the release of the same key still stops it",
       {{0, Q::Pulsa, XK_Shift_L, kShift, KMOD_LSHIFT},
        {10, Q::Pulsa, XK_A, kA, KMOD_LSHIFT},
        {20, Q::Suelta, XK_Shift_L, kShift, 0},
        {30, Q::Suelta, XK_a, kA, 0},
        {700, Q::Pasada},
        {701, Q::Pasada}},
       {"P Shift shift", "P A shift", "R Shift", "R a"}},
      {"focus loss stops the repeat",
       {{0, Q::Pulsa, XK_Delete, 76}, {100, Q::PierdeFoco}, {700, Q::Pasada}, {701, Q::Pasada}},
       {"P Delete"}},
      {"own repeats take the modifiers current when they fire",
       {{0, Q::Pulsa, XK_Right, 79},
        {600, Q::Pasada},
        {605, Q::Mods, 0, 0, KMOD_LSHIFT},
        {606, Q::Pasada}},
       {"P ArrowRight", "poll", "P ArrowRight r shift"}},
      {"Tab and Enter do not repeat; a release without a press is only offered",
       {{0, Q::Suelta, XK_z, 29},
        {10, Q::Pulsa, XK_Tab, kTab},
        {700, Q::Pasada},
        {701, Q::Pasada},
        {800, Q::Pulsa, XK_Return, 40},
        {1500, Q::Pasada},
        {1501, Q::Pasada}},
       {"R z", "P Tab", "P Enter"}},
  };
  // Each row runs through its own Teclado, so a repeat switched off in one row does not carry into
  // the next; EXPECT lets later rows run after a failure.
  for (const Fila& f : filas) EXPECT_EQ(correr(f.pasos), f.esperado) << f.nombre;
}

TEST(RepeticionPropia, DeadlineIsWhatTheLoopWaitsFor) {
  Teclado tec(false);
  const Instante t0{};
  EXPECT_EQ(tec.plazo(), std::nullopt);
  mirvane::input::PlatformKeyEvent t{logica_de_keysym(XK_Left, kIzq), std::nullopt,
                                     KeyState::Pressed, false, kIzq};
  tec.al_evento(t, t0);
  EXPECT_EQ(tec.plazo(), t0 + milliseconds(600));
  EXPECT_TRUE(tec.disparar(t0 + milliseconds(600)).sondear);
  EXPECT_TRUE(tec.disparar(t0 + milliseconds(603)).evento.has_value());
  // Counted from the firing at 603, not from the due time 600: 603 + 40 = 643. A late pass shifts
  // the following repeats instead of bunching them up.
  EXPECT_EQ(tec.plazo(), t0 + milliseconds(643));
  tec.reanudar();  // a new window after a suspend
  EXPECT_EQ(tec.plazo(), std::nullopt);
}

}  // namespace
