// The project's one result type: a value or an error, never an exception.
//
//   platform::Result<int, MiError> f() {
//     if (mal) return platform::Err(MiError::Algo);
//     return 42;
//   }
//
// Shaped after std::expected (which g++ 12 offers only under C++23) so that the
// move to the standard type is a rename.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected<std::decay_t<E>> Err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                  !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& v)
      : data_(std::in_place_index<0>, std::forward<U>(v)) {}  // NOLINT: implicit by design
  template <class G>
  Result(Unexpected<G> u) : data_(std::in_place_index<1>, std::move(u.error)) {}  // NOLINT

  bool has_value() const noexcept { return data_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(data_));
  }
  E& error() & {
    assert(!has_value());
    return std::get<1>(data_);
  }
  const E& error() const& {
    assert(!has_value());
    return std::get<1>(data_);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(data_));
  }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class G>
  Result(Unexpected<G> u) : error_(std::move(u.error)) {}  // NOLINT

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const { assert(has_value()); }
  E& error() & {
    assert(!has_value());
    return *error_;
  }
  const E& error() const& {
    assert(!has_value());
    return *error_;
  }
  E&& error() && {
    assert(!has_value());
    return std::move(*error_);
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  // Optional so that error types need no default state.
  std::optional<E> error_;
};

}  // namespace platform

// Propagating an error. Inside a function that returns a Result whose error type
// can be built from the callee's:
//
//   PLATFORM_TRY(auto n, leer_numero(texto));   // n is the value, or the error is returned
//   PLATFORM_TRY_VOID(escribir(n));             // for Result<void, E> and discarded values
//
// PLATFORM_TRY expands to two statements (it declares a name in the enclosing
// scope), so it cannot be the lone body of an unbraced if.
#define PLATFORM_TRY_CAT_(a, b) a##b
#define PLATFORM_TRY_NAME_(n) PLATFORM_TRY_CAT_(platform_try_tmp_, n)
#define PLATFORM_TRY(decl, ...) \
  PLATFORM_TRY_IMPL_(PLATFORM_TRY_NAME_(__COUNTER__), decl, __VA_ARGS__)
#define PLATFORM_TRY_IMPL_(tmp, decl, ...)                  \
  auto tmp = (__VA_ARGS__);                                 \
  if (!tmp) return ::platform::Err(std::move(tmp).error()); \
  decl = std::move(tmp).value()
#define PLATFORM_TRY_VOID(...)                                        \
  do {                                                                \
    if (auto platform_try_void_ = (__VA_ARGS__); !platform_try_void_) \
      return ::platform::Err(std::move(platform_try_void_).error());  \
  } while (false)
