// The main window's input decisions, through the runtime with a real window
// on the executable's own X server: events are fed by hand and the clock is
// the test's, so nothing waits.
#include <gtest/gtest.h>
// After gtest: the X headers define macros that its own names use.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "mirvane/input/selection.hpp"
#include "mirvane/runtime/input/platform_keys.hpp"
#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/box_p.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace {

using namespace mirvane::runtime;
namespace ev = windowing::ev;
using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::input::KeyState;
using mirvane::input::NamedKey;
using mirvane::view::CursorKind;
using mirvane::view::DragPhase;
using mirvane::view::GesturePhase;
using std::chrono::milliseconds;
using Msg = std::string;
using V = View<Msg>;

// What the application saw: key events and applied messages, in order.
std::vector<KeyEvent> KEYS;
std::vector<Msg> MESSAGES;
int VISTAS = 0;
// Which view the application shows.
enum class Vista { Focus, Flat, Pointers };
Vista VISTA = Vista::Focus;
std::function<V()> OWN_VIEW;

using runtime_test::caja;

V raiz(std::vector<V> hijos) {
  using platform::flexlayout::Length;
  platform::flexlayout::Style s;
  s.size = {Length::percent(100), Length::percent(100)};
  s.flex_direction = platform::flexlayout::FlexDirection::Column;
  s.align_items = platform::flexlayout::Align::FlexStart;
  return V().style(s).children(std::move(hijos));
}

