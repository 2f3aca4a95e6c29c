// Press decisions over a fake clock: one row per sequence, with what would be
// dispatched and when.
#include "mirvane/ui/puntero/puntero.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mirvane/ui/puntero/cursor.hpp"

namespace {

using mirvane::view::CursorKind;
using mirvane::view::GesturePhase;
using namespace mirvane::ui::puntero;
using std::chrono::milliseconds;

// A fixed origin, so that no test reads the real clock and every deadline can be compared exactly.
const Instante t0 = Instante{} + std::chrono::hours(1);
Instante en(int ms) { return t0 + milliseconds(ms); }

enum class Que { Pulsa, Suelta, Mueve, Pasada };
// One timed step of a sequence. Only x varies, as y is passed as 0 throughout, so the distance
// between two steps is simply the difference of their x values. Releases and passes ignore x.
struct Paso {
  int ms;
  Que que;
  double x = 0;
};

// A node with a click, optionally an exclusive double tap and a long press,
// pressed through steps 6, 7 and 9 of a left press.
struct Nodo {
  bool doble = false;
  // Read only together with `doble`.
  bool exclusivo = false;
  bool larga = false;
};

// Replays the steps on a single `Gestos`, so that taps, waiting clicks and long presses carry over
// from one step to the next, and returns what would be dispatched as "name@ms" in order of
// dispatch.
std::vector<std::string> correr(const Nodo& n, const std::vector<Paso>& pasos) {
  Gestos<std::string, std::string> g;
  std::vector<std::string> vistos;
  const auto ver = [&](const std::optional<std::string>& m, int ms) {
    if (m) vistos.push_back(*m + "@" + std::to_string(ms));
  };
  for (const Paso& p : pasos) {
    const Instante ahora = en(p.ms);
    switch (p.que) {
      case Que::Pulsa: {
        // Stays empty without an exclusive double tap, which makes the click fire on release
        // instead of waiting.
        std::optional<Instante> plazo;
        bool suprime = false;
        if (n.doble) {
          const auto d = g.doble_toque(ahora, p.x, 0, n.exclusivo);
          if (d.dispara) ver("doble", p.ms);
          suprime = d.suprime_click;
          plazo = d.plazo_click;
        }
        if (n.larga) g.armar_larga("larga", ahora, p.x, 0);
        // After an exclusive double tap nothing is deferred here, and `doble_toque` has already
        // dropped the first tap's click, so the next release finds nothing to fire.
        if (!suprime) g.diferir_click("click", plazo, p.x, 0);
        break;
      }
      case Que::Suelta:
        ver(g.al_soltar_izquierdo(ahora), p.ms);
        break;
      case Que::Mueve:
        g.al_mover(p.x, 0);
        break;
      case Que::Pasada: {
        // Stands for the loop's pass before it waits. Deadlines fire only here, so an event
        // carries the time of the pass that noticed it, not that of its deadline.
        auto d = g.disparar(ahora);
        ver(d.larga, p.ms);
        ver(d.click, p.ms);
        break;
      }
    }
  }
  return vistos;
}

struct Fila {
  const char* nombre;
  Nodo nodo;
  std::vector<Paso> pasos;
  std::vector<std::string> esperado;
};

// Rows sit just inside and just outside each limit: 390 and 410 ms around 400, 15 and 17 px around
// 16, 6 and 7 px for clicks, 7 and 9 px for long presses. In the 390 ms row, the release at 50
// arms the click for 400, the pass at 300 is too early, and the press at 390 drops that click and
// reports the double tap.
TEST(Puntero, PressTable) {
  using Q = Que;
  const Nodo click{}, exclusivo{true, true, false}, doble{true, false, false},
      larga{false, false, true};
  // In the 17 px row, the second press counts as a new first tap with its deadline at 500, and its
  // click overwrites the one armed for 400; the pass at 400 therefore stays silent. In the plain
  // double tap row no click has a deadline, so both fire on release around the double tap.
  const Fila filas[] = {
      {"a click fires on release", click, {{0, Q::Pulsa}, {80, Q::Suelta}}, {"click@80"}},
      {"exclusive double tap 390 ms and 15 px apart: one double tap, no click",
       exclusivo,
       {{0, Q::Pulsa},
        {50, Q::Suelta},
        {300, Q::Pasada},
        {390, Q::Pulsa, 15},
        {440, Q::Suelta},
        {900, Q::Pasada}},
       {"doble@390"}},
      {"410 ms apart: two single clicks, each 400 ms after its press",
       exclusivo,
       {{0, Q::Pulsa},
        {50, Q::Suelta},
        {400, Q::Pasada},
        {410, Q::Pulsa, 15},
        {460, Q::Suelta},
        {809, Q::Pasada},
        {810, Q::Pasada}},
       {"click@400", "click@810"}},
      {"a release after the deferral fires the click at once",
       exclusivo,
       {{0, Q::Pulsa}, {450, Q::Pasada}, {500, Q::Suelta}},
       {"click@500"}},
      {"17 px apart is no double tap; the new press's click replaces the waiting one",
       exclusivo,
       {{0, Q::Pulsa},
        {10, Q::Suelta},
        {100, Q::Pulsa, 17},
        {110, Q::Suelta},
        {400, Q::Pasada},
        {500, Q::Pasada}},
       {"click@500"}},
      {"a plain double tap leaves both clicks",
       doble,
       {{0, Q::Pulsa}, {10, Q::Suelta}, {100, Q::Pulsa}, {110, Q::Suelta}},
       {"click@10", "doble@100", "click@110"}},
      {"7 px between press and release cancels the click",
       click,
       {{0, Q::Pulsa}, {20, Q::Mueve, 7}, {40, Q::Suelta}},
       {}},
      {"6 px keeps it", click, {{0, Q::Pulsa}, {20, Q::Mueve, 6}, {40, Q::Suelta}}, {"click@40"}},
      {"7 px keeps a long press",
       larga,
       {{0, Q::Pulsa}, {20, Q::Mueve, 7}, {500, Q::Pasada}},
       {"larga@500"}},
      {"9 px drops it", larga, {{0, Q::Pulsa}, {20, Q::Mueve, 9}, {500, Q::Pasada}}, {}},
      {"held 500 ms: the long press fires with the button down",
       larga,
       {{0, Q::Pulsa}, {499, Q::Pasada}, {500, Q::Pasada}, {600, Q::Suelta}},
       {"larga@500", "click@600"}},
      {"released at 499 ms: no long press",
       larga,
       {{0, Q::Pulsa}, {499, Q::Suelta}, {500, Q::Pasada}},
       {"click@499"}},
      {"a waiting click is still cancelled by moving after the release",
       exclusivo,
       {{0, Q::Pulsa}, {50, Q::Suelta}, {100, Q::Mueve, 10}, {400, Q::Pasada}},
       {}},
  };
  // The row's name is printed on failure, and the remaining rows still run.
  for (const Fila& f : filas) EXPECT_EQ(correr(f.nodo, f.pasos), f.esperado) << f.nombre;
}

TEST(Puntero, DoubleTapQualifies) {
  const std::optional<UltimoToque> ultimo = UltimoToque{en(0), 10, 10};
  EXPECT_FALSE(double_tap_qualifies(std::nullopt, en(10), 10, 10));
  // Exactly 400 ms and 26 - 10 = 16 px: both limits are inclusive.
  EXPECT_TRUE(double_tap_qualifies(ultimo, en(400), 10, 26));
  // Same spot, 1 ms late, so only the time can reject it; the next check does the same for
  // distance.
  EXPECT_FALSE(double_tap_qualifies(ultimo, en(401), 10, 10));
  EXPECT_FALSE(double_tap_qualifies(ultimo, en(10), 10, 26.01));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(double_tap_qualifies(ultimo, en(10), nan, 10));
  EXPECT_FALSE(posicion_valida(std::numeric_limits<double>::infinity(), 0));
}

// Follows the earliest wake-up time as one press is armed, released and moved.
TEST(Puntero, DeadlinesForTheLoop) {
  Gestos<int, int> g;
  EXPECT_EQ(g.plazo(), std::nullopt);
  g.armar_larga(1, en(0), 0, 0);
  g.diferir_click(2, en(400), 0, 0);
  EXPECT_EQ(g.plazo(), en(500));  // the click waits unarmed until released
  // The deadline of 400 has not passed at 100, so the release arms the click and returns nothing.
  EXPECT_EQ(g.al_soltar_izquierdo(en(100)), std::nullopt);
  EXPECT_EQ(g.plazo(), en(400));  // the release dropped the long press
  g.diferir_derecho(3, 0, 0);
  // 6.5 px is past the 6 px click limit, so the right click is dropped before its release.
  g.al_mover(0, 6.5);
  EXPECT_EQ(g.al_soltar_derecho(), std::nullopt);
}

// Covers the neutral results of Start and End and the fallbacks for values that are not usable.
TEST(Puntero, Gestures) {
  const double inf = std::numeric_limits<double>::infinity();
  using F = FasePlataforma;
  EXPECT_EQ(pinch(F::Started, 0.3), (std::pair{GesturePhase::Start, 1.0f}));
  EXPECT_EQ(pinch(F::Moved, 0.25), (std::pair{GesturePhase::Change, 1.25f}));
  EXPECT_EQ(pinch(F::Moved, inf), (std::pair{GesturePhase::Change, 1.0f}));
  EXPECT_EQ(pinch(F::Moved, -1.0), (std::pair{GesturePhase::Change, 1.0f}));   // never 0
  EXPECT_EQ(pinch(F::Moved, 1e300), (std::pair{GesturePhase::Change, 1.0f}));  // never inf
  EXPECT_EQ(pinch(F::Ended, 0.5), (std::pair{GesturePhase::End, 1.0f}));
  EXPECT_EQ(pinch(F::Cancelled, 0.5), (std::pair{GesturePhase::End, 1.0f}));
  EXPECT_EQ(rotacion(F::Started, 9), (std::pair{GesturePhase::Start, 0.0f}));
  // Compared with a tolerance, since the degree factor is rounded.
  EXPECT_FLOAT_EQ(rotacion(F::Moved, 180).second, 3.1415926f);
  EXPECT_EQ(rotacion(F::Moved, inf), (std::pair{GesturePhase::Change, 0.0f}));
  EXPECT_EQ(local(std::nullopt, 5, 6), (std::pair{0.0f, 0.0f}));
  // The rect's origin is subtracted: 5 - 1 and 6 - 2.
  EXPECT_EQ(local(mirvane::layout::Rect{1, 2, 10, 10}, 5, 6), (std::pair{4.0f, 4.0f}));
}

// Lists each kind that `cursor_sistema` handles, including those that fall back to the arrow; a
// new kind needs a row here as well as a case there.
TEST(Puntero, CursorTable) {
  const std::pair<CursorKind, SDL_SystemCursor> tabla[] = {
      {CursorKind::Default, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::Pointer, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::Text, SDL_SYSTEM_CURSOR_IBEAM},
      {CursorKind::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {CursorKind::Move, SDL_SYSTEM_CURSOR_SIZEALL},
      {CursorKind::Grab, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::Grabbing, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::NotAllowed, SDL_SYSTEM_CURSOR_NO},
      {CursorKind::Copy, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::NoDrop, SDL_SYSTEM_CURSOR_NO},
      {CursorKind::Wait, SDL_SYSTEM_CURSOR_WAIT},
      {CursorKind::Progress, SDL_SYSTEM_CURSOR_WAITARROW},
      {CursorKind::Help, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::ColResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorKind::RowResize, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorKind::EwResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorKind::NsResize, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorKind::NeswResize, SDL_SYSTEM_CURSOR_SIZENESW},
      {CursorKind::NwseResize, SDL_SYSTEM_CURSOR_SIZENWSE},
      {CursorKind::ZoomIn, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::ZoomOut, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::None, SDL_SYSTEM_CURSOR_ARROW},
  };
  // The kind's number identifies the failing row.
  for (const auto& [k, c] : tabla) EXPECT_EQ(cursor_sistema(k), c) << static_cast<int>(k);
}

}  // namespace
