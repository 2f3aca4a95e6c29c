// An application's message with its type erased, and a node's callback that
// gives one: what the pointer's steps, compiled once for every application,
// keep between events and hand back. Only the application's side of the
// runtime knows the type and opens a message again (`take`); a message is
// opened only as the type it was made from.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "mirvane/view/callback.hpp"

namespace mirvane::runtime {

class AnyMsg {
 public:
  template <class M>
  requires(!std::same_as<std::decay_t<M>, AnyMsg>) explicit AnyMsg(M m)
      : p_(new M(std::move(m))), ops_(&kOps<M>) {}
  AnyMsg(const AnyMsg& o) : p_(o.p_ ? o.ops_->clone(o.p_) : nullptr), ops_(o.ops_) {}
  AnyMsg(AnyMsg&& o) noexcept : p_(std::exchange(o.p_, nullptr)), ops_(o.ops_) {}
  AnyMsg& operator=(AnyMsg o) noexcept {
    std::swap(p_, o.p_);
    std::swap(ops_, o.ops_);
    return *this;
  }
  ~AnyMsg() {
    if (p_) ops_->destroy(p_);
  }

  // The message as its own type; null when it was made from another type
  // (or moved from).
  template <class M>
  M* get() {
    return p_ && ops_ == &kOps<M> ? static_cast<M*>(p_) : nullptr;
  }

 private:
  struct Ops {
    void* (*clone)(const void*);
    void (*destroy)(void*);
  };
  template <class M>
  static constexpr Ops kOps{[](const void* p) -> void* { return new M(*static_cast<const M*>(p)); },
                            [](void* p) { delete static_cast<M*>(p); }};

  void* p_ = nullptr;
  const Ops* ops_ = nullptr;
};

// A message of the node, erased; none when it has none.
template <class M>
std::optional<AnyMsg> erase_msg(const std::optional<M>& m) {
  if (!m) return std::nullopt;
  return AnyMsg(*m);
}

// A node's callback over `Args` that gives an optional message, erased: it
// shares the node's callback, so it outlives the list it was read from.
template <class... Args>
class AnyCall {
 public:
  AnyCall() = default;
  template <class M>
  explicit AnyCall(view::Callback<std::optional<M>(Args...)> cb)
      : fn_(std::move(cb)), call_([](const void* f, Args... a) -> std::optional<AnyMsg> {
          return erase_msg((*static_cast<const view::Fn<std::optional<M>(Args...)>*>(f))(a...));
        }) {}

  explicit operator bool() const { return fn_ != nullptr; }
  std::optional<AnyMsg> operator()(Args... a) const {
    if (!fn_) return std::nullopt;
    return call_(fn_.get(), a...);
  }

 private:
  std::shared_ptr<const void> fn_;
  std::optional<AnyMsg> (*call_)(const void*, Args...) = nullptr;
};

}  // namespace mirvane::runtime