std::string n(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Top to bottom, 30 px each at x = 0, 100 wide: a plain click target that
// takes the focus and the hover, an exclusive double tap, a long press, a
// drag carrying payload 5, its drop target, then a scroll and zoom area (50
// high, 300 wide) and a selectable text.
std::vector<V> pointers_view() {
  std::vector<V> h;
  h.push_back(V().style(caja(100, 30))
                  .on_click("clic A")
                  .focus_key(21)
                  .hover_fill({1, 0, 0, 1})
                  .cursor(CursorKind::Pointer)
                  .on_hover_enter("entra A")
                  .on_hover_leave("sale A"));
  h.push_back(V().style(caja(100, 30))
                  .on_click("clic B")
                  .on_double_tap("doble B")
                  .double_tap_delays_click(true));
  h.push_back(V().style(caja(100, 30)).on_long_press("larga C"));
  h.push_back(V().style(caja(100, 30))
                  .drag_payload(5)
                  .draggable([](DragPhase f, float dx, float dy) -> std::optional<Msg> {
                    return std::string(f == DragPhase::Move ? "mueve " : "fin ") + n(dx) + " " +
                           n(dy);
                  }));
  h.push_back(V().style(caja(100, 30)).on_drop([](std::uint64_t p) -> std::optional<Msg> {
    return "soltado " + std::to_string(p);
  }));
  h.push_back(V().style(caja(300, 50))
                  .on_scroll([](float dx, float dy) -> std::optional<Msg> {
                    return "scroll " + n(dx) + " " + n(dy);
                  })
                  .on_scale([](GesturePhase f, float v, float, float) -> std::optional<Msg> {
                    return "zoom " + std::to_string(static_cast<int>(f)) + " " +
                           std::to_string(static_cast<int>(std::lround(v * 1000)));
                  }));
  h.push_back(V().style(caja(300, 30))
                  .text_aligned("hola mundo", 16.0f, {1, 1, 1, 1}, 0)
                  .selectable_key(7));
  return h;
}

struct TestApp {
  using Msg = ::Msg;
  using Model = int;
  static std::string window_title() { return "mirvane entrada test"; }
  static std::pair<double, double> window_size() { return {320.0, 240.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  static V view(const Model&) {
    ++VISTAS;
    if (OWN_VIEW) return OWN_VIEW();
    std::vector<V> h;
    if (VISTA == Vista::Focus) {
      h.push_back(V().style(caja(100, 40)).focus_key(11));
      h.push_back(V().style(caja(100, 40)).focus_key(12));
      h.push_back(V().style(caja(300, 30))
                      .text_aligned("hola mundo", 16.0f, {1, 1, 1, 1}, 0)
                      .selectable_key(7));
    } else if (VISTA == Vista::Flat) {
      h.push_back(V().style(caja(100, 40)));
    } else {
      h = pointers_view();
    }
    return raiz(std::move(h));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) {
    MESSAGES.push_back(std::move(msg));
    return m + 1;
  }
  static std::optional<Msg> on_key(const Model&, const KeyEvent& e) {
    KEYS.push_back(e);
    if (const std::string* c = e.key.character(); c && e.state == KeyState::Pressed)
      return "tecla " + *c;
    return std::nullopt;
  }
};

class Input : public ::testing::Test {
 protected:
  // Read once per process: every left press writes its diagnostics. Set once,
  // before the loop's threads, though the suites that derive from this one
  // come here too.
  static void SetUpTestSuite() {
    [[maybe_unused]] static const int once = setenv("MEDIA_CLICK_DIAG", "", 1);
  }
  void SetUp() override {
    const auto& x = runtime_test::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    loop_ = &(*x)->loop();
    KEYS.clear();
    MESSAGES.clear();
    VISTAS = 0;
    VISTA = Vista::Focus;
    OWN_VIEW = nullptr;
    ahora_ = windowing::Instant{} + std::chrono::hours(1);
    queue_ = std::make_shared<ProxyQueue<Msg>>(loop_->waker());
    Seams<TestApp> g;
    g.clock = [this] { return ahora_; };
    g.cursor = [this](CursorKind k) { cursors_.push_back(k); };
    rt_ = std::make_unique<Runtime<TestApp>>(Handle<Msg>::proxy(queue_), std::move(g));
    rt_->resumed(*loop_);
    ASSERT_TRUE(rt_->state);
  }
  void TearDown() override {
    rt_.reset();
    queue_->close();
  }

  std::uint32_t id() const { return rt_->state ? rt_->state->gfx.window->id() : 0; }
  void send_event(windowing::WindowEvent e) { rt_->window_event(*loop_, id(), std::move(e)); }
  void redraw() { send_event(ev::RedrawRequested{}); }
  void avanzar(int ms) { ahora_ += milliseconds(ms); }
  windowing::ControlFlow pass() { return rt_->about_to_wait(*loop_); }

  // A key as the loop would deliver it.
  static ev::KeyboardInput key(Key key, std::optional<std::string> texto, std::uint32_t scancode,
                               bool pressed = true, std::uint16_t mods = 0, bool repite = false) {
    ev::KeyboardInput k;
    k.key = std::move(key);
    k.text = pressed ? std::move(texto) : std::nullopt;
    k.modifiers = keys::modifiers_from_sdl(mods);
    k.state = pressed ? KeyState::Pressed : KeyState::Released;
    k.repeat = repite;
    k.scancode = scancode;
    return k;
  }
  static ev::KeyboardInput letter(const char* c, std::uint32_t scancode, bool pressed = true,
                                  std::uint16_t mods = 0, bool repite = false) {
    return key(Key::Character{c}, std::string(c), scancode, pressed, mods, repite);
  }
  static ev::KeyboardInput named(NamedKey n, std::uint32_t scancode, bool pressed = true,
                                 std::uint16_t mods = 0) {
    return key(n, std::nullopt, scancode, pressed, mods);
  }

  windowing::SdlLoop* loop_ = nullptr;
  windowing::Instant ahora_;
  std::vector<CursorKind> cursors_;
  std::shared_ptr<ProxyQueue<Msg>> queue_;
  std::unique_ptr<Runtime<TestApp>> rt_;
};

// ---- keyboard ---------------------------------------------------------------

TEST_F(Input, APressAndItsReleaseReachOnKeyAndTheMessageIsApplied) {
  send_event(letter("s", 22, true, KMOD_LCTRL));
  send_event(letter("s", 22, false, KMOD_LCTRL));
  ASSERT_EQ(KEYS.size(), 2u);
  EXPECT_EQ(KEYS[0].key, Key(Key::Character{"s"}));
  EXPECT_TRUE(KEYS[0].modifiers.ctrl);
  EXPECT_EQ(KEYS[0].state, KeyState::Pressed);
  EXPECT_EQ(KEYS[1].state, KeyState::Released);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"tecla s"});
  // Dispatch drops the render cache.
  EXPECT_FALSE(rt_->state->frame.render_cache);
}

TEST_F(Input, TheOwnRepeatFiresOnThePassAfterTheDueOneThenEvery40Ms) {
  send_event(named(NamedKey::ArrowLeft, 80));
  ASSERT_EQ(KEYS.size(), 1u);
  // Not yet due: the loop waits until the deadline.
  auto f = pass();
  ASSERT_TRUE(std::holds_alternative<windowing::WaitUntil>(f));
  EXPECT_EQ(std::get<windowing::WaitUntil>(f).when, ahora_ + milliseconds(600));
  avanzar(600);
  // Due: one pass polls so that queued input goes first, the next fires.
  EXPECT_TRUE(std::holds_alternative<windowing::Poll>(pass()));
  EXPECT_EQ(KEYS.size(), 1u);
  pass();
  ASSERT_EQ(KEYS.size(), 2u);
  EXPECT_TRUE(KEYS[1].repeat);
  EXPECT_EQ(KEYS[1].key, Key(NamedKey::ArrowLeft));
  avanzar(40);
  pass();
  pass();
  EXPECT_EQ(KEYS.size(), 3u);
  // The window losing the focus stops it.
  send_event(ev::Focused{false});
  avanzar(1000);
  pass();
  pass();
  EXPECT_EQ(KEYS.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<windowing::Wait>(pass()));
}

TEST_F(Input, ThePlatformsFirstRepeatEndsTheOwnRepeatForGood) {
  send_event(named(NamedKey::ArrowLeft, 80));
  send_event(key(NamedKey::ArrowLeft, std::nullopt, 80, true, 0, true));
  ASSERT_EQ(KEYS.size(), 2u);
  EXPECT_TRUE(KEYS[1].repeat);
  send_event(named(NamedKey::ArrowLeft, 80, false));
  // Not even a new press, nor a suspension, turns it back on.
  rt_->suspended();
  rt_->resumed(*loop_);
  send_event(named(NamedKey::ArrowRight, 79));
  avanzar(2000);
  pass();
  pass();
  EXPECT_EQ(KEYS.size(), 4u);
}

TEST_F(Input, ShiftReleasedBeforeTheLetterStillEndsItsRepeat) {
  send_event(key(NamedKey::Shift, std::nullopt, 225, true, KMOD_LSHIFT));
  send_event(letter("A", 4, true, KMOD_LSHIFT));
  send_event(key(NamedKey::Shift, std::nullopt, 225, false, 0));
  send_event(letter("a", 4, false, 0));
  avanzar(700);
  pass();
  pass();
  EXPECT_EQ(KEYS.size(), 4u);
  // Suspension drops a pending repeat too.
  send_event(named(NamedKey::ArrowUp, 82));
  rt_->suspended();
  rt_->resumed(*loop_);
  avanzar(700);
  pass();
  pass();
  EXPECT_EQ(KEYS.size(), 5u);
}

TEST_F(Input, TabMovesTheFocusAlongTheOrderAndNeverReachesOnKey) {
  redraw();
  send_event(named(NamedKey::Tab, 43));
  EXPECT_EQ(rt_->state->pointer.focused_key, 11u);
  // The cache went with the focus change; Tab builds it again on demand.
  EXPECT_FALSE(rt_->state->frame.render_cache);
  send_event(named(NamedKey::Tab, 43, false));
  send_event(named(NamedKey::Tab, 43));
  EXPECT_EQ(rt_->state->pointer.focused_key, 12u);
  send_event(named(NamedKey::Tab, 43, true, KMOD_LSHIFT));
  EXPECT_EQ(rt_->state->pointer.focused_key, 11u);
  // Only the release reached the application.
  ASSERT_EQ(KEYS.size(), 1u);
  EXPECT_EQ(KEYS[0].state, KeyState::Released);
}

TEST_F(Input, TabWithNothingFocusableReachesOnKey) {
  VISTA = Vista::Flat;
  send_event(named(NamedKey::Tab, 43));
  ASSERT_EQ(KEYS.size(), 1u);
  EXPECT_EQ(KEYS[0].key, Key(NamedKey::Tab));
  EXPECT_FALSE(rt_->state->pointer.focused_key);
}

TEST_F(Input, CtrlCCopiesASelectionAndOtherwiseReachesOnKey) {
  // No selection: the key goes on.
  send_event(letter("c", 6, true, KMOD_LCTRL));
  EXPECT_EQ(KEYS.size(), 1u);
  // An empty selection is not copied either.
  rt_->state->pointer.selection = TextSelection{{{2}, {2}}, 7, false};
  send_event(letter("c", 6, true, KMOD_LCTRL));
  EXPECT_EQ(KEYS.size(), 2u);
  // With selected text ("la m" of "hola mundo") it is copied and taken,
  // with the render cache built on demand.
  SDL_SetClipboardText("antes");
  rt_->state->pointer.selection = TextSelection{{{2}, {6}}, 7, false};
  EXPECT_FALSE(rt_->state->frame.render_cache);
  send_event(letter("C", 6, true, KMOD_LCTRL | KMOD_LSHIFT));
  EXPECT_EQ(KEYS.size(), 2u);
  char* t = SDL_GetClipboardText();
  EXPECT_STREQ(t, "la m");
  SDL_free(t);
  // A range inside a character, or a node that is gone, yields nothing.
  rt_->state->pointer.selection = TextSelection{{{2}, {99}}, 7, false};
  send_event(letter("c", 6, true, KMOD_LGUI));
  EXPECT_EQ(KEYS.size(), 3u);
}

TEST_F(Input, EventsOfAnUnknownWindowChangeNothing) {
  rt_->window_event(*loop_, id() + 100, letter("x", 27));
  rt_->window_event(*loop_, id() + 100, ev::CloseRequested{});
  EXPECT_TRUE(KEYS.empty());
  // A key event that names no window belongs to the main one.
  rt_->window_event(*loop_, 0, letter("x", 27));
  EXPECT_EQ(KEYS.size(), 1u);
}

// ---- pointer ----------------------------------------------------------------

class Pointer : public Input {
 protected:
  void SetUp() override {
    Input::SetUp();
    VISTA = Vista::Pointers;
    // Away from every target, so the first frame hovers nothing.
    rt_->state->pointer.position = {310.0, 235.0};
    redraw();
  }
  void move(double x, double y) { send_event(ev::CursorMoved{x, y}); }
  void button(bool pressed_, windowing::MouseButton b = windowing::MouseButton::Left) {
    send_event(ev::MouseInput{b, pressed_});
  }
  void clic(double x, double y) {
    move(x, y);
    button(true);
    button(false);
  }
  // Messages applied so far that start with `p`.
  int count(const std::string& p) const {
    int c = 0;
    for (const Msg& m : MESSAGES) c += m.rfind(p, 0) == 0 ? 1 : 0;
    return c;
  }
};

TEST_F(Pointer, AClickFiresOnReleaseAndSevenPixelsCancelIt) {
  move(50, 15);
  MESSAGES.clear();
  button(true);
  EXPECT_TRUE(MESSAGES.empty());
  button(false);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"clic A"});
  move(50, 15);
  button(true);
  move(57, 15);
  button(false);
  EXPECT_EQ(count("clic A"), 1);
  // A release without a press, or another button's release, does nothing.
  button(false);
  button(false, windowing::MouseButton::Middle);
  button(false, windowing::MouseButton::Back);
  EXPECT_EQ(count("clic"), 1);
}

