// Secondary windows: opening, closing, their window events and drawing, on a
// private X server with the software driver.
#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "mirvane/input/platform_key.hpp"
#include "mirvane/input/wheel.hpp"
#include "mirvane/runtime/input/platform_keys.hpp"
#include "mirvane/runtime/tests/probe_p.hpp"

namespace {

using namespace probe;
using mirvane::view::DragPhase;
using platform::flexlayout::Length;
using Izq = windowing::MouseButton;

// Filled by the view callbacks in call order and compared whole by most tests, so those tests also
// check the order of the calls.
std::vector<std::string> LOG;

platform::flexlayout::Style full() {
  platform::flexlayout::Style s;
  s.size = {Length::percent(100), Length::percent(100)};
  return s;
}
// Two of these side by side in a window 200 wide meet at x = 100.
platform::flexlayout::Style half() {
  platform::flexlayout::Style s;
  s.size = {Length::percent(50), Length::percent(100)};
  return s;
}

// Left half: dragged with payload 77; right half: takes drops.
View<int> drag_and_target() {
  auto izq = View<int>().style(half()).drag_payload(77).draggable(
      [](DragPhase f, float dx, float dy) -> std::optional<int> {
        // Only the end of a drag is told apart; every other phase is logged as "mueve".
        LOG.push_back(fmt::format("{} {} {}", f == DragPhase::End ? "fin" : "mueve", dx, dy));
        // Only the end sends a message. Its 100 and the drop's 1000 add up to 1100 in the model,
        // so the sum shows which of the two were dispatched.
        return f == DragPhase::End ? std::optional<int>(100) : std::nullopt;
      });
  auto der = View<int>().style(half()).on_drop([](std::uint64_t p) -> std::optional<int> {
    LOG.push_back(fmt::format("suelta {}", p));
    return 1000;
  });
  std::vector<View<int>> hijos;
  hijos.push_back(std::move(izq));
  hijos.push_back(std::move(der));
  return View<int>().style(full()).children(std::move(hijos));
}

// Adds to the base fixture the state that these tests share through globals, and helpers that
// reach into the runtime's list of secondary windows by index. An index follows the order of
// opening and moves down when an earlier window closes; a key does not.
class Windows : public WithRuntime {
 protected:
  void SetUp() override {
    WithRuntime::SetUp();
    LOG.clear();
    // The wheel policy is set through a free function and belongs to no runtime, so a new runtime
    // does not reset it. It is put back here and again in TearDown, which also runs after a failed
    // assertion.
    mirvane::input::fijar_politica_rueda(false, false);
  }
  void TearDown() override {
    mirvane::input::fijar_politica_rueda(false, false);
    WithRuntime::TearDown();
  }
  // Opens one secondary window with that content and draws it once.
  void with_content(std::function<View<int>()> vista) {
    // The view function is copied into the seam because later redraws call it after this helper
    // has returned. Whatever it captured by reference must live for as long as the window may be
    // drawn.
    rt_->seams.secondary_view = [vista](const int&, std::uint64_t) { return vista(); };
    rt_->resumed(*loop_);
    abrir("mirvane contenido", 9, 200, 100);
    ASSERT_EQ(rt_->secondary.size(), 1u);
    // Input finds its nodes in what was last drawn, so without this first drawing the events a
    // test sends would hit nothing.
    redraw_secondary(0);
    ASSERT_TRUE(rt_->secondary[0]->render_cache);
  }
  // Puts a counter between a window and its surface; counting starts from here, so earlier frames
  // are not included. The counts are shared with cuentas_, which keeps the returned reference
  // valid even after the window and its surface are gone.
  Counts& count_secondary_surface(std::size_t i) {
    auto c = std::make_shared<Counts>();
    cuentas_.push_back(c);
    auto& s = rt_->secondary[i]->surface;
    // The real surface is moved into the wrapper before the assignment replaces the pointer, so it
    // is handed over and not destroyed.
    s = std::make_unique<CountingSurface>(std::move(s), c);
    return *c;
  }
  // Bottom to top, the top-level windows of these titles.
  static std::vector<std::string> stacked(const std::vector<std::string>& titles) {
    Window raiz, padre, *hijos = nullptr;
    unsigned n = 0;
    std::vector<std::string> out;
    // The server lists children from the bottom of the stack to the top. The array is allocated by
    // Xlib and stays null when there are no children, hence the check before XFree.
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &raiz, &padre, &hijos, &n);
    // The windows are the outer loop, so the result follows the stacking order and not the order
    // of the titles asked for.
    for (unsigned i = 0; i < n; ++i)
      for (const auto& t : titles)
        if (buscar(dpy_, hijos[i], t) != 0) out.push_back(t);
    if (hijos) XFree(hijos);
    return out;
  }
};

