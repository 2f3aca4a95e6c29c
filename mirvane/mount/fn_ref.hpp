// A borrowed callable: a pointer to any function object and the one function
// that calls it. It lets a walk written once over a `MountedList` call what
// a typed caller passes (a predicate over its entries) without a template.
// It does not own what it refers to, so it lives no longer than the call.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace mirvane::mount {

template <class Sig>
class FnRef;

template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef> &&
           std::is_object_v<std::remove_reference_t<F>> && std::is_invocable_r_v<R, F&, A...>)
      FnRef(F&& f)  // NOLINT: stands for the callable it refers to
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(args)...);
        }) {}

  R operator()(A... args) const { return call_(obj_, std::forward<A>(args)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

}  // namespace mirvane::mount