TEST_F(Pointer, APressThatMovesTheFocusStillClicksFromTheTreeItHeld) {
  move(50, 15);
  MESSAGES.clear();
  button(true);
  EXPECT_EQ(rt_->state->pointer.focused_key, 21u);
  // The focus change dropped the cache; the click was found all the same.
  EXPECT_FALSE(rt_->state->frame.render_cache);
  button(false);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"clic A"});
}

TEST_F(Pointer, NonFinitePositionsHitNothing) {
  move(std::nan(""), 15);
  button(true);
  button(false);
  move(std::numeric_limits<double>::infinity(), 15);
  button(true);
  button(false);
  EXPECT_TRUE(MESSAGES.empty());
  EXPECT_FALSE(rt_->state->pointer.focused_key);
}

TEST_F(Pointer, AnExclusiveDoubleTapTable) {
  struct Case {
    int between_ms;
    int dx;
    int doubles;
    int plain;
  };
  for (const Case c : {Case{390, 15, 1, 0}, Case{410, 15, 0, 2}}) {
    MESSAGES.clear();
    avanzar(5000);
    clic(20, 45);
    avanzar(c.between_ms);
    // The first single click waits 400 ms for a second tap.
    pass();
    clic(20 + c.dx, 45);
    avanzar(400);
    pass();
    EXPECT_EQ(count("doble B"), c.doubles) << c.between_ms << " " << c.dx;
    EXPECT_EQ(count("clic B"), c.plain) << c.between_ms << " " << c.dx;
  }
}