TEST_F(Windows, ASecondPostWithTheSameKeyRaisesTheFirstWindowAndKeepsItsTitle) {
  rt_->resumed(*loop_);
  abrir("mirvane uno", 1);
  abrir("mirvane dos", 2);
  ASSERT_EQ(rt_->secondary.size(), 2u);
  XSync(dpy_, False);
  EXPECT_EQ(stacked({"mirvane uno", "mirvane dos"}),
            (std::vector<std::string>{"mirvane uno", "mirvane dos"}));
  // Key 1 is already open, so this asks for a raise: the count stays at two and the new title is
  // dropped.
  abrir("mirvane otro", 1);
  EXPECT_EQ(rt_->secondary.size(), 2u);
  XSync(dpy_, False);
  // XSync only covers requests sent on dpy_ itself, so the raise may show later; it is polled for
  // up to 100 × 10 ms. The call to front() needs at least one of the windows to be found.
  for (int i = 0; i < 100 && stacked({"mirvane uno", "mirvane dos"}).front() != "mirvane dos"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(stacked({"mirvane uno", "mirvane dos"}),
            (std::vector<std::string>{"mirvane dos", "mirvane uno"}));
  EXPECT_EQ(buscar(dpy_, DefaultRootWindow(dpy_), "mirvane otro"), 0u);
  EXPECT_EQ(rt_->secondary[0]->key, 1u);
}

TEST_F(Windows, ClosingByTheButtonTellsTheApplicationNothingAndStaleEventsChangeNothing) {
  rt_->resumed(*loop_);
  abrir("mirvane cierra", 3);
  ASSERT_EQ(rt_->secondary.size(), 1u);
  // The id is read now because the window object goes away with the close.
  const std::uint32_t old = rt_->secondary[0]->window->id();
  secondary_event(0, ev::CloseRequested{});
  EXPECT_TRUE(rt_->secondary.empty());
  // Still the initial model: closing sent no message.
  EXPECT_EQ(*rt_->state->model, 0);
  close_window(3);  // nothing left with that key
  close_window(12345);
  // Events of the closed window reach neither it nor the main window.
  rt_->window_event(*loop_, old, ev::CursorMoved{33, 44});
  rt_->window_event(*loop_, old, ev::MouseInput{Izq::Left, false});
  // A move that leaked to the main window would have left 33, 44 here.
  EXPECT_EQ(rt_->state->pointer.position, (std::array<double, 2>{0.0, 0.0}));
  EXPECT_TRUE(rt_->state);
  // The window is gone from the server.
  XSync(dpy_, False);
  for (int i = 0; i < 100 && buscar(dpy_, DefaultRootWindow(dpy_), "mirvane cierra") != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XSync(dpy_, False);
  }
  EXPECT_EQ(buscar(dpy_, DefaultRootWindow(dpy_), "mirvane cierra"), 0u);
}

TEST_F(Windows, CloseWindowClosesTheFirstWithTheKeyAndSuspendClosesAll) {
  rt_->resumed(*loop_);
  abrir("mirvane a", 1);
  abrir("mirvane b", 2);
  close_window(1);
  ASSERT_EQ(rt_->secondary.size(), 1u);
  // The list closes up: the second window now stands at index 0.
  EXPECT_EQ(rt_->secondary[0]->key, 2u);
  rt_->suspended();
  EXPECT_TRUE(rt_->secondary.empty());
  rt_->resumed(*loop_);
  EXPECT_TRUE(rt_->secondary.empty());  // not reopened
  // The model was parked across the suspend, so the application was not initialised a second time.
  EXPECT_EQ(INITS, 1);
}

TEST_F(Windows, WithoutAMainWindowStateNothingOpensOrDraws) {
  abrir("mirvane sin estado", 1);
  EXPECT_TRUE(rt_->secondary.empty());
  rt_->resumed(*loop_);
  abrir("mirvane sin estado", 1);
  redraw_secondary(0);
  auto& c = count_secondary_surface(0);
  auto st = std::move(rt_->state);
  // Moving from a value need not leave it empty (a moved-from std::optional still holds one), so
  // the state is cleared explicitly.
  rt_->state.reset();
  render_secondary(*rt_, 0);
  EXPECT_EQ(c.acquires, 0);
  rt_->state = std::move(st);
  // An index past the list dispatches and draws nothing.
  dispatch_and_render_secondary(*rt_, 5, 4);
  // The message reaches the one model that all windows share even though index 5 names no window;
  // only the drawing is left out.
  EXPECT_EQ(*rt_->state->model, 4);
  EXPECT_EQ(c.acquires, 0);
  // The same window draws once the state is back, so the zero counts above come from the missing
  // state and the bad index, not from a dead surface.
  render_secondary(*rt_, 0);
  EXPECT_EQ(c.presents, 1);
}

struct WheelCase {
  const char* nombre;
  ev::MouseWheel rueda;
  bool raton_natural, touchpad_natural;
  float dx, dy;
};

// Pixels count as touchpad and lines as mouse, and each follows only its own flag. 40 pixels make
// 2 lines: dy is -2 in the classic sense and 2 in the natural one. A line step of 1, 1 gives 1, -1
// in the classic sense even with the touchpad flag set, and -1, 1 with the mouse flag.
TEST_F(Windows, WheelDeltasFollowThePolicyOfTheirSource) {
  // No case expects 99, so a handler that was not called shows up.
  float got_x = 99, got_y = 99;
  with_content([&] {
    return View<int>().style(full()).on_scroll([&](float dx, float dy) -> std::optional<int> {
      got_x = dx;
      got_y = dy;
      return 1;
    });
  });
  const WheelCase cases_[] = {
      {"pixels clasico", {0, 40, true}, false, false, 0, -2},
      {"pixels touchpad natural", {0, 40, true}, false, true, 0, 2},
      {"lineas clasico", {1, 1, false}, false, true, 1, -1},
      {"lineas raton natural", {1, 1, false}, true, false, -1, 1},
  };
  // The wheel event carries no position; the node is found from the last pointer position.
  secondary_event(0, ev::CursorMoved{50, 50});
  int modelo = *rt_->state->model;
  for (const auto& c : cases_) {
    mirvane::input::fijar_politica_rueda(c.raton_natural, c.touchpad_natural);
    secondary_event(0, c.rueda);
    EXPECT_EQ(got_x, c.dx) << c.nombre;
    EXPECT_EQ(got_y, c.dy) << c.nombre;
    // The handler returns 1, so the model grows by one for each event: one dispatch, neither lost
    // nor doubled.
    EXPECT_EQ(*rt_->state->model, ++modelo) << c.nombre;
  }
}

TEST_F(Windows, ADropComesBeforeTheEndAndAZeroMoveStillRedraws) {
  with_content(drag_and_target);
  auto& c = count_secondary_surface(0);
  secondary_event(0, ev::CursorMoved{20, 50});
  secondary_event(0, ev::MouseInput{Izq::Left, true});
  ASSERT_TRUE(rt_->secondary[0]->drag);
  // Read after the press, so that a frame drawn for the press is not taken for the one under test.
  const int before = c.presents;
  secondary_event(0, ev::CursorMoved{20, 50});  // no movement
  EXPECT_TRUE(LOG.empty());
  EXPECT_EQ(c.presents, before + 1);
  secondary_event(0, ev::CursorMoved{150, 60});
  secondary_event(0, ev::MouseInput{Izq::Left, false});
  // The move is the step from 20, 50 to 150, 60, that is 130 and 10. x = 150 lies in the right
  // half, so the drop is delivered; the end itself carries no distance.
  EXPECT_EQ(LOG, (std::vector<std::string>{"mueve 130 10", "suelta 77", "fin 0 0"}));
  EXPECT_EQ(*rt_->state->model, 1100);
  EXPECT_FALSE(rt_->secondary[0]->drag);
  // A release without a drag (a press made elsewhere) does nothing.
  secondary_event(0, ev::MouseInput{Izq::Left, false});
  EXPECT_EQ(LOG.size(), 3u);
  EXPECT_EQ(*rt_->state->model, 1100);
}

TEST_F(Windows, InputBeforeTheFirstDrawingFindsNoNodes) {
  rt_->seams.secondary_view = [](const int&, std::uint64_t) { return drag_and_target(); };
  rt_->resumed(*loop_);
  abrir("mirvane sin dibujar", 9, 200, 100);
  secondary_event(0, ev::CursorMoved{20, 50});
  secondary_event(0, ev::MouseInput{Izq::Left, true});
  EXPECT_FALSE(rt_->secondary[0]->drag);
  secondary_event(0, ev::MouseWheel{0, 1, false});
  EXPECT_EQ(*rt_->state->model, 0);
}

// The five press rules: the first that applies.
TEST_F(Windows, APressTakesTheFirstRuleThatApplies) {
  using K = mirvane::input::DragHandlerKind;
  using V = std::function<View<int>()>;
  // Drags send no message in these cases, so a change in the model comes from a click handler.
  const auto at = [](DragPhase, float, float, float, float) -> std::optional<int> {
    return std::nullopt;
  };
  const auto click_at = [](float x, float y, float w, float h) -> std::optional<int> {
    LOG.push_back(fmt::format("click_at {} {} {} {}", x, y, w, h));
    return 5;
  };
  // What one press must leave behind: the kind of drag started, or none; the sum of the messages
  // sent; and the click_at calls logged.
  struct Case {
    const char* nombre;
    V vista;
    std::optional<K> arrastre;
    int modelo;
    std::vector<std::string> log;
  };
  // The cases run from the strongest rule to the weakest, most with a weaker handler present that
  // must stay silent. The second is the exception: draggable_at starts its drag and on_click_at is
  // still called. Its four numbers are the pointer within the node, then the node's size.
  const std::vector<Case> cases_ = {
      {"fling gana",
       [&] { return View<int>().style(full()).draggable_fling(at).draggable_at(at).on_click(3); },
       K::Fling,
       0,
       {}},
      {"draggable_at con on_click_at",
       [&] { return View<int>().style(full()).draggable_at(at).on_click_at(click_at); },
       K::At,
       5,
       {"click_at 30 40 120 80"}},
      {"draggable",
       [&] {
         return View<int>()
             .style(full())
             .draggable([](DragPhase, float, float) -> std::optional<int> { return std::nullopt; })
             .on_click(3);
       },
       K::Delta,
       0,
       {}},
      {"on_click_at",
       [&] { return View<int>().style(full()).on_click_at(click_at).on_click(3); },
       std::nullopt,
       5,
       {"click_at 30 40 120 80"}},
      {"on_click", [&] { return View<int>().style(full()).on_click(3); }, std::nullopt, 3, {}},
  };
  rt_->resumed(*loop_);
  for (const auto& c : cases_) {
    LOG.clear();
    *rt_->state->model = 0;
    rt_->seams.secondary_view = [&](const int&, std::uint64_t) { return c.vista(); };
    abrir(c.nombre, 20);
    redraw_secondary(0);
    secondary_event(0, ev::CursorMoved{30, 40});
    secondary_event(0, ev::MouseInput{Izq::Left, true});
    const auto& d = rt_->secondary[0]->drag;
    EXPECT_EQ(d.has_value(), c.arrastre.has_value()) << c.nombre;
    if (d && c.arrastre) {
      EXPECT_EQ(d->state.handler, *c.arrastre) << c.nombre;
      // Only the At kind records where the press fell; the other kinds start from 0.
      EXPECT_EQ(d->state.x0, *c.arrastre == K::At ? 30.0f : 0.0f) << c.nombre;
    }
    EXPECT_EQ(*rt_->state->model, c.modelo) << c.nombre;
    EXPECT_EQ(LOG, c.log) << c.nombre;
    // Key 20 is used again by the next case: left open, this window would just be raised and keep
    // its place. The reference d ends here too.
    close_window(20);
  }
}

TEST_F(Windows, AKeyCarriesThisWindowsModifiersAndCtrlSIsTheLetter) {
  rt_->resumed(*loop_);
  abrir("mirvane teclas", 4);
  // As the loop delivers a letter without a raw X event: SDL's keycode and mask.
  const auto key = [](std::int32_t sc, std::int32_t kc, std::uint16_t mods, bool down) {
    ev::KeyboardInput k;
    k.key = mirvane::runtime::keys::key_of_sdl_keycode(kc, false);
    k.modifiers = mirvane::runtime::keys::modifiers_from_sdl(mods);
    k.state = down ? mirvane::input::KeyState::Pressed : mirvane::input::KeyState::Released;
    k.scancode = static_cast<std::uint32_t>(sc);
    std::optional<std::string> typed;
    // Only an unmodified letter comes with typed text. With Ctrl held, event_text gets none and
    // has to take the text from the key.
    if (const auto* c = k.key.character(); c != nullptr && mods == KMOD_NONE) typed = *c;
    k.text = mirvane::input::event_text(k.key, typed, k.modifiers, k.state);
    return k;
  };
  secondary_event(0, key(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, true));
  ASSERT_EQ(KEYS.size(), 1u);
  EXPECT_EQ(KEYS[0].modifiers, mirvane::input::Modifiers{});
  EXPECT_EQ(KEYS[0].text, std::optional<std::string>("a"));
  EXPECT_EQ(*rt_->state->model, 0);
  secondary_event(0, key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, true));
  secondary_event(0, key(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL, true));
  ASSERT_EQ(KEYS.size(), 3u);
  const auto& k = KEYS[2];
  EXPECT_EQ(k.key, mirvane::input::Key(mirvane::input::Key::Character{"s"}));
  EXPECT_EQ(k.text, std::optional<std::string>("s"));
  EXPECT_TRUE(k.modifiers.ctrl);
  EXPECT_FALSE(k.modifiers.shift);
  // The press of Ctrl itself counts as the first of the two, at 10 each; the plain "a" before them
  // added nothing.
  EXPECT_EQ(*rt_->state->model, 20);  // two presses with Ctrl held
  // A second window keeps flags of its own.
  abrir("mirvane teclas 2", 5);
  secondary_event(1, key(SDL_SCANCODE_B, SDLK_b, KMOD_NONE, true));
  EXPECT_FALSE(KEYS.back().modifiers.ctrl);
  // No release was sent to the first window, so its Ctrl stays held whatever the second one
  // receives.
  EXPECT_TRUE(rt_->secondary[0]->modifiers.ctrl);
}

