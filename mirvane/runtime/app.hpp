// The contract between an application and the UI runtime. An application is
// one type with a model, a message type and these operations:
//
//   struct Demo {
//     using Model = ...; using Msg = ...;
//     static std::string window_title();
//     static std::pair<double, double> window_size();           // logical pixels
//     static Model init(const Handle<Msg>&);
//     static View<Msg> view(const Model&);
//     static Model update(Model, Msg, const Handle<Msg>&);
//     static std::optional<Msg> on_key(const Model&, const input::KeyEvent&);
//     // optional: on_file_drop(const Model&, path), view_overlay(const Model&),
//     // on_close_request(const Model&), on_forced_exit(const Model&),
//     // a11y_tree(const Model&, key), a11y_action(const Model&, key, k, action)
//     // and a11y_set_value(const Model&, key, k, value)
//   };
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/input/key.hpp"
#include "mirvane/runtime/handle.hpp"
#include "mirvane/view/view.hpp"
#include "mirvane/wire_escena/accessible.hpp"
#include "platform/accessibility/accessibility.hpp"

namespace mirvane::runtime {

using view::View;

template <class A>
concept App = view::Message<typename A::Msg> && std::movable<typename A::Model> &&
    requires(const typename A::Model& m, typename A::Model mv, typename A::Msg msg,
             const Handle<typename A::Msg>& h, const input::KeyEvent& k) {
  { A::window_title() } -> std::convertible_to<std::string>;
  { A::window_size() } -> std::convertible_to<std::pair<double, double>>;
  { A::init(h) } -> std::same_as<typename A::Model>;
  { A::view(m) } -> std::same_as<View<typename A::Msg>>;
  { A::update(std::move(mv), std::move(msg), h) } -> std::same_as<typename A::Model>;
  { A::on_key(m, k) } -> std::same_as<std::optional<typename A::Msg>>;
};

// The operations with defaults: none unless the application has its own.
template <App A>
std::optional<typename A::Msg> on_file_drop(const typename A::Model& m, std::filesystem::path p) {
  if constexpr (requires { A::on_file_drop(m, std::move(p)); }) {
    return A::on_file_drop(m, std::move(p));
  } else {
    return std::nullopt;
  }
}
template <App A>
std::optional<View<typename A::Msg>> view_overlay(const typename A::Model& m) {
  if constexpr (requires { A::view_overlay(m); }) {
    return A::view_overlay(m);
  } else {
    return std::nullopt;
  }
}

// A request to close the main window: none closes it (exit code 0); a
// message keeps the window open and is dispatched, so that the application
// can say why (unsaved work, say) and close on a later request.
template <App A>
std::optional<typename A::Msg> on_close_request(const typename A::Model& m) {
  if constexpr (requires { A::on_close_request(m); }) {
    return A::on_close_request(m);
  } else {
    return std::nullopt;
  }
}
// The process ends without a close request (a signal, a lost display): the
// last moment to keep the model's work, with no window to show anything in.
template <App A>
void on_forced_exit(const typename A::Model& m) {
  if constexpr (requires { A::on_forced_exit(m); }) A::on_forced_exit(m);
}

// The accessible children of a node that names `key` (`a11y_model_tree`),
// built from the model; asked only while an assistive client listens, after
// the frame drawn from that model. Null: the node's mounted ones count.
template <App A>
std::shared_ptr<const wire_escena::ArbolAccesible> a11y_tree(const typename A::Model& m,
                                                             std::uint64_t key) {
  if constexpr (requires { A::a11y_tree(m, key); }) {
    return A::a11y_tree(m, key);
  } else {
    return nullptr;
  }
}
// An assistive client's action on node `k` of such a tree, as a message.
template <App A>
std::optional<typename A::Msg> a11y_action(const typename A::Model& m, std::uint64_t key,
                                           std::uint32_t k, platform::accessibility::Action a) {
  if constexpr (requires { A::a11y_action(m, key, k, a); }) {
    return A::a11y_action(m, key, k, a);
  } else {
    return std::nullopt;
  }
}

// An assistive client's request that slider `k` of such a tree stand at
// `value`, as a message.
template <App A>
std::optional<typename A::Msg> a11y_set_value(const typename A::Model& m, std::uint64_t key,
                                              std::uint32_t k, double value) {
  if constexpr (requires { A::a11y_set_value(m, key, k, value); }) {
    return A::a11y_set_value(m, key, k, value);
  } else {
    return std::nullopt;
  }
}

}  // namespace mirvane::runtime