TEST_F(Pointer, ADeferredClickFiresAtItsDeadlineOrItsReleaseWhicheverIsLater) {
  move(20, 45);
  button(true);
  avanzar(100);
  button(false);
  auto f = pass();
  ASSERT_TRUE(std::holds_alternative<windowing::WaitUntil>(f));
  EXPECT_EQ(std::get<windowing::WaitUntil>(f).when, ahora_ + milliseconds(300));
  avanzar(299);
  pass();
  EXPECT_EQ(count("clic B"), 0);
  avanzar(1);
  pass();
  EXPECT_EQ(count("clic B"), 1);
  // Held past the deadline: it fires at the release.
  avanzar(5000);
  button(true);
  avanzar(600);
  pass();
  EXPECT_EQ(count("clic B"), 1);
  button(false);
  EXPECT_EQ(count("clic B"), 2);
}

TEST_F(Pointer, ALongPressTable) {
  struct Case {
    int moves_px;
    int wait_ms;
    bool fires;
  };
  for (const Case c :
       {Case{0, 500, true}, Case{0, 499, false}, Case{7, 500, true}, Case{9, 500, false}}) {
    MESSAGES.clear();
    move(20, 75);
    button(true);
    move(20 + c.moves_px, 75);
    avanzar(c.wait_ms);
    pass();
    EXPECT_EQ(count("larga C"), c.fires ? 1 : 0) << c.moves_px << " " << c.wait_ms;
    button(false);
    avanzar(1000);
    pass();
    EXPECT_EQ(count("larga C"), c.fires ? 1 : 0) << c.moves_px << " " << c.wait_ms;
  }
}