TEST_F(Windows, BadOpenWindowValuesGiveAWindowOrTheNotice) {
  rt_->resumed(*loop_);
  testing::internal::CaptureStderr();
  abrir("cero", 1, 0, 0);
  abrir("enorme", 2, 0xFFFFFFFFu, 0xFFFFFFFFu);
  // The length is given because a plain literal would be cut at the NUL; 3 + 1 + 3 characters make
  // 7.
  abrir(std::string("con\0nul", 7), 3);
  abrir("mal \xC3\x28 utf8 \xFF", 4);
  const std::string err = testing::internal::GetCapturedStderr();
  for (std::uint64_t k = 1; k <= 4; ++k) {
    const bool open = std::any_of(rt_->secondary.begin(), rt_->secondary.end(),
                                  [&](const auto& s) { return s->key == k; });
    // Whether the server grants a window of the largest 32-bit size is left open; what is ruled
    // out is a failure without a notice.
    EXPECT_TRUE(open || err.find("open_window: no pude crear") != std::string::npos) << k;
  }
  EXPECT_NE(buscar(dpy_, DefaultRootWindow(dpy_), "con"), 0u);
  // Each invalid byte becomes U+FFFD, which is EF BF BD in UTF-8. The 0x28 after the broken lead
  // byte is a valid "(" and is kept.
  EXPECT_NE(buscar(dpy_, DefaultRootWindow(dpy_), "mal \xEF\xBF\xBD( utf8 \xEF\xBF\xBD"), 0u);
  const auto [w, h] = rt_->secondary[0]->window->physical_size();
  // A size of zero is raised to one pixel, and such a window must still draw.
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
  redraw_secondary(0);
  EXPECT_TRUE(rt_->secondary[0]->render_cache);
}

