// The GPU layer's one error: what start-up, device creation, surface creation
// and the checked operations fail with. The cause is the platform's or the
// driver's own description, kept as it was reported.
#pragma once

#include <string>
#include <utility>

namespace mirvane::gpu {

struct HalError {
  // NoAdapter: no adapter on the backends asked for. RequestDevice: the
  // adapter refused the device. CreateSurface: no OS surface, or one that
  // cannot be configured. Validation: a checked operation's captured error.
  enum class Kind { NoAdapter, RequestDevice, CreateSurface, Validation };
  Kind kind = Kind::NoAdapter;
  std::string cause;  // empty for NoAdapter

  static HalError no_adapter() { return {Kind::NoAdapter, {}}; }
  static HalError request_device(std::string c) { return {Kind::RequestDevice, std::move(c)}; }
  static HalError create_surface(std::string c) { return {Kind::CreateSurface, std::move(c)}; }
  static HalError validation(std::string c) { return {Kind::Validation, std::move(c)}; }
  // "no GPU adapter available", "request_device failed: ...", "create_surface
  // failed: ..."; a validation error is its cause.
  std::string texto() const;
  std::string debug() const;  // NoAdapter, RequestDevice("..."), ...
  friend bool operator==(const HalError&, const HalError&) = default;
};

}  // namespace mirvane::gpu