TEST_F(Pointer, ADragMovesKeepTheCacheAndEndsWithTheDrop) {
  move(20, 105);
  button(true);
  ASSERT_TRUE(rt_->state->pointer.drag);
  move(30, 112);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"mueve 10 7"});
  // Drag-move messages keep the cache, so the drop target is still found.
  ASSERT_TRUE(rt_->state->frame.render_cache);
  move(30, 135);
  EXPECT_EQ(rt_->state->frame.render_cache->drop_target, 5u);
  button(false);
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"mueve 10 7", "mueve 0 23", "soltado 5", "fin 0 0"}));
  EXPECT_FALSE(rt_->state->pointer.drag);
}

TEST_F(Pointer, LosingTheFocusMidDragGivesOneEndAndNoDrop) {
  move(20, 105);
  button(true);
  move(30, 135);
  send_event(ev::Focused{false});
  send_event(ev::Focused{false});
  button(false);
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"mueve 10 30", "fin 0 0"}));
}

TEST_F(Pointer, HoverSendsLeaveAndEnterAndSetsTheCursorOnChangeOnly) {
  move(50, 15);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"entra A"});
  ASSERT_EQ(cursors_.size(), 1u);
  EXPECT_EQ(cursors_[0], CursorKind::Pointer);
  redraw();
  move(60, 16);
  EXPECT_EQ(cursors_.size(), 1u);
  move(60, 45);
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"entra A", "sale A"}));
  ASSERT_EQ(cursors_.size(), 2u);
  EXPECT_EQ(cursors_[1], CursorKind::None);
  // Without a render cache the hover does not change.
  move(50, 15);
  EXPECT_EQ(MESSAGES.size(), 2u);
}

