// Input-method events, for the widgets that compose text (the text input, the editor).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mirvane::input {

class ImeEvent {
 public:
  struct Enabled {
    friend bool operator==(const Enabled&, const Enabled&) = default;
  };
  // The composition in progress; `cursor` is the caret or selection inside it, as byte
  // offsets into `text` that the receiver bounds by the text's length.
  struct Preedit {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
    friend bool operator==(const Preedit&, const Preedit&) = default;
  };
  struct Commit {
    std::string text;
    friend bool operator==(const Commit&, const Commit&) = default;
  };
  struct Disabled {
    friend bool operator==(const Disabled&, const Disabled&) = default;
  };
  using Variant = std::variant<Enabled, Preedit, Commit, Disabled>;

  ImeEvent(Enabled v) noexcept : v_(v) {}    // NOLINT: implicit by design
  ImeEvent(Preedit v) : v_(std::move(v)) {}  // NOLINT: implicit by design
  ImeEvent(Commit v) : v_(std::move(v)) {}   // NOLINT: implicit by design
  ImeEvent(Disabled v) noexcept : v_(v) {}   // NOLINT: implicit by design

  const Variant& variant() const noexcept { return v_; }
  friend bool operator==(const ImeEvent&, const ImeEvent&) = default;

 private:
  Variant v_;
};

}  // namespace mirvane::input
