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
      : call_([](Target t, A... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(t.obj))(std::forward<A>(args)...);
        }) {
    target_.obj = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
  }
  FnRef(R (*fn)(A...))  // NOLINT: stands for the function
      : call_([](Target t, A... args) -> R { return t.fn(std::forward<A>(args)...); }) {
    target_.fn = fn;
  }

  R operator()(A... args) const { return call_(target_, std::forward<A>(args)...); }

 private:
  union Target {
    void* obj;
    R (*fn)(A...);
  };
  Target target_{};
  R (*call_)(Target, A...);
};

}  // namespace mirvane::mount
