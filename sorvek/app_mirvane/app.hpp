// The canvas as an application of the UI runtime: start-up builds the model
// from the command line, the user's unit catalogue and SORVEK_OPEN; every
// message goes through the model's one update, every key through its key
// map, and every frame is the root view in the "Dark" theme.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/input/key.hpp"
#include "mirvane/runtime/handle.hpp"
#include "mirvane/view/view.hpp"
#include "mirvane/wire_escena/accessible.hpp"
#include "platform/accessibility/accessibility.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/msg.hpp"

namespace sorvek::app_mirvane::app {

struct Sorvek {
  using Model = modelo::Modelo;
  using Msg = modelo::Msg;

  static std::string window_title() { return "sorvek · el lienzo computacional"; }
  static std::pair<double, double> window_size() { return {1200.0, 800.0}; }
  // The handle is neither used nor kept.
  static Model init(const mirvane::runtime::Handle<Msg>&);
  static mirvane::view::View<Msg> view(const Model& m);
  static Model update(Model m, Msg msg, const mirvane::runtime::Handle<Msg>&);
  static std::optional<Msg> on_key(const Model& m, const mirvane::input::KeyEvent& k);
  // With unsaved changes the first request keeps the window and says so;
  // the next one closes.
  static std::optional<Msg> on_close_request(const Model& m);
  // Unsaved changes go to the document's unsaved copy (see recuperar.hpp);
  // standard error says where.
  static void on_forced_exit(const Model& m);
  // Every node of the canvas for assistive clients, built from the model,
  // and their actions.
  static std::shared_ptr<const mirvane::wire_escena::ArbolAccesible> a11y_tree(const Model& m,
                                                                               std::uint64_t key);
  static std::optional<Msg> a11y_action(const Model& m, std::uint64_t key, std::uint32_t k,
                                        platform::accessibility::Action a);
  static std::optional<Msg> a11y_set_value(const Model& m, std::uint64_t key, std::uint32_t k,
                                           double value);
};

// The process's arguments as given, the program's own first; bytes that are
// not UTF-8 are kept.
std::vector<std::string> argumentos();

// Start-up from the arguments (the program first) and the raw value of
// SORVEK_OPEN (null when unset): the document, the catalogue, the status
// line, the selection and the first report. The clipboard stays the one of
// this process.
modelo::Modelo arrancar(const std::vector<std::string>& args, const char* sorvek_open);

// The one update on the model in place: memory that runs out while `msg`
// edits leaves the document as it was, and the status line says so.
void aplicar_a_salvo(modelo::Modelo& m, modelo::Msg msg);

}  // namespace sorvek::app_mirvane::app
