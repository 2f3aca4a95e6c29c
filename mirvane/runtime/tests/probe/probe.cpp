// An application that shows what input reaches it: every `on_key` event and
// every message is printed on standard output, one line each, flushed.
//
// The window (320 × 240, nothing scaled) holds, top to bottom at x = 0:
//   y   0..40   "button"   120 wide: click → "click button"; focus key 1; pointer cursor
//   y  40..80   "campo"   120 wide: focus key 2
//   y  80..110  a selectable text (key 7), 300 wide, 16 px, left-aligned
//   y 110..170  a scroll area 300 wide: "scroll dx dy"; Ctrl zooms it: "zoom fase factor"
//   y 170..230  a drag handle 60 wide: "arrastre Move|End dx dy"
// Ctrl+S makes the key map's message "guardar".
#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>

#include "mirvane/runtime/run.hpp"
#include "mirvane/runtime/tests/box_p.hpp"

namespace {

using Msg = std::string;
using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::view::CursorKind;
using mirvane::view::DragPhase;
using mirvane::view::GesturePhase;
using V = mirvane::runtime::View<Msg>;

constexpr const char* kText = "texto de prueba seleccionable";

void linea(const std::string& s) {
  std::fputs(s.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string key(const Key& k) {
  if (const std::string* c = k.character()) return "Character(\"" + *c + "\")";
  return "Named(" + std::string(mirvane::input::name(*k.named())) + ")";
}

std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
  return b;
}

using runtime_test::caja;

struct Probe {
  using Model = int;
  using Msg = ::Msg;
  static std::string window_title() { return "mirvane sonda"; }
  static std::pair<double, double> window_size() { return {320.0, 240.0}; }
  static Model init(const mirvane::runtime::Handle<Msg>&) { return 0; }
  static V view(const Model&) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style raiz;
    raiz.size = {Length::percent(100), Length::percent(100)};
    raiz.flex_direction = platform::flexlayout::FlexDirection::Column;
    raiz.align_items = platform::flexlayout::Align::FlexStart;
    const mirvane::scene::Color white{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<V> hijos;
    hijos.push_back(V().style(caja(120, 40))
                        .background({0.2f, 0.4f, 0.8f, 1.0f})
                        .hover_fill({0.3f, 0.5f, 0.9f, 1.0f})
                        .cursor(CursorKind::Pointer)
                        .focus_key(1)
                        .on_click("click boton"));
    hijos.push_back(V().style(caja(120, 40)).background({0.3f, 0.3f, 0.3f, 1.0f}).focus_key(2));
    hijos.push_back(
        V().style(caja(300, 30)).text_aligned(kText, 16.0f, white, 0).selectable_key(7));
    hijos.push_back(V().style(caja(300, 60))
                        .background({0.1f, 0.5f, 0.2f, 1.0f})
                        .on_scroll([](float dx, float dy) -> std::optional<Msg> {
                          return "scroll " + num(dx) + " " + num(dy);
                        })
                        .on_scale([](GesturePhase f, float v, float, float) -> std::optional<Msg> {
                          return "zoom " + std::to_string(static_cast<int>(f)) + " " + num(v);
                        }));
    hijos.push_back(V().style(caja(60, 60))
                        .background({0.7f, 0.3f, 0.1f, 1.0f})
                        .draggable([](DragPhase f, float dx, float dy) -> std::optional<Msg> {
                          return std::string("arrastre ") +
                                 (f == DragPhase::Move ? "Move " : "End ") + num(dx) + " " +
                                 num(dy);
                        }));
    return V().style(raiz).background({0.05f, 0.05f, 0.05f, 1.0f}).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const mirvane::runtime::Handle<Msg>&) {
    linea("msg " + msg);
    return m + 1;
  }
  static std::optional<Msg> on_key(const Model&, const KeyEvent& e) {
    linea("on_key key=" + key(e.key) + " text=" + (e.text ? "Some(\"" + *e.text + "\")" : "None") +
          " mods=" + mirvane::input::debug(e.modifiers) + " state=" +
          std::string(mirvane::input::name(e.state)) + " repeat=" + (e.repeat ? "true" : "false"));
    if (e.state == mirvane::input::KeyState::Pressed && e.modifiers.ctrl &&
        e.key == Key(Key::Character{"s"}))
      return "guardar";
    return std::nullopt;
  }
};

}  // namespace

int main() {
  // Pinned as in the demo: the software driver's allocations stay a known
  // module for the leak suppressions.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  mirvane::runtime::run<Probe>();
  return 0;
}