TEST_F(Windows, ASecondaryWindowPublishesItsTreeUntilItCloses) {
  namespace pa = platform::accessibility;
  auto grabador = std::make_shared<pa::RecordingAdapter>();
  Seams<Probe> g;
  g.adapter_factory = [grabador](const std::string&) { return grabador; };
  // The factory is passed in at construction, so the fixture's runtime is replaced before it is
  // resumed.
  rt_ = std::make_unique<Runtime<Probe>>(Handle<int>::proxy(queue_), std::move(g));
  rt_->seams.secondary_view = [](const int&, std::uint64_t) {
    return View<int>().style(full()).role(mirvane::view::Role::Label).aria_label("hola");
  };
  rt_->resumed(*loop_);
  grabador->activate();
  abrir("mirvane publica", 4, 200, 100);
  ASSERT_EQ(rt_->secondary.size(), 1u);
  redraw_secondary(0);
  const std::uint32_t window = rt_->secondary[0]->window->id();
  const auto published = grabador->secondaries();
  ASSERT_EQ(published.count(window), 1u);
  std::map<std::uint64_t, pa::Node> nodos;
  for (const auto& [k, n] : published.at(window).nodes) nodos[k] = n;
  // Checked before the lookups, because operator[] would quietly add an empty node for a missing
  // id.
  ASSERT_EQ(nodos.size(), 2u);
  // Node 1 stands for the window and takes its title; node 1000 is the view's root.
  EXPECT_EQ(nodos[1].role, pa::Role::Window);
  EXPECT_EQ(nodos[1].label, "mirvane publica");
  EXPECT_EQ(nodos[1000].role, pa::Role::Label);
  EXPECT_EQ(nodos[1000].label, "hola");
  // The main window's tree is not this one.
  EXPECT_TRUE(grabador->updates().empty() ||
              grabador->last()->nodes.front().second.label != "mirvane publica");
  secondary_event(0, ev::CloseRequested{});
  EXPECT_TRUE(rt_->secondary.empty());
  EXPECT_TRUE(grabador->secondaries().empty());
}

