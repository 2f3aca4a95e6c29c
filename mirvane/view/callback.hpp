// Callbacks of the view model: shared pointers to const function objects.
//
// `make_callback` puts the reference counts and the captured state in one
// allocation, so a builder allocates exactly once per handler, and copying a
// mounted node copies the pointer, never the captured state.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace mirvane::view {

template <class Sig>
class Fn;

template <class R, class... A>
class Fn<R(A...)> {
 public:
  virtual ~Fn() = default;
  virtual R operator()(A... args) const = 0;
};

template <class Sig>
using Callback = std::shared_ptr<const Fn<Sig>>;

namespace detail {
template <class F, class Sig>
class FnImpl;

template <class F, class R, class... A>
class FnImpl<F, R(A...)> final : public Fn<R(A...)> {
 public:
  explicit FnImpl(F f) : f_(std::move(f)) {}
  R operator()(A... args) const override { return f_(std::forward<A>(args)...); }

 private:
  F f_;
};
}  // namespace detail

template <class Sig, class F>
Callback<Sig> make_callback(F&& f) {
  return std::make_shared<detail::FnImpl<std::decay_t<F>, Sig>>(std::forward<F>(f));
}

}  // namespace mirvane::view