TEST_F(Pointer, WheelLinesScrollAndCtrlZoomsWithoutScrolling) {
  move(100, 170);
  // One notch up is a line up: dy -1.
  send_event(ev::MouseWheel{0, 1, false});
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"scroll 0 -1"});
  // Without a render cache two turns wait, and are applied as one after the frame.
  send_event(ev::MouseWheel{0, 1, false});
  send_event(ev::MouseWheel{0, 1, false});
  EXPECT_EQ(MESSAGES.size(), 1u);
  redraw();
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"scroll 0 -1", "scroll 0 -2"}));
  // Ctrl over the scale target zooms by 1.1 per line up, and never scrolls.
  send_event(key(NamedKey::Control, std::nullopt, 224, true, KMOD_LCTRL));
  redraw();
  send_event(ev::MouseWheel{0, 1, false});
  EXPECT_EQ(MESSAGES.back(), "zoom 1 1100");
  EXPECT_EQ(count("scroll"), 2);
  // Non-finite deltas drop; a pixel delta of 40 down is two lines down.
  send_event(key(NamedKey::Control, std::nullopt, 224, false, 0));
  redraw();
  send_event(ev::MouseWheel{0, std::nanf(""), false});
  send_event(ev::MouseWheel{0, -40, true});
  EXPECT_EQ(MESSAGES.back(), "scroll 0 2");
  EXPECT_EQ(count("scroll"), 3);
}

TEST_F(Pointer, PinchScalesAreNeverZeroOrInfinite) {
  move(100, 170);
  using F = windowing::TouchPhase;
  const double inf = std::numeric_limits<double>::infinity();
  for (const ev::PinchGesture& g :
       {ev::PinchGesture{0.0, 0, 0, F::Started}, ev::PinchGesture{0.5, 0, 0, F::Moved},
        ev::PinchGesture{inf, 0, 0, F::Moved}, ev::PinchGesture{-1.0, 0, 0, F::Moved},
        ev::PinchGesture{0.3, 0, 0, F::Ended}}) {
    redraw();
    send_event(g);
  }
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"zoom 0 1000", "zoom 1 1500", "zoom 1 1000", "zoom 1 1000",
                                        "zoom 2 1000"}));
  // Without a render cache (the last message dropped it) a gesture drops.
  send_event(ev::PinchGesture{0.5, 0, 0, F::Moved});
  EXPECT_EQ(MESSAGES.size(), 5u);
}

TEST_F(Pointer, DragSelectingATextPublishesItAndAPressElsewhereClearsIt) {
  move(1, 215);
  button(true);
  ASSERT_TRUE(rt_->state->pointer.selection);
  EXPECT_EQ(mirvane::input::texto_seleccionado(), std::nullopt);
  // Moves faster than frames extend it all the same.
  move(40, 215);
  EXPECT_FALSE(rt_->state->frame.render_cache);
  move(299, 215);
  EXPECT_EQ(mirvane::input::texto_seleccionado(), std::optional<std::string>("hola mundo"));
  button(false);
  EXPECT_EQ(mirvane::input::texto_seleccionado(), std::optional<std::string>("hola mundo"));
  EXPECT_FALSE(rt_->state->pointer.selection->selecting);
  // Ctrl+C copies it and does not reach the application.
  send_event(letter("c", 6, true, KMOD_LCTRL));
  EXPECT_TRUE(KEYS.empty());
  char* t = SDL_GetClipboardText();
  EXPECT_STREQ(t, "hola mundo");
  SDL_free(t);
  clic(50, 15);
  EXPECT_FALSE(rt_->state->pointer.selection);
  EXPECT_EQ(mirvane::input::texto_seleccionado(), std::nullopt);
}

TEST_F(Pointer, ClickDiagnosticsNameTheWinner) {
  move(50, 15);
  testing::internal::CaptureStderr();
  button(true);
  const std::string err = testing::internal::GetCapturedStderr();
  button(false);
  // The hover dropped the cache: the press built it.
  EXPECT_NE(err.find("[click-diag] handle_left_press cursor=(50,15) cache=frío→reconstruido\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[click-diag] cursor=(50,15) GANA idx=1 rect=Some(Rect { x: 0, y: 0, w: 100, "
                     "h: 30 }) on_click=true on_click_screen=false over_layer=false\n"),
            std::string::npos)
      << err;
  move(200, 235);
  testing::internal::CaptureStderr();
  button(true);
  button(false);
  const std::string nothing = testing::internal::GetCapturedStderr();
  EXPECT_NE(nothing.find("[click-diag] cursor=(200,235) sin hit\n"), std::string::npos) << nothing;
}

