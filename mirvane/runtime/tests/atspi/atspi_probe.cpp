// An application with an accessible tree of known roles and layout; every
// message it is offered is printed on standard output, one line each.
//
// The window (320 × 240, nothing scaled) holds, top to bottom at x = 0:
//   y  0..40   button "Aceptar", 120 wide: click → "click aceptar"; focus key 1
//   y 40..80   check box "Recordar" (checked), 160 wide: click → "click recordar"
//   y 80..110  text field "Nombre" ("Su nombre", value "Ana"), 200 wide; focus key 2
// and opens a secondary window "mirvane sonda secundaria" (160 × 80) holding
// one label "Hola".
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "mirvane/runtime/run.hpp"
#include "mirvane/runtime/tests/box_p.hpp"

namespace {

using Msg = std::string;
using mirvane::view::Role;
using V = mirvane::runtime::View<Msg>;
using runtime_test::caja;

struct AtspiProbe {
  using Model = int;
  using Msg = ::Msg;
  static std::string window_title() { return "mirvane sonda atspi"; }
  static std::pair<double, double> window_size() { return {320.0, 240.0}; }
  static Model init(const mirvane::runtime::Handle<Msg>& h) {
    h.open_window("mirvane sonda secundaria", 1, 160, 80);
    return 0;
  }
  static V view(const Model&) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style raiz;
    raiz.size = {Length::percent(100), Length::percent(100)};
    raiz.flex_direction = platform::flexlayout::FlexDirection::Column;
    raiz.align_items = platform::flexlayout::Align::FlexStart;
    std::vector<V> hijos;
    hijos.push_back(V().style(caja(120, 40))
                        .background({0.2f, 0.4f, 0.8f, 1.0f})
                        .role(Role::Button)
                        .aria_label("Aceptar")
                        .focus_key(1)
                        .on_click("click aceptar"));
    hijos.push_back(V().style(caja(160, 40))
                        .background({0.3f, 0.6f, 0.3f, 1.0f})
                        .role(Role::CheckBox)
                        .aria_label("Recordar")
                        .aria_checked(true)
                        .on_click("click recordar"));
    hijos.push_back(V().style(caja(200, 30))
                        .background({0.3f, 0.3f, 0.3f, 1.0f})
                        .role(Role::TextInput)
                        .aria_label("Nombre")
                        .aria_description("Su nombre")
                        .aria_value("Ana")
                        .focus_key(2));
    return V().style(raiz).background({0.05f, 0.05f, 0.05f, 1.0f}).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const mirvane::runtime::Handle<Msg>&) {
    std::fputs(("msg " + msg + "\n").c_str(), stdout);
    std::fflush(stdout);
    return m + 1;
  }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

}  // namespace

int main() {
  // Pinned as in the other probes: the software driver's allocations stay a
  // known module for the leak suppressions.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  mirvane::runtime::Seams<AtspiProbe> g;
  g.secondary_view = [](const int&, std::uint64_t) {
    return V().style(caja(160, 80)).role(Role::Label).aria_label("Hola");
  };
  mirvane::runtime::run<AtspiProbe>(std::move(g));
  return 0;
}