TEST_F(Windows, TwoHundredKeysGiveTwoHundredWindows) {
  rt_->resumed(*loop_);
  // All share one title: only the key tells windows apart, and 0 is a key like the others.
  for (std::uint64_t k = 0; k < 200; ++k) abrir("mirvane n", k, 8, 8);
  EXPECT_EQ(rt_->secondary.size(), 200u);
  close_window(150);
  EXPECT_EQ(rt_->secondary.size(), 199u);
  EXPECT_FALSE(secondary::by_key(rt_->secondary, 150));
}

TEST_F(Windows, AGpuPainterGetsTheNodesRectangleAndTheFrameSize) {
  std::vector<std::string> calls;
  with_content([&] {
    platform::flexlayout::Style s;
    s.size = {Length::px(40), Length::px(30)};
    std::vector<View<int>> hijos;
    hijos.push_back(View<int>().style(s).gpu_painter(
        [&](gpu::Device&, gpu::Queue&, gpu::CommandEncoder&, const gpu::TextureView&,
            mirvane::view::PaintRect r, std::array<std::uint32_t, 2> wh) {
          calls.push_back(fmt::format("{} {} {} {} {}x{}", r.x, r.y, r.w, r.h, wh[0], wh[1]));
        }));
    return View<int>().style(full()).children(std::move(hijos));
  });
  // One entry, as with_content draws once. The rectangle is the node's, while the last pair is the
  // whole frame's size.
  EXPECT_EQ(calls, (std::vector<std::string>{"0 0 40 30 200x100"}));
}