TEST_F(Pointer, RightClicksFireOnReleaseAndMiddleClicksOnPress) {
  OWN_VIEW = [] {
    std::vector<V> h;
    h.push_back(V().style(caja(100, 30)).on_right_click("derecho").on_middle_click("medio"));
    return raiz(std::move(h));
  };
  rt_->state->invalidar_render();
  move(50, 15);
  button(true, windowing::MouseButton::Right);
  EXPECT_TRUE(MESSAGES.empty());
  button(false, windowing::MouseButton::Right);
  EXPECT_EQ(MESSAGES, std::vector<Msg>{"derecho"});
  button(true, windowing::MouseButton::Middle);
  EXPECT_EQ(MESSAGES, (std::vector<Msg>{"derecho", "medio"}));
  button(false, windowing::MouseButton::Middle);
  // Six pixels of movement are allowed, seven cancel.
  button(true, windowing::MouseButton::Right);
  move(57, 15);
  button(false, windowing::MouseButton::Right);
  EXPECT_EQ(MESSAGES.size(), 2u);
}

// A drag target with a click of its own (a node's title bar): a press
// released within the click slop clicks, after the drag's moves and before
// its end; a drag past the slop gives no click.
TEST_F(Pointer, ADraggableWithAClickClicksOnlyWhenItIsNotDragged) {
  OWN_VIEW = [] {
    std::vector<V> h;
    h.push_back(V().style(caja(100, 30))
                    .on_click("clic T")
                    .draggable([](DragPhase f, float dx, float dy) -> std::optional<Msg> {
                      return std::string(f == DragPhase::Move ? "mueve " : "fin ") + n(dx) + " " +
                             n(dy);
                    }));
    return raiz(std::move(h));
  };
  rt_->state->invalidar_render();
  struct Case {
    double moves_px;
    std::vector<Msg> expected;
  };
  for (const Case& c : {Case{0, {"clic T", "fin 0 0"}}, Case{4, {"mueve 4 0", "clic T", "fin 0 0"}},
                        Case{12, {"mueve 12 0", "fin 0 0"}}}) {
    move(20, 15);
    MESSAGES.clear();
    button(true);
    if (c.moves_px > 0) move(20 + c.moves_px, 15);
    button(false);
    EXPECT_EQ(MESSAGES, c.expected) << c.moves_px;
  }
}

TEST_F(Pointer, DraggingFilesOutOfTheWindowIsAnnouncedOncePerPress) {
  auto payload = std::make_shared<const mirvane::view::CargaArrastre>(
      mirvane::view::CargaArrastre{"dos", 2, {"/tmp/a", "/tmp/b"}});
  OWN_VIEW = [payload] {
    std::vector<V> h;
    h.push_back(
        V().style(caja(100, 30))
            .drag_payload(9)
            .shared_payload(payload)
            .draggable([](DragPhase, float, float) -> std::optional<Msg> { return std::nullopt; }));
    return raiz(std::move(h));
  };
  rt_->state->invalidar_render();
  // The runtime holds no bridge to the desktop; one given to it takes the
  // files, and then nothing says there is none.
  EXPECT_FALSE(rt_->state->pointer.drag_out_bridge);
  const std::string handed = "mirvane: arrastre entregado al compositor — 2 archivo(s)\n";
  for (const bool bridge : {false, true}) {
    if (bridge) rt_->state->pointer.drag_out_bridge.emplace();
    for (int press = 0; press < 2; ++press) {
      move(50, 15);
      button(true);
      testing::internal::CaptureStderr();
      move(-5, 15);
      move(50, 15);
      move(50, 5000);
      const std::string err = testing::internal::GetCapturedStderr();
      button(false);
      EXPECT_EQ(err, bridge ? handed
                            : handed + "mirvane: …pero no hay puente (¿X11?), se queda adentro\n")
          << press << " " << bridge;
    }
  }
}

}  // namespace
