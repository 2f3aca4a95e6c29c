// A small application on the runtime, driven from its standard input: the
// window is filled with the model's colour and carries a text. A worker
// thread turns each line into a send through the handle:
//   color R G B   (0..255)  paint the window with that colour
//   lento MS                an update that holds the UI thread MS ms
//   salir                   Exit
//   fatal                   a fatal error on the worker thread
// Flags: --init-ms N (init takes N ms), --dos-veces (run is called again
// from init, which must fail), --nodos N (a still block of N small texts
// beside the greeting, up to 10000, for the repaint-boundary advice).
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include "mirvane/runtime/run.hpp"
#include "platform/fatal/fatal.hpp"

namespace {

int INIT_MS = 0;
bool TWICE = false;
int NODOS = 0;

struct SetColor {
  float r, g, b;
};
struct Slow {
  int ms;
};
using Msg = std::variant<SetColor, Slow>;

struct Modelo {
  mirvane::scene::Color color{0.0f, 0.0f, 1.0f, 1.0f};
  int updates = 0;
};

// Reads one line's integer; false when it is not one.
bool entero(std::istringstream& in, int& v) { return static_cast<bool>(in >> v); }

void worker(mirvane::runtime::Handle<Msg> h) {
  std::string linea;
  while (std::getline(std::cin, linea)) {
    std::istringstream in(linea);
    std::string orden;
    in >> orden;
    if (orden == "color") {
      int r = 0, g = 0, b = 0;
      if (entero(in, r) && entero(in, g) && entero(in, b))
        h.send(SetColor{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                        static_cast<float>(b) / 255.0f});
    } else if (orden == "lento") {
      int ms = 0;
      if (entero(in, ms)) h.send(Slow{ms});
    } else if (orden == "salir") {
      h.exit();
    } else if (orden == "fatal") {
      platform::fatal::error("fatal pedido desde el hilo trabajador");
    }
  }
}

struct Demo {
  using Model = Modelo;
  using Msg = ::Msg;
  static std::string window_title() { return "mirvane demo"; }
  static std::pair<double, double> window_size() { return {320.0, 200.0}; }
  static Model init(const mirvane::runtime::Handle<Msg>& h) {
    if (TWICE) mirvane::runtime::run<Demo>();
    if (INIT_MS > 0) std::this_thread::sleep_for(std::chrono::milliseconds(INIT_MS));
    // Blocked on standard input for the life of the process: detached, so
    // that leaving main does not end in std::terminate.
    std::thread(worker, h).detach();
    return {};
  }
  static mirvane::runtime::View<Msg> view(const Model& m) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style raiz;
    raiz.size = {Length::percent(100), Length::percent(100)};
    raiz.padding = {Length::px(8), Length::px(8), Length::px(8), Length::px(8)};
    raiz.align_items = platform::flexlayout::Align::FlexStart;
    std::vector<mirvane::runtime::View<Msg>> hijos;
    hijos.push_back(mirvane::runtime::View<Msg>().text_aligned("hola mirvane", 16.0f,
                                                               {1.0f, 1.0f, 1.0f, 1.0f}, 0));
    if (NODOS > 0) {
      // Narrow, so that the fill stays visible at the right of the window.
      platform::flexlayout::Style bloque;
      bloque.size = {Length::px(40), Length::auto_()};
      bloque.flex_wrap = platform::flexlayout::FlexWrap::Wrap;
      std::vector<mirvane::runtime::View<Msg>> points;
      for (int i = 0; i < NODOS; ++i)
        points.push_back(
            mirvane::runtime::View<Msg>().text_aligned(".", 8.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0));
      hijos.push_back(mirvane::runtime::View<Msg>().style(bloque).children(std::move(points)));
    }
    return mirvane::runtime::View<Msg>().style(raiz).background(m.color).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const mirvane::runtime::Handle<Msg>&) {
    ++m.updates;
    if (auto* c = std::get_if<SetColor>(&msg)) m.color = {c->r, c->g, c->b, 1.0f};
    if (auto* l = std::get_if<Slow>(&msg))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(l->ms, 0, 10'000)));
    return m;
  }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The software driver keeps per-connection state it never frees; pinned,
  // it stays a known module for the leak suppressions after the loader
  // unloads it (as in the GPU layer's window tests).
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dos-veces") == 0) TWICE = true;
    if (std::strcmp(argv[i], "--init-ms") == 0 && i + 1 < argc) {
      const char* s = argv[++i];
      std::from_chars(s, s + std::strlen(s), INIT_MS);
    }
    if (std::strcmp(argv[i], "--nodos") == 0 && i + 1 < argc) {
      const char* s = argv[++i];
      std::from_chars(s, s + std::strlen(s), NODOS);
      NODOS = std::clamp(NODOS, 0, 10'000);
    }
  }
  mirvane::runtime::run<Demo>();
  return 0;
}