// Real pointer input through the loop: xdotool drags from the left half of
// the window onto its right half.
TEST_F(Windows, AnXdotoolDragDropsOnTheRightHalf) {
  with_content(drag_and_target);
  const Window w = x_window("mirvane contenido");
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  // The pauses keep the loop from receiving press, move and release in one burst. The offsets 30
  // and 160 fall on either side of the middle at 100.
  const std::string cmd = fmt::format(
      "xdotool mousemove {} {} sleep 0.2 mousedown 1 sleep 0.2 mousemove {} {} sleep 0.2 "
      "mouseup 1 sleep 0.2",
      x + 30, y + 50, x + 160, y + 50);
  const Handle<int> h = rt_->handle;
  bool ok = false;
  // The loop runs on the test's thread, so xdotool needs another. The exit is sent whether or not
  // the command worked, since run() would otherwise not return.
  std::thread t([&, h] {
    ok = platform::xvfb::run_client(cmd, x_->display()).has_value();
    h.exit();
  });
  const auto ran = loop_->run(*rt_);
  // Joining first makes it sound to read ok, which the other thread writes.
  t.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  ASSERT_TRUE(ok);
  ASSERT_GE(LOG.size(), 2u) << fmt::format("{}", fmt::join(LOG, " | "));
  // Only the last two entries are fixed: how many moves come before them depends on how the motion
  // events arrive.
  EXPECT_EQ(LOG[LOG.size() - 2], "suelta 77");
  EXPECT_EQ(LOG.back(), "fin 0 0");
  EXPECT_EQ(*rt_->state->model % 1000, 100);
}

}  // namespace
