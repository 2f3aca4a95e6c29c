// An optional value kept on the heap: a node of the view tree carries one
// pointer for a field that most nodes leave empty (text, semantics, an
// underlay scene), so nodes stay small and move cheaply. Copies are deep.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace mirvane::view {

template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}                               // NOLINT: reads as an absent optional
  Boxed(T v) : p_(std::make_unique<T>(std::move(v))) {}  // NOLINT: as optional
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) *this = Boxed(o);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(T v) {
    if (p_) {
      *p_ = std::move(v);
    } else {
      p_ = std::make_unique<T>(std::move(v));
    }
    return *this;
  }
  Boxed& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }

  template <class... A>
  T& emplace(A&&... args) {
    p_ = std::make_unique<T>(std::forward<A>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  // A copy as a plain optional, for the callers that keep one.
  operator std::optional<T>() const {  // NOLINT: as optional
    return p_ ? std::optional<T>(*p_) : std::nullopt;
  }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace mirvane::view
